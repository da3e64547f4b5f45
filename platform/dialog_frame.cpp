#include "platform/dialog_frame.h"

#include <algorithm>
#include <cstring>

#include "platform/bitmap.h"

namespace plat {
namespace {

// The program's light menu card and its accent blue.
constexpr uint32_t kClient = 0xF4F5F8;
constexpr uint32_t kCaptionTop = 0x4A97F2, kCaptionBottom = 0x2A6ED3;
constexpr uint32_t kBorder = 0x1D55A6;
constexpr uint32_t kInk = 0x1C2029;
constexpr uint32_t kButton = 0xF6F7FA, kButtonPressed = 0xC4C9D3;
constexpr int kButtonWidth = 40, kButtonHeight = 18, kButtonMargin = 5;
constexpr int kTitleLeft = 8;

uint32_t channel_mix(uint32_t a, uint32_t b, int shift, int num, int den) {
    const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    return static_cast<uint32_t>(ca + (cb - ca) * num / den) << shift;
}

uint32_t mix_rgb(uint32_t a, uint32_t b, int num, int den) {
    return channel_mix(a, b, 16, num, den) | channel_mix(a, b, 8, num, den) | channel_mix(a, b, 0, num, den);
}

void vertical_gradient(dib_section& d, const irect& r, uint32_t top, uint32_t bottom) {
    const int h = std::max(r.height() - 1, 1);
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, d.height()); ++y) {
        const uint32_t c = mix_rgb(top, bottom, y - r.top, h);
        uint32_t* row = d.row32(y);
        for (int x = std::max(r.left, 0); x < std::min(r.right, d.width()); ++x) row[x] = 0xFF000000u | c;
    }
}

void frame_rect(device_context& dc, const irect& r, uint32_t rgb) {
    dc.fill_rect({r.left, r.top, r.right, r.top + 1}, rgb);
    dc.fill_rect({r.left, r.bottom - 1, r.right, r.bottom}, rgb);
    dc.fill_rect({r.left, r.top, r.left + 1, r.bottom}, rgb);
    dc.fill_rect({r.right - 1, r.top, r.right, r.bottom}, rgb);
}

// Source-over of a premultiplied ARGB8888 bitmap, scaled (nearest) into r.
void draw_icon(dib_section& d, const bitmap& icon, const irect& r) {
    if (!icon.drawable() || icon.getConfig() != bitmap::kARGB_8888_Config || r.empty()) return;
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, d.height()); ++y) {
        const int sy = (y - r.top) * icon.height() / r.height();
        uint32_t* row = d.row32(y);
        for (int x = std::max(r.left, 0); x < std::min(r.right, d.width()); ++x) {
            const uint32_t s = *icon.getAddr32((x - r.left) * icon.width() / r.width(), sy);
            const uint32_t inv = 255 - get_a(s);
            const uint32_t dp = row[x];
            row[x] = pack_argb(0xFF, get_r(s) + mul_div255(get_r(dp), inv), get_g(s) + mul_div255(get_g(dp), inv),
                               get_b(s) + mul_div255(get_b(dp), inv));
        }
    }
}

// Text of a cell height, its width measured with the selected font.
void text_in(device_context& dc, const std::u16string& text, const irect& r, bool centred) {
    if (text.empty()) return;
    const int n = static_cast<int>(text.size());
    int w = 0, h = 0;
    dc.text_extent(text.data(), n, r.width(), nullptr, &w, &h);
    const int x = centred ? r.left + (r.width() - w) / 2 : r.left;
    dc.text_out(x, r.top + (r.height() - h) / 2, text.data(), n);
}

font_handle dialog_font(const dialog_template& t, int height, int weight) {
    font_desc d;
    d.face = t.font_face;
    d.height = height;
    d.weight = weight;
    return create_font(d);
}

}  // namespace

dialog_frame place_dialog(int x, int y, int width, int height, int window_width, int window_height) {
    dialog_frame f;
    int top = y - kDialogCaptionPixels;
    const int total = height + kDialogCaptionPixels;
    top = std::clamp(top, 0, std::max(window_height - total, 0));
    const int left = std::clamp(x, 0, std::max(window_width - width, 0));
    f.frame = {left, top, left + width, top + total};
    f.client = {left, top + kDialogCaptionPixels, left + width, top + total};
    const int by = top + (kDialogCaptionPixels - kButtonHeight) / 2;
    f.button = {f.frame.right - kButtonMargin - kButtonWidth, by, f.frame.right - kButtonMargin, by + kButtonHeight};
    return f;
}

void paint_dialog(const dib_handle& dst, const dialog_template& t, const dialog_frame& f, bool button_pressed) {
    if (!dst || dst->bits_per_pixel() != 32) return;
    auto screen = device_context::for_screen();
    auto dc = screen ? screen->create_compatible() : nullptr;
    if (!dc) return;
    dc->select_bitmap(dst);
    dc->set_bk_mode(bk_transparent);

    // Everything in frame coordinates from here on.
    const int ox = f.frame.left, oy = f.frame.top;
    auto local = [&](const irect& r) { return irect{r.left - ox, r.top - oy, r.right - ox, r.bottom - oy}; };
    const irect frame = local(f.frame), client = local(f.client), button = local(f.button);

    dc->fill_rect(client, kClient);
    vertical_gradient(*dst, {frame.left, frame.top, frame.right, client.top}, kCaptionTop, kCaptionBottom);
    frame_rect(*dc, frame, kBorder);

    const int caption_text = kDialogCaptionPixels * 5 / 8;
    dc->select_font(dialog_font(t, caption_text, 700));
    dc->set_text_color(0xFFFFFF);
    text_in(*dc, t.caption, {frame.left + kTitleLeft, frame.top, button.left - 4, client.top}, false);

    dc->fill_rect(button, button_pressed ? kButtonPressed : kButton);
    frame_rect(*dc, button, kBorder);
    dc->set_text_color(kInk);
    text_in(*dc, u"OK", button, true);

    const int u = kDialogUnitPixels;
    dc->select_font(dialog_font(t, 8 * u, 400));
    for (const dialog_item& it : t.items) {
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
    dib_desc whole{surface.width(), -surface.height(), surface.bits_per_pixel(), surface.bits_per_pixel() == 16};
    if (whole.bitfields) {
        whole.red_mask = kMaskRed565;
        whole.green_mask = kMaskGreen565;
        whole.blue_mask = kMaskBlue565;
    }
    dib_handle out = create_dib_section(whole);
    dib_handle box = create_dib_section({f.frame.width(), -f.frame.height(), 32});
    if (!out || !box || out->size_bytes() != surface.size_bytes()) return nullptr;
    std::memcpy(out->pixels(), surface.pixels(), surface.size_bytes());
    paint_dialog(box, t, f, button_pressed);

    auto screen = device_context::for_screen();
    auto to = screen ? screen->create_compatible() : nullptr;
    auto from = screen ? screen->create_compatible() : nullptr;
    if (!to || !from) return nullptr;
    to->select_bitmap(out);
    from->select_bitmap(box);
    bit_blt(*to, f.frame.left, f.frame.top, f.frame.width(), f.frame.height(), *from, 0, 0);
    return out;
}

}  // namespace plat
