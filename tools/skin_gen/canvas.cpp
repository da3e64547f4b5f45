/*
 * Software rasteriser for the skin images: shapes are closures returning signed distances, paints
 * are closures returning a colour, and image::fill samples both at each pixel centre to blend
 * anti-aliased coverage into a premultiplied float buffer. Shape builders capture their parameters
 * by value and the combinators nest closures, so a composite shape is evaluated by calling down
 * its tree per pixel. font wraps one FreeType face: impl::layout renders every glyph to a coverage
 * bitmap at a rounded pen position, measure turns those into an ink box, and draw blends each
 * bitmap through a paint.
 */
#include "tools/skin_gen/canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace skin {

namespace {

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Decodes UTF-8; malformed bytes come out as U+FFFD.
std::vector<char32_t> decode_utf8(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Length from the lead byte's high bits: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx
        // 4; anything else gives 0. Only the lead byte is examined.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A bad lead byte or a sequence cut off by the end yields one U+FFFD and advances a single
        // byte.
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the lead byte's payload bits: the mask is 0x1F for length 2, 0x0F for 3, 0x07 for
        // 4.
        char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
        // Each following byte adds its low six bits, e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

}  // namespace

// Takes 0xRRGGBB; bits above the low 24 are ignored.
rgba hex(std::uint32_t rgb, float alpha) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
}

// Linear per channel, alpha included; t is not clamped here.
rgba mix(const rgba& a, const rgba& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

rgba with_alpha(rgba c, float a) {
    c.a = a;
    return c;
}

paint solid(rgba c) {
    return [c](float, float) { return c; };
}

paint vertical(float y0, rgba c0, float y1, rgba c1) {
    // t runs from 0 at y0 to 1 at y1 and is clamped, so rows beyond either end keep that end's
    // colour.
    return [=](float, float y) { return mix(c0, c1, clamp01((y - y0) / (y1 - y0))); };
}

paint radial(float cx, float cy, float radius, rgba inner, rgba outer) {
    return [=](float x, float y) {
        return mix(inner, outer, clamp01(std::hypot(x - cx, y - cy) / radius));
    };
}

sdf rounded_box(box b, float radius) {
    const float hw = b.w() * 0.5f, hh = b.h() * 0.5f;
    // The radius is capped at half the smaller side, so a large radius gives a pill or a circle.
    const float r = std::min({radius, hw, hh});
    const float cx = b.cx(), cy = b.cy();
    return [=](float x, float y) {
        // Folded into one quadrant: qx and qy measure how far the point lies beyond the rectangle
        // shrunk by r on each side.
        float qx = std::fabs(x - cx) - (hw - r);
        float qy = std::fabs(y - cy) - (hh - r);
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        // Outside, the Euclidean distance past that inner rectangle; inside, the larger of qx and
        // qy; then r pushes the edge out. E.g. a 20x10 box with radius 2 at its centre: qx -8, qy
        // -3, result -3 - 2 = -5.
        return outside + std::min(std::max(qx, qy), 0.0f) - r;
    };
}

sdf circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

sdf segment(float ax, float ay, float bx, float by, float width) {
    return [=](float x, float y) {
        float ex = bx - ax, ey = by - ay;
        float wx = x - ax, wy = y - ay;
        float len2 = ex * ex + ey * ey;
        // The point's projection onto the segment, clamped to its ends; a zero-length segment
        // measures from a, giving a round dot.
        float t = len2 > 0 ? clamp01((wx * ex + wy * ey) / len2) : 0.0f;
        // Half the width turns the centre line into a stroke with round caps.
        return std::hypot(wx - ex * t, wy - ey * t) - width * 0.5f;
    };
}

sdf polygon(std::vector<std::pair<float, float>> v) {
    return [v = std::move(v)](float x, float y) {
        // d holds a squared distance, lowered to the squared distance to each edge; one square
        // root is taken at the end.
        float d = (x - v[0].first) * (x - v[0].first) + (y - v[0].second) * (y - v[0].second);
        float s = 1.0f;
        // j trails i, so the pairs (j, i) walk every edge, including the closing one from the last
        // vertex to the first.
        for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
            float ex = v[j].first - v[i].first, ey = v[j].second - v[i].second;
            float wx = x - v[i].first, wy = y - v[i].second;
            float t = clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
            float bx = wx - ex * t, by = wy - ey * t;
            d = std::min(d, bx * bx + by * by);
            // Crossing test on a horizontal ray: an edge spanning the point's y with the point on
            // the matching side flips the sign, so an odd number of crossings leaves it negative,
            // inside.
            bool c1 = y >= v[i].second, c2 = y < v[j].second, c3 = ex * wy > ey * wx;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    };
}

sdf arc(float cx, float cy, float r, float width, float gap_centre, float gap_half) {
    const float pi = 3.14159265f;
    return [=](float x, float y) {
        // Angle from the gap's centre, wrapped into -pi..pi so the gap test also works across the
        // seam at pi.
        float a = std::atan2(y - cy, x - cx) - gap_centre;
        while (a > pi) a -= 2 * pi;
        while (a < -pi) a += 2 * pi;
        // Within the gap the nearest part of the ring is one of its two ends, so the distance is
        // to the nearer end point, giving round ends.
        if (std::fabs(a) < gap_half) {
            float d = 1e9f;
            for (float e : {gap_centre - gap_half, gap_centre + gap_half}) {
                d = std::min(d, std::hypot(x - (cx + r * std::cos(e)), y - (cy + r * std::sin(e))));
            }
            return d - width * 0.5f;
        }
        // Elsewhere, the distance from the circle line, thickened by half the width.
        return std::fabs(std::hypot(x - cx, y - cy) - r) - width * 0.5f;
    };
}

sdf unite(sdf a, sdf b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

sdf intersect(sdf a, sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

// b's sign is flipped so its inside counts as outside, leaving what is in a and not in b.
sdf subtract(sdf a, sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

// The absolute value is the unsigned distance to the edge, so the band straddles it, half inside
// and half outside.
sdf outline(sdf a, float width) {
    return [=](float x, float y) { return std::fabs(a(x, y)) - width * 0.5f; };
}

// Moving a shape by (dx, dy) means sampling it at the point moved back by the same amount.
sdf offset(sdf a, float dx, float dy) {
    return [=](float x, float y) { return a(x - dx, y - dy); };
}

// Starts fully transparent: all four premultiplied channels zero.
image::image(int width, int height)
    : w_(width), h_(height), px_(static_cast<std::size_t>(width) * height * 4, 0.0f) {}

// Divides the premultiplied channels by alpha; zero alpha gives transparent black instead of
// dividing by zero. Unlike blend, no bounds check.
rgba image::get(int x, int y) const {
    const float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    if (p[3] <= 0) return {0, 0, 0, 0};
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

void image::set(int x, int y, rgba c) {
    float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    p[0] = c.r * c.a;
    p[1] = c.g * c.a;
    p[2] = c.b * c.a;
    p[3] = c.a;
}

void image::blend(int x, int y, rgba c, float coverage) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    // The colour's alpha times coverage, clamped to 0..1; zero alpha, and pixels outside the
    // image, change nothing.
    float a = clamp01(c.a * coverage);
    if (a <= 0) return;
    float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    // Source-over in premultiplied form, new = src·a + dst·(1−a): white at a 0.5 over transparent
    // stores 0.5, 0.5, 0.5, 0.5.
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
}

void image::fill(const sdf& shape, const paint& p, float softness) {
    for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            // Coverage ramps from 1 at distance -softness/2 to 0 at +softness/2: with softness 1 a
            // centre 0.25 inside gets 0.75; with softness 8 the edge fades over 8 pixels.
            float cov = clamp01(0.5f - shape(fx, fy) / softness);
            if (cov > 0) blend(x, y, p(fx, fy), cov);
        }
    }
}

// Parts of the region outside this image stay transparent; premultiplied values are copied as they
// are, with no conversion.
image image::crop(int x, int y, int w, int h) const {
    image out(w, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            if (x + i < 0 || y + j < 0 || x + i >= w_ || y + j >= h_) continue;
            const float* s = &px_[(static_cast<std::size_t>(y + j) * w_ + x + i) * 4];
            float* d = &out.px_[(static_cast<std::size_t>(j) * w + i) * 4];
            std::copy(s, s + 4, d);
        }
    }
    return out;
}

void image::draw(const image& src, int dx, int dy) {
    for (int j = 0; j < src.h_; ++j) {
        for (int i = 0; i < src.w_; ++i) {
            // Back to straight colour, then blended at full coverage so the source's own alpha
            // does the masking.
            rgba c = src.get(i, j);
            blend(dx + i, dy + j, c, 1.0f);
        }
    }
}

std::vector<std::uint8_t> image::to_rgba8() const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w_) * h_ * 4);
    for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) {
            rgba c = get(x, y);
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * w_ + x) * 4];
            // Rounded to nearest after clamping, so an alpha of 0.5 becomes 128.
            auto q = [](float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f)); };
            o[3] = q(c.a);
            // Fully transparent pixels carry no colour.
            if (o[3] == 0) {
                o[0] = o[1] = o[2] = 0;
            } else {
                o[0] = q(c.r);
                o[1] = q(c.g);
                o[2] = q(c.b);
            }
        }
    }
    return out;
}

struct font::impl {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;

    struct glyph {
        int left, top, width, rows;
        std::vector<std::uint8_t> coverage;
        float pen_x;  // where the pen was when the glyph was placed
    };

    // Lays the text out with the pen at 0 on the baseline.
    std::vector<glyph> layout(const std::string& utf8, float tracking, float* advance) const {
        std::vector<glyph> out;
        float pen = 0;
        FT_UInt prev = 0;
        for (char32_t cp : decode_utf8(utf8)) {
            FT_UInt index = FT_Get_Char_Index(face, cp);
            // Kerning, when the face has it, moves the pen before the glyph; FreeType gives it in
            // 26.6 fixed point, hence the division by 64.
            if (prev && index && FT_HAS_KERNING(face)) {
                FT_Vector k;
                if (FT_Get_Kerning(face, prev, index, FT_KERNING_DEFAULT, &k) == 0) pen += k.x / 64.0f;
            }
            // Renders into face->glyph, which the next load overwrites, so the bitmap is copied
            // out at once.
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) {
                throw std::runtime_error("cannot render a glyph");
            }
            FT_GlyphSlot g = face->glyph;
            glyph gl;
            // Glyphs land on whole pixels while the pen keeps fractional advances and kerning.
            gl.pen_x = std::round(pen);
            gl.left = g->bitmap_left;
            gl.top = g->bitmap_top;
            gl.width = static_cast<int>(g->bitmap.width);
            gl.rows = static_cast<int>(g->bitmap.rows);
            gl.coverage.resize(static_cast<std::size_t>(gl.width) * gl.rows);
            for (int r = 0; r < gl.rows; ++r) {
                // Rows are read by pitch and packed at exactly the bitmap's width.
                const unsigned char* src = g->bitmap.buffer + r * g->bitmap.pitch;
                std::copy(src, src + gl.width, gl.coverage.begin() + static_cast<std::ptrdiff_t>(r) * gl.width);
            }
            out.push_back(std::move(gl));
            pen += g->advance.x / 64.0f + tracking;
            prev = index;
        }
        // Drops the tracking added after the last glyph: two 10-pixel glyphs with tracking 2
        // advance 22, not 24.
        if (advance) *advance = pen - (out.empty() ? 0 : tracking);
        return out;
    }
};

font::font(const std::string& path, int pixel_size) : impl_(std::make_unique<impl>()) {
    if (FT_Init_FreeType(&impl_->lib) != 0) throw std::runtime_error("cannot start FreeType");
    if (FT_New_Face(impl_->lib, path.c_str(), 0, &impl_->face) != 0) {
        // Released here because a constructor that throws never runs the destructor.
        FT_Done_FreeType(impl_->lib);
        throw std::runtime_error("cannot open font " + path);
    }
    // A width of 0 lets FreeType take it from the height.
    FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixel_size));
}

font::~font() {
    FT_Done_Face(impl_->face);
    FT_Done_FreeType(impl_->lib);
}

font::extent font::measure(const std::string& utf8, float tracking) const {
    // The ink box starts inverted so the first glyph with pixels sets it.
    extent e{1e9f, 1e9f, -1e9f, -1e9f, 0};
    auto glyphs = impl_->layout(utf8, tracking, &e.advance);
    for (const auto& g : glyphs) {
        // Spaces and other empty bitmaps carry no ink.
        if (g.width == 0 || g.rows == 0) continue;
        e.ink_x0 = std::min(e.ink_x0, g.pen_x + g.left);
        e.ink_x1 = std::max(e.ink_x1, g.pen_x + g.left + g.width);
        // Image y grows downward, so a glyph's top row lies top pixels above the baseline.
        e.ink_y0 = std::min(e.ink_y0, static_cast<float>(-g.top));
        e.ink_y1 = std::max(e.ink_y1, static_cast<float>(-g.top + g.rows));
    }
    // Text with no ink at all, such as an empty string or only spaces, gets a zero box at the
    // origin.
    if (e.ink_x0 > e.ink_x1) e.ink_x0 = e.ink_x1 = e.ink_y0 = e.ink_y1 = 0;
    return e;
}

void font::draw(image& img, const std::string& utf8, float x, float baseline, const paint& p,
                float tracking) const {
    const int ox = static_cast<int>(std::lround(x));
    // The origin is rounded to whole pixels so glyph bitmaps land on the grid without resampling.
    const int oy = static_cast<int>(std::lround(baseline));
    for (const auto& g : impl_->layout(utf8, tracking, nullptr)) {
        for (int r = 0; r < g.rows; ++r) {
            for (int c = 0; c < g.width; ++c) {
                float cov = g.coverage[static_cast<std::size_t>(r) * g.width + c] / 255.0f;
                if (cov <= 0) continue;
                int px = ox + static_cast<int>(g.pen_x) + g.left + c;
                int py = oy - g.top + r;
                // The paint is sampled at the pixel centre, as fill samples it, so gradients line
                // up.
                img.blend(px, py, p(px + 0.5f, py + 0.5f), cov);
            }
        }
    }
}

void font::draw_centred(image& img, const std::string& utf8, float cx, float cy, const paint& p,
                        float tracking) const {
    extent e = measure(utf8, tracking);
    // Centres the ink box rather than the advance: ink from 1 to 21 with cx 50 gives x 39.
    float x = cx - (e.ink_x0 + e.ink_x1) * 0.5f;
    float baseline = cy - (e.ink_y0 + e.ink_y1) * 0.5f;
    draw(img, utf8, x, baseline, p, tracking);
}

float font::cap_height() const {
    // The ink height of "H" with no tracking.
    extent e = measure("H");
    return e.ink_y1 - e.ink_y0;
}

}  // namespace skin
