/*
 * Draws into top-down DIB-section bitmaps through device contexts. A device_context holds a target
 * (the window's surface for window DCs, the selected bitmap for memory DCs, none for the screen
 * DC) and a state of font, colours and background mode that save_state and restore_state push and
 * pop. fill_rect, text_out and bit_blt clip to the target, write 16-bit 565 or 32-bit pixels, and
 * for window DCs grow drawn_ through mark_drawn; the destructor presents only that area. Display
 * orientation is a mutex-guarded global that records each accepted change, and changed_area finds
 * where two bitmaps differ.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/backend.h"
#include "platform/bitmap.h"
#include "platform/faults.h"
#include "platform/internal.h"
#include "platform/text_engine.h"
#include "platform/window.h"

namespace plat {
namespace {

// Upper bound on both the width and the row count create_dib_section accepts.
constexpr int kMaxDibSide = 8192;

// Held by the orientation query, set and reset while they touch g_orientation and
// g_orientation_changes.
std::mutex g_orient_mutex;
int g_orientation = 0;
std::vector<int> g_orientation_changes;

// Blends a text colour into one pixel by coverage (0-255).
inline uint16_t blend565(uint16_t d, uint32_t r, uint32_t g, uint32_t b, uint32_t cov) {
    // Weights the text colour by cov and the existing pixel by 255 - cov per channel, after
    // widening the pixel's 565 channels to 8 bits, then packs back to 565.
    uint32_t inv = 255 - cov;
    uint32_t rr = mul_div255(r, cov) + mul_div255(r565_to_8(d), inv);
    uint32_t gg = mul_div255(g, cov) + mul_div255(g565_to_8(d), inv);
    uint32_t bb = mul_div255(b, cov) + mul_div255(b565_to_8(d), inv);
    return pack_rgb565(rr, gg, bb);
}

// The 32-bit counterpart of blend565; the result always gets alpha 0xFF.
inline uint32_t blend32(uint32_t d, uint32_t r, uint32_t g, uint32_t b, uint32_t cov) {
    uint32_t inv = 255 - cov;
    uint32_t rr = mul_div255(r, cov) + mul_div255(get_r(d), inv);
    uint32_t gg = mul_div255(g, cov) + mul_div255(get_g(d), inv);
    uint32_t bb = mul_div255(b, cov) + mul_div255(get_b(d), inv);
    return pack_argb(0xFF, rr, gg, bb);
}

// Depth conversions that bit_blt uses when source and destination bitmaps differ in depth.
inline uint32_t to32(uint16_t p) { return pack_argb(0xFF, r565_to_8(p), g565_to_8(p), b565_to_8(p)); }
inline uint16_t to16(uint32_t p) { return pack_rgb565(get_r(p), get_g(p), get_b(p)); }

// One shared default face, created lazily under a lock so concurrent first callers make only one;
// a null result from create_font is retried on the next call.
font_handle default_font() {
    static font_handle f;
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    if (!f) f = create_font(font_desc{});
    return f;
}

}  // namespace

int display_width() { return current_backend().display_width(); }
int display_height() { return current_backend().display_height(); }
int display_bits_per_pixel() { return current_backend().display_bits_per_pixel(); }

// Fails only for a null out pointer.
bool query_display_orientation(int* out) {
    if (!out) return false;
    std::lock_guard<std::mutex> lock(g_orient_mutex);
    *out = g_orientation;
    return true;
}

// Every accepted value is appended to the history, so setting the same value twice records it
// twice.
bool set_display_orientation(int orientation) {
    if (orientation < 0 || orientation > 3) return false;
    std::lock_guard<std::mutex> lock(g_orient_mutex);
    g_orientation = orientation;
    g_orientation_changes.push_back(orientation);
    return true;
}

const std::vector<int>& display_orientation_changes() { return g_orientation_changes; }

// An out-of-range value resets to 0 instead of failing, and the history is emptied.
void reset_display_orientation(int orientation) {
    std::lock_guard<std::mutex> lock(g_orient_mutex);
    g_orientation = (orientation >= 0 && orientation <= 3) ? orientation : 0;
    g_orientation_changes.clear();
}

// Pixels start zeroed; each row is stride_ bytes, padded to 4.
dib_section::dib_section(int width, int height, int bits_per_pixel)
    : width_(width), height_(height), bpp_(bits_per_pixel), stride_(dib_stride(width, bits_per_pixel)),
      pixels_(static_cast<size_t>(stride_) * static_cast<size_t>(height), 0) {}

dib_handle create_dib_section(const dib_desc& d) {
    // A pending create_dib fault taken from take_fault makes creation return null before any
    // checks.
    if (take_fault(fault::create_dib)) return nullptr;
    // Only top-down descriptions are accepted: rows is the negated height, so a zero or positive
    // height gives rows < 1 and is refused; e.g. height -480 gives 480 rows.
    int rows = -d.height;
    if (d.width < 1 || d.width > kMaxDibSide || rows < 1 || rows > kMaxDibSide) return nullptr;
    // Exactly two formats pass: 16 bits with bitfields and the three 565 masks, or 32 bits with no
    // bitfields.
    if (d.bits_per_pixel == 16) {
        if (!d.bitfields || d.red_mask != kMaskRed565 || d.green_mask != kMaskGreen565 || d.blue_mask != kMaskBlue565)
            return nullptr;
    } else if (d.bits_per_pixel != 32 || d.bitfields) {
        return nullptr;
    }
    // Computed in 64 bits; a nonzero image_size below stride times rows is refused, e.g. width 3
    // at 16 bits has stride (6 + 3) & ~3 = 8, so 2 rows need 16 bytes.
    uint64_t need = static_cast<uint64_t>(dib_stride(d.width, d.bits_per_pixel)) * static_cast<uint64_t>(rows);
    if (d.image_size != 0 && d.image_size < need) return nullptr;
    // An allocation failure becomes a null handle rather than an exception.
    try {
        return std::make_shared<dib_section>(d.width, rows, d.bits_per_pixel);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A window DC presents on destruction only when something was drawn, and only the united drawn
// area.
device_context::~device_context() {
    if (window_ && !drawn_.empty()) detail::present_window(window_, drawn_);
}

// Only window DCs track what they drew; memory and screen DCs ignore it.
void device_context::mark_drawn(const irect& r) {
    if (window_) drawn_ = unite(drawn_, r);
}

// Null when the window has no surface, so callers must check before drawing.
std::unique_ptr<device_context> device_context::for_window(window_handle w) {
    dib_handle s = window_surface(w);
    if (!s) return nullptr;
    std::unique_ptr<device_context> dc(new device_context());
    dc->window_ = w;
    dc->bitmap_ = std::move(s);
    return dc;
}

std::unique_ptr<device_context> device_context::for_screen() {
    std::unique_ptr<device_context> dc(new device_context());
    dc->screen_ = true;
    return dc;
}

// Nothing is taken from this DC: the result is a new memory DC with no bitmap and default state.
std::unique_ptr<device_context> device_context::create_compatible() const {
    return std::unique_ptr<device_context>(new device_context());
}

// Window and screen DCs keep their target, return null and drop b; for a memory DC the previously
// selected bitmap is handed back to the caller.
dib_handle device_context::select_bitmap(dib_handle b) {
    if (window_ || screen_) return nullptr;
    dib_handle old = std::move(bitmap_);
    bitmap_ = std::move(b);
    return old;
}

dib_handle device_context::selected_bitmap() const { return (window_ || screen_) ? nullptr : bitmap_; }

font_handle device_context::select_font(font_handle f) {
    font_handle old = std::move(st_.font);
    st_.font = std::move(f);
    return old;
}

uint32_t device_context::set_text_color(uint32_t rgb) {
    uint32_t old = st_.text_rgb;
    // Bits above 0xRRGGBB are masked off, so text_color never reports them.
    st_.text_rgb = rgb & 0xFFFFFF;
    return old;
}

uint32_t device_context::text_color() const { return st_.text_rgb; }

uint32_t device_context::set_bk_color(uint32_t rgb) {
    uint32_t old = st_.bk_rgb;
    st_.bk_rgb = rgb & 0xFFFFFF;
    return old;
}

// Values other than the two modes are ignored, but the current mode is still returned.
int device_context::set_bk_mode(int mode) {
    int old = st_.bk_mode;
    if (mode == bk_transparent || mode == bk_opaque) st_.bk_mode = mode;
    return old;
}

int device_context::get_bk_mode() const { return st_.bk_mode; }

dib_section* device_context::target() const { return screen_ ? nullptr : bitmap_.get(); }

int device_context::caps(device_cap c) const {
    switch (c) {
        case cap_width: return display_width();
        case cap_height: return display_height();
        case cap_bits_per_pixel: return display_bits_per_pixel();
    }
    return 0;
}

// Returns the new depth, which is the 1-based level restore_state accepts for this save.
int device_context::save_state() {
    saved_.push_back(st_);
    return static_cast<int>(saved_.size());
}

// A positive level restores the state saved at that level and drops it and every later save; a
// negative one counts back from the top. With 3 saves, -1 restores saved_[2] and keeps 2; 2
// restores saved_[1] and keeps 1. Zero, an empty stack or a level past the depth fails.
bool device_context::restore_state(int level) {
    if (saved_.empty()) return false;
    size_t keep;
    if (level < 0) {
        size_t back = static_cast<size_t>(-level);
        if (back > saved_.size()) return false;
        keep = saved_.size() - back;
    } else {
        if (level == 0 || static_cast<size_t>(level) > saved_.size()) return false;
        keep = static_cast<size_t>(level) - 1;
    }
    st_ = saved_[keep];
    saved_.resize(keep);
    return true;
}

// With no target the fill reports success but draws nowhere. The rect is clipped to the target,
// and max(x0, x1) turns a range that starts past the right edge into an empty one instead of a
// reversed one.
bool device_context::fill_rect(const irect& r, uint32_t rgb) {
    dib_section* t = target();
    if (!t) return true;  // drawn nowhere
    int x0 = std::max(r.left, 0), y0 = std::max(r.top, 0);
    int x1 = std::min(r.right, t->width()), y1 = std::min(r.bottom, t->height());
    uint32_t cr = (rgb >> 16) & 0xFF, cg = (rgb >> 8) & 0xFF, cb = rgb & 0xFF;
    for (int y = y0; y < y1; ++y) {
        if (t->bits_per_pixel() == 16)
            std::fill(t->row16(y) + x0, t->row16(y) + std::max(x0, x1), pack_rgb565(cr, cg, cb));
        else
            std::fill(t->row32(y) + x0, t->row32(y) + std::max(x0, x1), pack_argb(0xFF, cr, cg, cb));
    }
    mark_drawn({x0, y0, x1, y1});
    return true;
}

// Outputs are zeroed first so a failure leaves zeros. fit counts UTF-16 units: it becomes the
// start unit of the code point after the last one whose running advance stays within max_width;
// e.g. advances 5, 5, 5 with max_width 12 give fit 2 for BMP text and width 15. The width always
// covers the whole text, and the height is the font's cell height.
bool device_context::text_extent(const char16_t* text, int count, int max_width, int* fit, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (fit) *fit = 0;
    if (count < 0 || (count > 0 && !text)) return false;
    font_handle f = st_.font ? st_.font : default_font();
    if (!f) return false;
    std::vector<char32_t> cps;
    std::vector<int> starts;
    decode_units(text, count, cps, starts);
    // Glyph lookups run under text_lock.
    auto lock = text_lock();
    int total = 0;
    int fitted = 0;
    bool stopped = false;
    for (size_t i = 0; i < cps.size(); ++i) {
        total += f->get(cps[i]).advance;
        if (!stopped && total <= max_width) {
            fitted = (i + 1 < starts.size()) ? starts[i + 1] : count;
        } else {
            stopped = true;
        }
    }
    if (fit) *fit = fitted;
    if (width) *width = total;
    if (height) *height = f->height();
    return true;
}

// y is the top of the text cell: the baseline sits ascent pixels below it. In opaque mode the
// whole advance width by the font height is filled with the background colour before any glyph is
// blended.
bool device_context::text_out(int x, int y, const char16_t* text, int count) {
    if (count < 0 || (count > 0 && !text)) return false;
    font_handle f = st_.font ? st_.font : default_font();
    if (!f) return false;
    dib_section* t = target();
    if (!t) return true;  // nothing selected: drawn nowhere, as on an empty memory DC
    std::vector<char32_t> cps;
    std::vector<int> starts;
    decode_units(text, count, cps, starts);
    auto lock = text_lock();
    if (st_.bk_mode == bk_opaque) {
        int w = 0;
        for (char32_t cp : cps) w += f->get(cp).advance;
        fill_rect({x, y, x + w, y + f->height()}, st_.bk_rgb);
    }
    uint32_t cr = (st_.text_rgb >> 16) & 0xFF, cg = (st_.text_rgb >> 8) & 0xFF, cb = st_.text_rgb & 0xFF;
    int pen = x;
    int baseline = y + f->ascent();
    const bool is16 = t->bits_per_pixel() == 16;
    for (char32_t cp : cps) {
        const font::glyph& g = f->get(cp);
        int gx = pen + g.left, gy = baseline - g.top;
        // Each glyph's box, clipped to the target, is marked drawn before its pixels are blended.
        mark_drawn({std::max(gx, 0), std::max(gy, 0), std::min(gx + g.width, t->width()),
                    std::min(gy + g.rows, t->height())});
        for (int row = 0; row < g.rows; ++row) {
            int py = gy + row;
            if (py < 0 || py >= t->height()) continue;
            const uint8_t* cov = g.coverage.data() + static_cast<size_t>(row) * g.width;
            for (int col = 0; col < g.width; ++col) {
                int px = gx + col;
                // Pixels off the target and zero-coverage pixels are skipped, so transparent parts
                // of a glyph leave the target untouched.
                if (px < 0 || px >= t->width() || cov[col] == 0) continue;
                if (is16) {
                    uint16_t& d = t->row16(py)[px];
                    d = blend565(d, cr, cg, cb, cov[col]);
                } else {
                    uint32_t& d = t->row32(py)[px];
                    d = blend32(d, cr, cg, cb, cov[col]);
                }
            }
        }
        pen += g.advance;
    }
    return true;
}

// No source fails; no destination succeeds only for the screen DC, so a memory DC without a bitmap
// fails. Negative origins shift both sides, e.g. sx -3, x 10, w 20 becomes sx 0, x 13, w 17; then
// w and h are cut to what remains in both bitmaps, and mixed depths convert pixel by pixel.
bool bit_blt(device_context& dst, int x, int y, int w, int h, const device_context& src, int sx, int sy) {
    dib_section* d = dst.target();
    dib_section* s = src.target();
    if (!s) return false;
    if (!d) return dst.screen_;  // the screen DC draws nowhere
    if (w <= 0 || h <= 0) return true;
    // Clip against the source and the destination.
    if (sx < 0) { x -= sx; w += sx; sx = 0; }
    if (sy < 0) { y -= sy; h += sy; sy = 0; }
    if (x < 0) { sx -= x; w += x; x = 0; }
    if (y < 0) { sy -= y; h += y; y = 0; }
    w = std::min({w, s->width() - sx, d->width() - x});
    h = std::min({h, s->height() - sy, d->height() - y});
    if (w > 0 && h > 0) {
        for (int row = 0; row < h; ++row) {
            if (d->bits_per_pixel() == 16 && s->bits_per_pixel() == 16) {
                std::copy_n(s->row16(sy + row) + sx, w, d->row16(y + row) + x);
            } else if (d->bits_per_pixel() == 32 && s->bits_per_pixel() == 32) {
                std::copy_n(s->row32(sy + row) + sx, w, d->row32(y + row) + x);
            } else if (d->bits_per_pixel() == 16) {
                const uint32_t* sp = s->row32(sy + row) + sx;
                uint16_t* dp = d->row16(y + row) + x;
                for (int i = 0; i < w; ++i) dp[i] = to16(sp[i]);
            } else {
                const uint16_t* sp = s->row16(sy + row) + sx;
                uint32_t* dp = d->row32(y + row) + x;
                for (int i = 0; i < w; ++i) dp[i] = to32(sp[i]);
            }
        }
    }
    // Only a non-empty copied block is marked drawn on the destination.
    if (w > 0 && h > 0) dst.mark_drawn({x, y, x + w, y + h});
    return true;
}

// Rows are compared over width times bytes per pixel, ignoring stride padding. In each differing
// row the first and last differing bytes become pixel columns with the end rounded up; e.g. at 16
// bits, bytes 3 to 6 differing give columns 1 to 4, exclusive. The result unites all such rows.
irect changed_area(const dib_section& a, const dib_section& b) {
    const irect whole{0, 0, b.width(), b.height()};
    if (a.width() != b.width() || a.height() != b.height() || a.bits_per_pixel() != b.bits_per_pixel()) return whole;
    const size_t bpp = static_cast<size_t>(b.bits_per_pixel() / 8);
    const size_t row_bytes = static_cast<size_t>(b.width()) * bpp;
    const auto* pa = static_cast<const uint8_t*>(a.pixels());
    const auto* pb = static_cast<const uint8_t*>(b.pixels());
    irect r;
    for (int y = 0; y < b.height(); ++y) {
        const uint8_t* ra = pa + static_cast<size_t>(y) * a.stride();
        const uint8_t* rb = pb + static_cast<size_t>(y) * b.stride();
        if (std::memcmp(ra, rb, row_bytes) == 0) continue;
        size_t first = 0, last = row_bytes;
        while (first < row_bytes && ra[first] == rb[first]) ++first;
        while (last > first && ra[last - 1] == rb[last - 1]) --last;
        r = unite(r, {static_cast<int>(first / bpp), y, static_cast<int>((last + bpp - 1) / bpp), y + 1});
    }
    return r;
}

// paint_rect is cleared first and filled with the client rect only when a DC could be made.
std::unique_ptr<device_context> begin_paint(window_handle w, irect* paint_rect) {
    auto dc = device_context::for_window(w);
    if (paint_rect) {
        *paint_rect = {};
        if (dc) get_client_rect(w, *paint_rect);
    }
    return dc;
}

// The window is validated before the DC is released, and the DC's destructor presents what was
// drawn.
void end_paint(window_handle w, std::unique_ptr<device_context> dc) {
    detail::validate_window(w);
    dc.reset();
}

}  // namespace plat
