/*
 * Lays out and renders a modal dialog over the window's picture. place_dialog computes the frame,
 * client and close-button rectangles in window coordinates; paint_dialog draws caption, title,
 * button and template items into a 32-bit DIB the frame's size; compose_dialog copies the window
 * surface and blits that painted box onto the copy at the frame's place. paint_dialog takes
 * place_dialog's rectangles and shifts them by the frame's top-left to draw in box coordinates.
 */
#include "platform/dialog_frame.h"

#include <algorithm>
#include <cstring>

#include "platform/bitmap.h"
#include "platform/frame_style.h"

namespace plat {
namespace {

// Source-over of a premultiplied ARGB8888 bitmap, scaled (nearest) into r.
void draw_icon(dib_section& d, const bitmap& icon, const irect& r) {
    if (!icon.drawable() || icon.getConfig() != bitmap::kARGB_8888_Config || r.empty()) return;
    // Each target pixel inside r and the DIB picks the icon pixel at the same proportion, e.g. r
    // 32 wide over a 16-wide icon: x - r.left = 5 reads column 5 x 16 / 32 = 2.
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, d.height()); ++y) {
        const int sy = (y - r.top) * icon.height() / r.height();
        uint32_t* row = d.row32(y);
        for (int x = std::max(r.left, 0); x < std::min(r.right, d.width()); ++x) {
            const uint32_t s = *icon.getAddr32((x - r.left) * icon.width() / r.width(), sy);
            const uint32_t inv = 255 - get_a(s);
            const uint32_t dp = row[x];
            // The result is written with alpha 0xFF; its colour is the icon's plus the
            // destination's scaled by 255 minus the icon's alpha.
            row[x] = pack_argb(0xFF, get_r(s) + mul_div255(get_r(dp), inv), get_g(s) + mul_div255(get_g(dp), inv),
                               get_b(s) + mul_div255(get_b(dp), inv));
        }
    }
}

}  // namespace

dialog_frame place_dialog(int x, int y, int width, int height, int window_width, int window_height) {
    dialog_frame f;
    // The caption sits above the requested client top, so the frame starts a caption height
    // higher.
    int top = y - kDialogCaptionPixels;
    const int total = height + kDialogCaptionPixels;
    // Clamped so the frame fits vertically; when y is less than the caption height, top becomes 0
    // and the client moves below y, and a frame taller than the window is pinned to the top edge
    // by max(..., 0).
    top = std::clamp(top, 0, std::max(window_height - total, 0));
    const int left = std::clamp(x, 0, std::max(window_width - width, 0));
    f.frame = {left, top, left + width, top + total};
    f.client = {left, top + kDialogCaptionPixels, left + width, top + total};
    // The button is centred vertically in the caption and kept kCaptionButtonMargin in from the
    // frame's right edge.
    const int by = top + (kDialogCaptionPixels - kCaptionButtonHeight) / 2;
    f.button = {f.frame.right - kCaptionButtonMargin - kCaptionButtonWidth, by, f.frame.right - kCaptionButtonMargin,
                by + kCaptionButtonHeight};
    return f;
}

void paint_dialog(const dib_handle& dst, const dialog_template& t, const dialog_frame& f, bool button_pressed) {
    // Only 32-bit targets are painted; any other is left as it is.
    if (!dst || dst->bits_per_pixel() != 32) return;
    auto screen = device_context::for_screen();
    auto dc = screen ? screen->create_compatible() : nullptr;
    if (!dc) return;
    dc->select_bitmap(dst);
    dc->set_bk_mode(bk_transparent);

    // Everything in frame coordinates from here on.
    const int ox = f.frame.left, oy = f.frame.top;
    // Converts window-coordinate rectangles into the box's coordinates, where the frame starts at
    // (0,0).
    auto local = [&](const irect& r) { return irect{r.left - ox, r.top - oy, r.right - ox, r.bottom - oy}; };
    const irect frame = local(f.frame), client = local(f.client), button = local(f.button);

    paint_frame_chrome(*dst, *dc, frame, client.top);

    dc->select_font(frame_font(t.font_face, kCaptionTitlePixels, 700));
    dc->set_text_color(0xFFFFFF);
    // The title runs from its left inset to 4 pixels before the button, so a long caption stops
    // short of it.
    text_in(*dc, t.caption, {frame.left + kCaptionTitleLeft, frame.top, button.left - 4, client.top}, false);
    paint_caption_button(*dc, button, u"OK", button_pressed);

    const int u = kDialogUnitPixels;
    dc->set_text_color(kFrameInk);
    dc->select_font(frame_font(t.font_face, 8 * u, 400));
    for (const dialog_item& it : t.items) {
        // Item positions and sizes are in dialog units, scaled by kDialogUnitPixels and offset
        // from the client's top-left.
        const irect r{client.left + it.x * u, client.top + it.y * u, client.left + (it.x + it.width) * u,
                      client.top + (it.y + it.height) * u};
        if (it.kind == dialog_item::icon) {
            bitmap icon;
            if (load_icon(it.icon_id, icon)) draw_icon(*dst, icon, r);
        } else {
            text_in(*dc, it.text, r, false);
        }
    }
}

dib_handle compose_dialog(const dib_section& surface, const dialog_template& t, const dialog_frame& f,
                          bool button_pressed) {
    // The copy has the surface's size and depth, with the height negated as for the box; a 16-bit
    // surface also gets the 565 masks so the copy keeps its pixel layout.
    dib_desc whole{surface.width(), -surface.height(), surface.bits_per_pixel(), surface.bits_per_pixel() == 16};
    if (whole.bitfields) {
        whole.red_mask = kMaskRed565;
        whole.green_mask = kMaskGreen565;
        whole.blue_mask = kMaskBlue565;
    }
    dib_handle out = create_dib_section(whole);
    dib_handle box = create_dib_section({f.frame.width(), -f.frame.height(), 32});
    // The byte-size check makes the memcpy below copy exactly the surface into the copy.
    if (!out || !box || out->size_bytes() != surface.size_bytes()) return nullptr;
    std::memcpy(out->pixels(), surface.pixels(), surface.size_bytes());
    paint_dialog(box, t, f, button_pressed);

    auto screen = device_context::for_screen();
    auto to = screen ? screen->create_compatible() : nullptr;
    auto from = screen ? screen->create_compatible() : nullptr;
    if (!to || !from) return nullptr;
    to->select_bitmap(out);
    from->select_bitmap(box);
    // Places the painted box onto the copy at the frame's window position.
    bit_blt(*to, f.frame.left, f.frame.top, f.frame.width(), f.frame.height(), *from, 0, 0);
    return out;
}

}  // namespace plat
