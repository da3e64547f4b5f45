/*
 * Draws bitmaps onto a canvas's target with premultiplied source-over. drawBitmap and
 * drawBitmapRect reject non-finite or far-off coordinates, turn float positions into integer
 * rectangles and hand both rectangles to blit. blit clips to target and source, maps each target
 * pixel to a source pixel by nearest-neighbour, scales by the paint's alpha and blends through
 * over565 or over8888. An opaque, unscaled 565-to-565 draw copies rows instead.
 */
#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace plat {
namespace {

// Source-over of a premultiplied pixel onto 565 and 8888 targets.
inline void over565(uint16_t& d, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    if (a == 0) return;
    // A fully opaque source replaces the pixel; a 565 target has no alpha, so the colour is only
    // repacked.
    if (a == 255) {
        d = pack_rgb565(r, g, b);
        return;
    }
    uint32_t inv = 255 - a;
    // Each channel is the source plus the widened destination times (255 - a) / 255, capped at
    // 255; e.g. a = 128, r = 100 over a widened destination red of 200 gives 100 + mul_div255(200,
    // 127) = 100 + 100 = 200.
    uint32_t rr = std::min<uint32_t>(255, r + mul_div255(r565_to_8(d), inv));
    uint32_t gg = std::min<uint32_t>(255, g + mul_div255(g565_to_8(d), inv));
    uint32_t bb = std::min<uint32_t>(255, b + mul_div255(b565_to_8(d), inv));
    d = pack_rgb565(rr, gg, bb);
}

inline void over8888(uint32_t& d, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    if (a == 0) return;
    if (a == 255) {
        d = pack_argb(a, r, g, b);
        return;
    }
    uint32_t inv = 255 - a;
    d = pack_argb(std::min<uint32_t>(255, a + mul_div255(get_a(d), inv)),
                  std::min<uint32_t>(255, r + mul_div255(get_r(d), inv)),
                  std::min<uint32_t>(255, g + mul_div255(get_g(d), inv)),
                  std::min<uint32_t>(255, b + mul_div255(get_b(d), inv)));
}

// Draws the source rectangle s (may reach outside src) scaled to the target
// rectangle d, nearest-neighbour, clipped to both bitmaps.
void blit(const bitmap& dst, const bitmap& src, const irect& s, const irect& d, uint32_t alpha) {
    if (!dst.drawable() || !src.drawable() || s.empty() || d.empty() || alpha == 0) return;
    int x0 = std::max(d.left, 0), y0 = std::max(d.top, 0);
    int x1 = std::min(d.right, dst.width()), y1 = std::min(d.bottom, dst.height());
    if (x0 >= x1 || y0 >= y1) return;
    // 64-bit so the offset-times-size products in the mapping below cannot overflow int.
    const int64_t sw = s.width(), sh = s.height(), dw = d.width(), dh = d.height();
    const bool src565 = src.getConfig() == bitmap::kRGB_565_Config;
    const bool dst565 = dst.getConfig() == bitmap::kRGB_565_Config;
    if (src565 && dst565 && alpha == 255 && sw == dw && sh == dh) {
        // Unscaled and opaque, 565 onto 565: each pixel lands unchanged (a
        // 565 value survives widening to 8 bits and back), so rows are copied.
        // Most skins are such images, drawn once per frame.
        const int cx0 = std::max(x0, d.left - s.left), cx1 = std::min(x1, d.left - s.left + src.width());
        const int cy0 = std::max(y0, d.top - s.top), cy1 = std::min(y1, d.top - s.top + src.height());
        for (int y = cy0; y < cy1; ++y) {
            if (cx0 >= cx1) break;
            std::memmove(dst.getAddr16(cx0, y), src.getAddr16(s.left + (cx0 - d.left), s.top + (y - d.top)),
                        static_cast<size_t>(cx1 - cx0) * 2);
        }
        return;
    }
    // Source columns are the same for every row, so they are worked out once; -1 marks a column
    // outside the source.
    std::vector<int> xmap(static_cast<size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x) {
        // Centre of the target pixel mapped into the source.
        int64_t sx = s.left + ((2 * static_cast<int64_t>(x - d.left) + 1) * sw) / (2 * dw);
        xmap[static_cast<size_t>(x - x0)] = (sx < 0 || sx >= src.width()) ? -1 : static_cast<int>(sx);
    }
    for (int y = y0; y < y1; ++y) {
        int64_t sy = s.top + ((2 * static_cast<int64_t>(y - d.top) + 1) * sh) / (2 * dh);
        // Rows or columns that fall outside the source are skipped, leaving the target's pixels
        // there as they were.
        if (sy < 0 || sy >= src.height()) continue;
        for (int x = x0; x < x1; ++x) {
            int sx = xmap[static_cast<size_t>(x - x0)];
            if (sx < 0) continue;
            uint32_t a, r, g, b;
            if (src565) {
                uint16_t p = *src.getAddr16(sx, static_cast<int>(sy));
                a = 255, r = r565_to_8(p), g = g565_to_8(p), b = b565_to_8(p);
            } else {
                uint32_t p = *src.getAddr32(sx, static_cast<int>(sy));
                a = get_a(p), r = get_r(p), g = get_g(p), b = get_b(p);
            }
            // The paint's alpha scales all four channels alike, which keeps the colour
            // premultiplied.
            if (alpha != 255) {
                a = mul_div255(a, alpha), r = mul_div255(r, alpha), g = mul_div255(g, alpha), b = mul_div255(b, alpha);
            }
            if (dst565)
                over565(*dst.getAddr16(x, y), a, r, g, b);
            else
                over8888(*dst.getAddr32(x, y), a, r, g, b);
        }
    }
}

}  // namespace

void canvas::drawBitmap(const bitmap& src, float left, float top, const paint* p) {
    // Rejects NaN, infinities and offsets beyond 1e8 so the conversions to int below stay in
    // range.
    if (!std::isfinite(left) || !std::isfinite(top) || std::fabs(left) > 1e8f || std::fabs(top) > 1e8f) return;
    int x = static_cast<int>(std::floor(left)), y = static_cast<int>(std::floor(top));
    blit(target_, src, {0, 0, src.width(), src.height()}, {x, y, x + src.width(), y + src.height()},
         p ? p->getAlpha() : 255);
}

void canvas::drawBitmapRect(const bitmap& src, const irect* srcRect, const frect& dst, const paint* p) {
    for (float v : {dst.left, dst.top, dst.right, dst.bottom})
        if (!std::isfinite(v) || std::fabs(v) > 1e8f) return;
    irect s = srcRect ? *srcRect : irect{0, 0, src.width(), src.height()};
    // A source rectangle wholly outside the bitmap draws nothing.
    if (s.right <= 0 || s.bottom <= 0 || s.left >= src.width() || s.top >= src.height()) return;
    // Target edges are rounded to nearest here, whereas drawBitmap floors its position.
    irect d{static_cast<int>(std::lround(dst.left)), static_cast<int>(std::lround(dst.top)),
            static_cast<int>(std::lround(dst.right)), static_cast<int>(std::lround(dst.bottom))};
    blit(target_, src, s, d, p ? p->getAlpha() : 255);
}

void canvas::drawText(const void*, size_t, float, float, const paint&) {}

}  // namespace plat
