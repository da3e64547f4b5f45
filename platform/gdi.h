#pragma once
// Display and drawing: display size and depth, orientation, top-down
// "DIB section" bitmaps, device contexts (window, screen, memory), fonts and
// text through FreeType, fills and the copy of a bitmap to the window.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/types.h"

namespace plat {

// The display: 720x480 at 16 bits unless the headless backend was given
// another size.
int display_width();
int display_height();
int display_bits_per_pixel();

// Orientation: 0 unrotated, 1 = 90, 2 = 180, 3 = 270 degrees. Nothing rotates
// on a desktop: the value is kept and every change recorded.
bool query_display_orientation(int* out);
// False for a value outside 0-3.
bool set_display_orientation(int orientation);
const std::vector<int>& display_orientation_changes();  // every accepted set
void reset_display_orientation(int orientation);        // tests: no history

// Colour masks of the 16-bit format.
constexpr uint32_t kMaskRed565 = 0xF800, kMaskGreen565 = 0x07E0, kMaskBlue565 = 0x001F;

struct dib_desc {
    int width = 0;
    int height = 0;           // must be negative: top-down rows (the only kind made)
    int bits_per_pixel = 16;  // 16 (with the 565 masks) or 32 (XRGB8888, no masks)
    bool bitfields = false;   // true for 16 bits
    uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;
    uint32_t image_size = 0;  // bytes; 0 or at least stride x rows
};

// Bytes per row: rows are padded to 4 bytes.
constexpr int dib_stride(int width, int bits_per_pixel) {
    return ((width * (bits_per_pixel / 8)) + 3) & ~3;
}

class dib_section {
public:
    dib_section(int width, int height, int bits_per_pixel);
    int width() const { return width_; }
    int height() const { return height_; }
    int bits_per_pixel() const { return bpp_; }
    int stride() const { return stride_; }
    void* pixels() { return pixels_.data(); }
    const void* pixels() const { return pixels_.data(); }
    size_t size_bytes() const { return pixels_.size(); }
    uint16_t* row16(int y) { return reinterpret_cast<uint16_t*>(pixels_.data() + static_cast<size_t>(y) * stride_); }
    uint32_t* row32(int y) { return reinterpret_cast<uint32_t*>(pixels_.data() + static_cast<size_t>(y) * stride_); }

private:
    int width_, height_, bpp_, stride_;
    std::vector<uint8_t> pixels_;
};
using dib_handle = std::shared_ptr<dib_section>;

// Null when the description is not one we make (bottom-up, other depths or
// masks, sizes past 8192, a short image size) or memory runs out.
dib_handle create_dib_section(const dib_desc& d);

struct font_desc {
    std::u16string face;  // a family name; missing faces fall back to an installed CJK-capable font
    int height = 16;      // cell height in pixels (ascent + descent)
    int weight = 400;     // 700 = bold (synthesised when the face has no bold)
    bool italic = false;
    int charset = 1;
};

class font;
using font_handle = std::shared_ptr<font>;
// Null when no usable font file exists at all or the height is not 1-512.
font_handle create_font(const font_desc& d);
// What a font resolved to (family and file), for logs and tests.
std::string font_family(const font_handle& f);
std::string font_file(const font_handle& f);

enum device_cap { cap_width, cap_height, cap_bits_per_pixel };
enum bk_mode : int { bk_transparent = 1, bk_opaque = 2 };

// A drawing target. Window DCs draw into the window's surface and present it
// when released; memory DCs draw into the bitmap selected into them; the
// screen DC measures and answers device caps but draws nowhere.
class device_context {
public:
    ~device_context();
    device_context(const device_context&) = delete;
    device_context& operator=(const device_context&) = delete;

    static std::unique_ptr<device_context> for_window(window_handle w);  // null for no window
    static std::unique_ptr<device_context> for_screen();
    // A memory DC with no bitmap selected (drawing does nothing until one is).
    std::unique_ptr<device_context> create_compatible() const;

    // Memory DCs only: returns the bitmap selected before (possibly null).
    // Window and screen DCs keep their target and return null.
    dib_handle select_bitmap(dib_handle b);
    dib_handle selected_bitmap() const;
    font_handle select_font(font_handle f);  // returns the previous one (possibly null)

    uint32_t set_text_color(uint32_t rgb);  // 0xRRGGBB; returns the previous
    uint32_t text_color() const;
    uint32_t set_bk_color(uint32_t rgb);
    int set_bk_mode(int mode);              // returns the previous
    int get_bk_mode() const;

    // Draws count UTF-16 units with (x, y) the top-left of the text cell, in
    // the selected font (a 16-pixel default face otherwise); clipped to the
    // target. Opaque mode fills the text's cell with the background colour.
    bool text_out(int x, int y, const char16_t* text, int count);
    // How many leading characters fit in max_width (when fit is given) and
    // the width and height of the whole text.
    bool text_extent(const char16_t* text, int count, int max_width, int* fit, int* width, int* height);

    bool fill_rect(const irect& r, uint32_t rgb);
    int caps(device_cap c) const;

    // Saves font, colours and background mode; restore_state(-1) the last.
    int save_state();
    bool restore_state(int level);

    // The pixels drawn into (null for the screen DC and empty memory DCs).
    dib_section* target() const;
    bool is_window_dc() const { return window_ != 0; }
    // Window DCs: the part of the surface drawn so far (empty when none);
    // only that part is presented when the DC goes.
    const irect& drawn_area() const { return drawn_; }

private:
    device_context() = default;
    struct dc_state {
        font_handle font;
        uint32_t text_rgb = 0;
        uint32_t bk_rgb = 0xFFFFFF;
        int bk_mode = bk_opaque;
    };
    window_handle window_ = 0;
    bool screen_ = false;
    irect drawn_;
    void mark_drawn(const irect& r);
    dib_handle bitmap_;
    dc_state st_;
    std::vector<dc_state> saved_;
    friend bool bit_blt(device_context&, int, int, int, int, const device_context&, int, int);
    friend class gdi_access;
};

// Copies a w x h block from src (sx, sy) to dst (x, y), clipped to both.
// 16 and 32-bit targets convert between each other.
bool bit_blt(device_context& dst, int x, int y, int w, int h, const device_context& src, int sx, int sy);

// Painting: a DC for the window's surface; end_paint validates the window
// and releases the DC (presenting what was drawn).
std::unique_ptr<device_context> begin_paint(window_handle w, irect* paint_rect = nullptr);
void end_paint(window_handle w, std::unique_ptr<device_context> dc);

// The window's surface (display depth), for tests and backends.
dib_handle window_surface(window_handle w);
// Changes whenever the window's surface is presented or replaced (a resize):
// a drawer that kept the value after its own present knows, while it still
// reads the same, that the window shows what it left there.
uint64_t window_surface_version(window_handle w);

// The smallest rectangle holding every pixel in which a and b differ; empty
// when they are equal, the whole of b when their sizes or depths differ.
irect changed_area(const dib_section& a, const dib_section& b);

}  // namespace plat
