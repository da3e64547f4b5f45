#pragma once
// A small float RGBA canvas for drawing the skins: shapes are signed distance
// functions, filled with anti-aliased coverage and a paint evaluated per pixel.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace skin {

struct rgba {
    float r = 0, g = 0, b = 0, a = 1;  // straight (not premultiplied), 0..1
};

rgba hex(std::uint32_t rgb, float alpha = 1.0f);
rgba mix(const rgba& a, const rgba& b, float t);
rgba with_alpha(rgba c, float a);

// Signed distance in pixels: negative inside, positive outside.
using sdf = std::function<float(float x, float y)>;
// Colour of a point.
using paint = std::function<rgba(float x, float y)>;

paint solid(rgba c);
paint vertical(float y0, rgba c0, float y1, rgba c1);
paint radial(float cx, float cy, float radius, rgba inner, rgba outer);

// Rectangles in continuous coordinates: pixel (x, y) covers [x, x+1) x [y, y+1).
struct box {
    float x0, y0, x1, y1;
    float cx() const { return (x0 + x1) * 0.5f; }
    float cy() const { return (y0 + y1) * 0.5f; }
    float w() const { return x1 - x0; }
    float h() const { return y1 - y0; }
    box inset(float d) const { return {x0 + d, y0 + d, x1 - d, y1 - d}; }
    box moved(float dx, float dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
};

sdf rounded_box(box b, float radius);
sdf circle(float cx, float cy, float r);
sdf segment(float ax, float ay, float bx, float by, float width);
sdf polygon(std::vector<std::pair<float, float>> points);
sdf arc(float cx, float cy, float r, float width, float gap_centre_rad, float gap_half_rad);
sdf unite(sdf a, sdf b);
sdf intersect(sdf a, sdf b);
sdf subtract(sdf a, sdf b);
sdf outline(sdf a, float width);  // a band of `width` centred on the edge
sdf offset(sdf a, float dx, float dy);

class image {
public:
    image(int width, int height);

    int width() const { return w_; }
    int height() const { return h_; }

    // Straight-alpha colour of a pixel.
    rgba get(int x, int y) const;
    void set(int x, int y, rgba c);
    // Source-over of colour c with extra coverage.
    void blend(int x, int y, rgba c, float coverage);

    // Anti-aliased fill; `softness` widens the edge (for shadows and glows).
    void fill(const sdf& shape, const paint& p, float softness = 1.0f);
    void fill(const sdf& shape, rgba c, float softness = 1.0f) { fill(shape, solid(c), softness); }
    // Copy of a region, or this image drawn over another at (dx, dy).
    image crop(int x, int y, int w, int h) const;
    void draw(const image& src, int dx, int dy);

    // 8-bit RGBA rows, straight alpha, rounded.
    std::vector<std::uint8_t> to_rgba8() const;

private:
    int w_, h_;
    std::vector<float> px_;  // premultiplied RGBA
};

// FreeType text. A font is one face file at one pixel size.
class font {
public:
    font(const std::string& path, int pixel_size);
    ~font();
    font(const font&) = delete;
    font& operator=(const font&) = delete;

    struct extent {
        float ink_x0, ink_y0, ink_x1, ink_y1;  // ink box relative to the pen origin on the baseline
        float advance;
    };
    extent measure(const std::string& utf8, float tracking = 0) const;
    // Draws with the pen starting at (x, baseline).
    void draw(image& img, const std::string& utf8, float x, float baseline, const paint& p,
              float tracking = 0) const;
    // Draws with the ink box centred on (cx, cy).
    void draw_centred(image& img, const std::string& utf8, float cx, float cy, const paint& p,
                      float tracking = 0) const;
    // Ink height of capital letters, for centring labels of mixed case.
    float cap_height() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace skin
