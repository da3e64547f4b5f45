/*
 * Paints the chrome that dialogs and message boxes share into a bitmap. paint_frame_chrome fills
 * the client card below caption_bottom, writes the caption as a vertical gradient straight into
 * d's 32-bit rows, and outlines the frame last so the border sits on top of both. Because the
 * gradient goes through row32 rather than dc, d must be a 32-bit bitmap. paint_caption_button and
 * text_in draw faces and labels through dc in its selected font.
 */
#include "platform/frame_style.h"

#include <algorithm>

namespace plat {
namespace {

constexpr uint32_t kCaptionTop = 0x4A97F2, kCaptionBottom = 0x2A6ED3;
constexpr uint32_t kButton = 0xF6F7FA, kButtonPressed = 0xC4C9D3;

// Moves one 8-bit channel at the given bit shift from a towards b by num/den, with integer
// division truncating toward zero; e.g. channel 0x4A towards 0x2A at 1/2 gives 0x4A + (-32)/2 =
// 0x3A.
uint32_t channel_mix(uint32_t a, uint32_t b, int shift, int num, int den) {
    const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    return static_cast<uint32_t>(ca + (cb - ca) * num / den) << shift;
}

uint32_t mix_rgb(uint32_t a, uint32_t b, int num, int den) {
    return channel_mix(a, b, 16, num, den) | channel_mix(a, b, 8, num, den) | channel_mix(a, b, 0, num, den);
}

void vertical_gradient(dib_section& d, const irect& r, uint32_t top, uint32_t bottom) {
    // h is the step count from the first row to the last, so row r.top gets exactly top and row
    // r.bottom - 1 gets exactly bottom; the max with 1 avoids a division by zero for a one-row
    // rect. Rows and columns are clipped to d, and alpha is forced to 0xFF.
    const int h = std::max(r.height() - 1, 1);
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, d.height()); ++y) {
        const uint32_t c = mix_rgb(top, bottom, y - r.top, h);
        uint32_t* row = d.row32(y);
        for (int x = std::max(r.left, 0); x < std::min(r.right, d.width()); ++x) row[x] = 0xFF000000u | c;
    }
}

// A one-pixel outline just inside r, as four fills; the corners are painted twice.
void frame_rect(device_context& dc, const irect& r, uint32_t rgb) {
    dc.fill_rect({r.left, r.top, r.right, r.top + 1}, rgb);
    dc.fill_rect({r.left, r.bottom - 1, r.right, r.bottom}, rgb);
    dc.fill_rect({r.left, r.top, r.left + 1, r.bottom}, rgb);
    dc.fill_rect({r.right - 1, r.top, r.right, r.bottom}, rgb);
}

}  // namespace

font_handle frame_font(const std::u16string& face, int height, int weight) {
    font_desc d;
    d.face = face;
    d.height = height;
    d.weight = weight;
    return create_font(d);
}

void paint_frame_chrome(dib_section& d, device_context& dc, const irect& frame, int caption_bottom) {
    dc.fill_rect({frame.left, caption_bottom, frame.right, frame.bottom}, kFrameClient);
    vertical_gradient(d, {frame.left, frame.top, frame.right, caption_bottom}, kCaptionTop, kCaptionBottom);
    frame_rect(dc, frame, kFrameBorder);
}

void paint_caption_button(device_context& dc, const irect& r, std::u16string_view label, bool pressed) {
    dc.fill_rect(r, pressed ? kButtonPressed : kButton);
    frame_rect(dc, r, kFrameBorder);
    // The previous colour is put back afterwards so the caller's dc state is left as it was.
    const uint32_t old = dc.set_text_color(kFrameInk);
    text_in(dc, label, r, true);
    dc.set_text_color(old);
}

void text_in(device_context& dc, std::u16string_view text, const irect& r, bool centred) {
    if (text.empty()) return;
    const int n = static_cast<int>(text.size());
    int w = 0, h = 0;
    // The measured width centres the text horizontally and the font's cell height centres it
    // vertically; a text wider than r starts left of r.left when centred, and only the target
    // clips it.
    dc.text_extent(text.data(), n, r.width(), nullptr, &w, &h);
    const int x = centred ? r.left + (r.width() - w) / 2 : r.left;
    dc.text_out(x, r.top + (r.height() - h) / 2, text.data(), n);
}

}  // namespace plat
