/*
 * Tests the platform's drawing layer on the headless backend: display size and orientation, 16-bit
 * top-down DIB sections, font creation and text measuring, text drawn into bitmaps, blits to a
 * window, and the area a window DC presents. SetUp selects the headless backend for every test.
 * Tests then read back what it recorded, such as the present count, the last presented area and
 * the presented pixels. Bitmaps come from descriptors built by desc565, are drawn into through
 * device contexts, and are checked pixel by pixel through row16 or row32.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/faults.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/window.h"

namespace {

using namespace plat;

// Builds the descriptor for a top-down 565 bitfield DIB. The negative height asks for top-down
// rows. image_size is the row bytes rounded up to four, times the rows: w = 3 gives 6 bytes,
// padded to 8, so 8 * h.
dib_desc desc565(int w, int h) {
    dib_desc d;
    d.width = w;
    d.height = -h;
    d.bits_per_pixel = 16;
    d.bitfields = true;
    d.red_mask = kMaskRed565;
    d.green_mask = kMaskGreen565;
    d.blue_mask = kMaskBlue565;
    d.image_size = static_cast<uint32_t>(((w * 2 + 3) & ~3) * h);
    return d;
}

// Counts the pixels that differ from background. It reads only width() pixels of each row, so row
// padding never counts.
int ink(dib_section& d, uint16_t background) {
    int n = 0;
    for (int y = 0; y < d.height(); ++y)
        for (int x = 0; x < d.width(); ++x) n += d.row16(y)[x] != background;
    return n;
}

class PlatGdi : public ::testing::Test {
protected:
    // hb stays valid for the test, so the test can set the display and read presents.
    void SetUp() override { hb = &use_headless(); }
    // The top-level window, painted by the default procedure.
    static window_handle make_window() {
        window_class wc;
        wc.name = u"LUMIVEX";
        wc.proc = default_window_proc;
        EXPECT_TRUE(register_window_class(wc));
        return create_window(u"LUMIVEX", u"lumivex", true);
    }
    headless_backend* hb = nullptr;
};

TEST_F(PlatGdi, DisplayDefaultsAndSettableSize) {
    EXPECT_EQ(display_width(), 720);
    EXPECT_EQ(display_height(), 480);
    EXPECT_EQ(display_bits_per_pixel(), 16);
    // set_display changes what the screen DC reports, and need not keep width above height.
    hb->set_display(480, 720, 32);
    auto screen = device_context::for_screen();
    EXPECT_EQ(screen->caps(cap_width), 480);
    EXPECT_EQ(screen->caps(cap_height), 720);
    EXPECT_EQ(screen->caps(cap_bits_per_pixel), 32);
}

TEST_F(PlatGdi, OrientationIsKeptAndRecorded) {
    // Sets the start value without recording it, so only the two accepted set calls below appear
    // in the changes; the refused 7 is not recorded.
    reset_display_orientation(1);
    int o = -1;
    ASSERT_TRUE(query_display_orientation(&o));
    EXPECT_EQ(o, 1);
    EXPECT_TRUE(set_display_orientation(0));
    EXPECT_FALSE(set_display_orientation(7));
    EXPECT_TRUE(set_display_orientation(1));
    EXPECT_EQ(display_orientation_changes(), (std::vector<int>{0, 1}));
    // With no place to write, the query fails.
    EXPECT_FALSE(query_display_orientation(nullptr));
}

TEST_F(PlatGdi, DibSectionsAreTopDownWithPaddedRows) {
    auto d = create_dib_section(desc565(720, 480));
    ASSERT_TRUE(d);
    // 720 pixels of 2 bytes give 1440 bytes, already a multiple of four, so no padding.
    EXPECT_EQ(d->stride(), 1440);
    EXPECT_EQ(d->size_bytes(), 1440u * 480u);
    auto odd = create_dib_section(desc565(3, 2));
    ASSERT_TRUE(odd);
    // 3 pixels give 6 bytes, padded to 8.
    EXPECT_EQ(odd->stride(), 8);

    // Each of these is refused. bottom_up has a positive height, wrong_masks has a non-565 green
    // mask, and short_size has an image_size of 10, under 4 rows of 8 bytes. huge is 100000 wide,
    // and bits24 has 24 bits per pixel.
    dib_desc bottom_up = desc565(4, 4);
    bottom_up.height = 4;
    dib_desc wrong_masks = desc565(4, 4);
    wrong_masks.green_mask = 0x03E0;
    dib_desc short_size = desc565(4, 4);
    short_size.image_size = 10;
    dib_desc huge = desc565(100000, 4);
    dib_desc bits24 = desc565(4, 4);
    bits24.bits_per_pixel = 24;
    for (const dib_desc& bad : {bottom_up, wrong_masks, short_size, huge, bits24})
        EXPECT_FALSE(create_dib_section(bad));
    // A 32-bit descriptor is accepted without bitfields or image_size.
    dib_desc d32;
    d32.width = 4;
    d32.height = -4;
    d32.bits_per_pixel = 32;
    EXPECT_TRUE(create_dib_section(d32));
    // The fault fails only the next creation; the call after it succeeds.
    inject_fault(fault::create_dib);
    EXPECT_FALSE(create_dib_section(desc565(4, 4)));
    EXPECT_TRUE(create_dib_section(desc565(4, 4)));
}

TEST_F(PlatGdi, TextExtentAndFitCountWithAFixedFont) {
    font_desc fd;
    fd.face = u"WenQuanYi Zen Hei Mono";
    fd.height = 20;
    auto f = create_font(fd);
    ASSERT_TRUE(f) << "the setup installs fonts-wqy-zenhei";
    EXPECT_EQ(font_family(f), "WenQuanYi Zen Hei Mono");
    auto dc = device_context::for_screen();
    dc->select_font(f);
    int fit = -1, w = -1, h = -1;
    // The limit of 1000 holds all of "W", so w is one advance and h the cell height.
    ASSERT_TRUE(dc->text_extent(u"W", 1, 1000, &fit, &w, &h));
    const int adv = w;
    ASSERT_GT(adv, 0);
    EXPECT_EQ(h, 20) << "the cell height asked for";
    // Monospaced: every Latin letter has the same advance.
    ASSERT_TRUE(dc->text_extent(u"iiiii", 5, 1000, &fit, &w, &h));
    EXPECT_EQ(w, 5 * adv);
    EXPECT_EQ(fit, 5);
    // fit counts the whole characters within max_width. adv - 1 fits none, 4 * adv - 1 fits three,
    // and 100 * adv still stops at the text's five.
    struct fit_case {
        int max_width, fit;
    } cases[] = {{0, 0}, {adv - 1, 0}, {adv, 1}, {3 * adv + adv - 1, 3}, {5 * adv, 5}, {100 * adv, 5}};
    for (auto& c : cases) {
        ASSERT_TRUE(dc->text_extent(u"ABCDE", 5, c.max_width, &fit, &w, &h));
        EXPECT_EQ(fit, c.fit) << "max " << c.max_width;
        EXPECT_EQ(w, 5 * adv) << "the width is always that of the whole text";
    }
    // A character outside the BMP counts as its two units and is never split.
    const char16_t pair[] = {u'A', 0xD83D, 0xDE00, u'B'};
    // The surrogate pair counts as two units, so all four fit.
    ASSERT_TRUE(dc->text_extent(pair, 4, 1000, &fit, &w, &h));
    EXPECT_EQ(fit, 4);
    EXPECT_FALSE(dc->text_extent(nullptr, 3, 10, &fit, &w, &h));
}

TEST_F(PlatGdi, MissingFaceFallsBackToACjkFont) {
    font_desc fd;
    // This face is not required to exist; any fallback family is accepted as long as its name is
    // not empty.
    fd.face = u"宋体";
    fd.height = 20;
    fd.weight = 700;
    auto f = create_font(fd);
    ASSERT_TRUE(f);
    EXPECT_NE(font_family(f), "");
    auto d = create_dib_section(desc565(200, 24));
    auto dc = device_context::for_screen()->create_compatible();
    dc->select_bitmap(d);
    dc->select_font(f);
    dc->set_bk_mode(bk_transparent);
    dc->set_text_color(0xFFFFFF);
    const std::u16string label = u"没有找到ROM";
    int fit = 0, w = 0, h = 0;
    ASSERT_TRUE(dc->text_extent(label.data(), static_cast<int>(label.size()), 175, &fit, &w, &h));
    // The label is seven UTF-16 units, four CJK and three Latin, and all fit in 175 pixels.
    EXPECT_EQ(fit, 7);
    EXPECT_GE(w, 4 * 16) << "four full-width CJK characters";
    ASSERT_TRUE(dc->text_out(0, 2, label.data(), static_cast<int>(label.size())));
    // Each CJK character got glyph ink, not an empty box: count per cell.
    for (int c = 0; c < 4; ++c) {
        int n = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = c * 20; x < c * 20 + 18 && x < 200; ++x) n += d->row16(y)[x] != 0;
        EXPECT_GT(n, 20) << "character " << c;
    }
    inject_fault(fault::create_font);
    EXPECT_FALSE(create_font(fd));
    // After the one-shot fault, a height of 0 alone makes creation fail.
    fd.height = 0;
    EXPECT_FALSE(create_font(fd));
}

TEST_F(PlatGdi, TextIsTransparentOrOpaqueAndClipped) {
    font_desc fd;
    fd.face = u"WenQuanYi Zen Hei Mono";
    fd.height = 16;
    auto f = create_font(fd);
    ASSERT_TRUE(f);
    auto d = create_dib_section(desc565(64, 20));
    // The 64-pixel rows are 128 bytes with no padding, so size_bytes / 2 units is exactly every
    // pixel.
    std::fill_n(d->row16(0), d->size_bytes() / 2, static_cast<uint16_t>(0x001F));
    auto dc = device_context::for_screen()->create_compatible();
    // A memory DC with no bitmap accepts text and draws it nowhere.
    EXPECT_TRUE(dc->text_out(0, 0, u"x", 1)) << "no bitmap: drawn nowhere";
    // The false result does not stop the selection: the text below lands in d.
    EXPECT_FALSE(dc->select_bitmap(d));
    dc->select_font(f);
    dc->set_bk_mode(bk_transparent);
    dc->set_text_color(0xFF0000);
    ASSERT_TRUE(dc->text_out(2, 2, u"Hi", 2));
    int inked = ink(*d, 0x001F);
    EXPECT_GT(inked, 10);
    int red = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 64; ++x) red += d->row16(y)[x] == 0xF800;
    EXPECT_GT(red, 0) << "solid glyph cores take the text colour exactly";
    // Opaque mode fills the text cell with the background colour.
    std::fill_n(d->row16(0), d->size_bytes() / 2, static_cast<uint16_t>(0x001F));
    dc->set_bk_mode(bk_opaque);
    dc->set_bk_color(0x000000);
    int adv = 0, h = 0;
    // adv gets the space's width; fit may be null.
    dc->text_extent(u" ", 1, 100, nullptr, &adv, &h);
    ASSERT_TRUE(dc->text_out(10, 1, u" ", 1));
    // The opaque cell spans x from 10 to 10 + adv - 1 and rows 1 to 16, the 16-pixel font; row 17
    // and column 9 keep the blue fill.
    EXPECT_EQ(d->row16(1)[10], 0x0000);
    EXPECT_EQ(d->row16(16)[10 + adv - 1], 0x0000);
    EXPECT_EQ(d->row16(17)[10], 0x001F);
    EXPECT_EQ(d->row16(1)[9], 0x001F);
    // Far outside the bitmap: nothing drawn, nothing broken.
    EXPECT_TRUE(dc->text_out(-1000, -1000, u"Hi", 2));
    // Text running past the right and bottom edges is clipped and still succeeds.
    EXPECT_TRUE(dc->text_out(60, 15, u"WWWW", 4));
    // Saved state comes back.
    int level = dc->save_state();
    dc->set_text_color(0x00FF00);
    dc->set_bk_mode(bk_transparent);
    EXPECT_TRUE(dc->restore_state(level));
    EXPECT_EQ(dc->text_color(), 0xFF0000u);
    EXPECT_EQ(dc->get_bk_mode(), bk_opaque);
    EXPECT_FALSE(dc->restore_state(-1));
}

TEST_F(PlatGdi, BlitToTheWindowPresentsOncePerDcAndClips) {
    window_handle w = make_window();
    ASSERT_NE(w, 0u);
    auto back = create_dib_section(desc565(720, 480));
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 720; ++x) back->row16(y)[x] = static_cast<uint16_t>(x ^ (y << 5));
    int before = hb->present_count();
    {
        auto wdc = device_context::for_window(w);
        ASSERT_TRUE(wdc);
        auto mem = wdc->create_compatible();
        mem->select_bitmap(back);
        EXPECT_FALSE(wdc->select_bitmap(back)) << "a window DC keeps its target";
        ASSERT_TRUE(bit_blt(*wdc, 0, 0, 720, 480, *mem, 0, 0));
        // The DC presents only when it is destroyed, at the end of this block.
        EXPECT_EQ(hb->present_count(), before) << "presented when the DC is released";
    }
    EXPECT_EQ(hb->present_count(), before + 1);
    EXPECT_EQ(hb->present_pixel16(0, 0), 0);
    EXPECT_EQ(hb->present_pixel16(719, 479), static_cast<uint16_t>(719 ^ (479 << 5)));
    {
        // Partly outside on every side: only the overlap is copied.
        auto wdc = device_context::for_window(w);
        auto mem = wdc->create_compatible();
        auto small = create_dib_section(desc565(4, 4));
        std::fill_n(small->row16(0), small->size_bytes() / 2, static_cast<uint16_t>(0xABCD));
        mem->select_bitmap(small);
        // The first copy lands only 2x2 at the bottom-right corner. The second lands 2x2 at (0,0)
        // from source (2,2). With source offset -2, the third puts only source (0,0) to (1,1) at
        // window (102,102) to (103,103), so (101,101) keeps its pattern.
        ASSERT_TRUE(bit_blt(*wdc, 718, 478, 10, 10, *mem, 0, 0));
        ASSERT_TRUE(bit_blt(*wdc, -2, -2, 4, 4, *mem, 0, 0));
        ASSERT_TRUE(bit_blt(*wdc, 100, 100, 4, 4, *mem, -2, -2));
    }
    EXPECT_EQ(hb->present_pixel16(719, 479), 0xABCD);
    EXPECT_EQ(hb->present_pixel16(717, 479), static_cast<uint16_t>(717 ^ (479 << 5)));
    EXPECT_EQ(hb->present_pixel16(1, 1), 0xABCD);
    EXPECT_EQ(hb->present_pixel16(2, 2), static_cast<uint16_t>(2 ^ (2 << 5)));
    EXPECT_EQ(hb->present_pixel16(101, 101), static_cast<uint16_t>(101 ^ (101 << 5)));
    EXPECT_EQ(hb->present_pixel16(102, 102), 0xABCD);
    // A handle that names no window gives no DC.
    EXPECT_FALSE(device_context::for_window(12345));
}

// A window DC presents the part drawn into it, no more: what else changed in
// the surface stays off the display until a present covers it.
TEST_F(PlatGdi, AWindowDcPresentsOnlyThePartDrawn) {
    window_handle w = make_window();
    ASSERT_NE(w, 0u);
    auto src = create_dib_section(desc565(50, 40));
    std::fill_n(src->row16(0), src->size_bytes() / 2, static_cast<uint16_t>(0x1357));
    font_desc fd;
    fd.face = u"WenQuanYi Zen Hei Mono";
    fd.height = 20;
    auto font = create_font(fd);
    ASSERT_TRUE(font);
    struct draw_case {
        const char* what;
        std::function<void(device_context&)> draw;
        irect area;  // empty: nothing presented
    };
    // Areas are {left, top, right, bottom} with right and bottom exclusive, clipped to the 720x480
    // window; two fills give the box around both.
    const std::vector<draw_case> cases = {
        {"a fill", [](device_context& dc) { dc.fill_rect({10, 20, 30, 25}, 0xFF0000); }, {10, 20, 30, 25}},
        {"a fill reaching outside", [](device_context& dc) { dc.fill_rect({700, 470, 800, 500}, 0x00FF00); },
         {700, 470, 720, 480}},
        {"two fills", [](device_context& dc) {
             dc.fill_rect({5, 5, 6, 6}, 0x0000FF);
             dc.fill_rect({100, 200, 110, 210}, 0x0000FF);
         }, {5, 5, 110, 210}},
        {"a fill wholly outside", [](device_context& dc) { dc.fill_rect({-50, -50, -1, -1}, 0xFFFFFF); }, {}},
        {"a copy cut by the window's edge", [&](device_context& dc) {
             auto mem = dc.create_compatible();
             mem->select_bitmap(src);
             // Placed at y = -10 and 50 wide, the copy keeps rows 0 to 30 and columns 690 to 720.
             bit_blt(dc, 690, -10, 50, 40, *mem, 0, 0);
         }, {690, 0, 720, 30}},
        {"nothing", [](device_context&) {}, {}},
    };
    for (const draw_case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = hb->present_count();
        {
            auto dc = device_context::for_window(w);
            ASSERT_TRUE(dc);
            c.draw(*dc);
            EXPECT_EQ(dc->drawn_area(), c.area);
        }
        // Each DC with a non-empty drawn area presents once when released; an empty one presents
        // nothing.
        EXPECT_EQ(hb->present_count() - before, c.area.empty() ? 0 : 1);
        if (!c.area.empty()) {
            EXPECT_EQ(hb->last_present_area(), c.area);
        }
    }

    // Text: the area holds every pixel the glyphs changed.
    const dib_section before = *window_surface(w);
    {
        auto dc = device_context::for_window(w);
        dc->select_font(font);
        dc->set_bk_mode(bk_transparent);
        dc->set_text_color(0xFFFFFF);
        ASSERT_TRUE(dc->text_out(300, 300, u"Hig", 3));
    }
    // changed_area compares the surface copied before the text with the surface after it.
    const irect inked = changed_area(before, *window_surface(w));
    ASSERT_FALSE(inked.empty());
    const irect shown = hb->last_present_area();
    EXPECT_TRUE(shown.left <= inked.left && shown.top <= inked.top && shown.right >= inked.right &&
                shown.bottom >= inked.bottom);
    EXPECT_LE(shown.height(), 20) << "no more than the text's cell";

    // A change made behind the DCs' back is not on the display until a
    // present covers it.
    window_surface(w)->row16(400)[400] = 0x4321;
    {
        auto dc = device_context::for_window(w);
        dc->fill_rect({0, 0, 1, 1}, 0);
    }
    // The 1x1 fill at the origin presents only its own box, so the hidden change stays off the
    // display.
    EXPECT_NE(hb->present_pixel16(400, 400), 0x4321);
    {
        auto dc = device_context::for_window(w);
        dc->fill_rect({399, 399, 400, 400}, 0);
        dc->fill_rect({401, 401, 402, 402}, 0);
    }
    EXPECT_EQ(hb->present_pixel16(400, 400), 0x4321) << "inside the box around the two fills";
}

TEST_F(PlatGdi, ChangedAreaIsTheBoxAroundEveryDifference) {
    struct diff_case {
        const char* what;
        std::vector<std::pair<int, int>> changed;  // pixels of b that differ from a
        irect area;
    };
    const std::vector<diff_case> cases = {
        {"equal", {}, {}},
        {"one pixel", {{7, 3}}, {7, 3, 8, 4}},
        {"the corners", {{0, 0}, {16, 9}}, {0, 0, 17, 10}},
        {"two in a row", {{2, 5}, {11, 5}}, {2, 5, 12, 6}},
        {"the last column", {{16, 0}, {16, 9}}, {16, 0, 17, 10}},
    };
    for (const diff_case& c : cases) {
        SCOPED_TRACE(c.what);
        // An odd width: rows carry padding, which never counts.
        auto a = create_dib_section(desc565(17, 10));
        auto b = create_dib_section(desc565(17, 10));
        ASSERT_TRUE(a && b);
        // 17 pixels take 34 bytes, padded to 36, so index 17 is the row's one spare unit.
        a->row16(4)[17] = 0x1111;  // the padding of row 4
        for (auto [x, y] : c.changed) b->row16(y)[x] = 0xFFFF;
        // A single changed pixel (7, 3) gives {7, 3, 8, 4}: right and bottom are one past the last
        // difference.
        EXPECT_EQ(changed_area(*a, *b), c.area);
    }
    dib_desc wide;
    wide.width = 17;
    wide.height = -10;
    wide.bits_per_pixel = 32;
    auto a32 = create_dib_section(wide), b32 = create_dib_section(wide);
    b32->row32(6)[9] = 0x00010000;  // one byte of one pixel
    EXPECT_EQ(changed_area(*a32, *b32), (irect{9, 6, 10, 7}));
    // Another size or depth: everything of the second.
    EXPECT_EQ(changed_area(*create_dib_section(desc565(16, 10)), *create_dib_section(desc565(17, 10))),
              (irect{0, 0, 17, 10}));
    EXPECT_EQ(changed_area(*a32, *create_dib_section(desc565(17, 10))), (irect{0, 0, 17, 10}));
}

TEST_F(PlatGdi, CanvasOverADibDrawsIntoItsPixels) {
    // The back buffer pattern: a bitmap over the DIB's own pixels and stride.
    auto d = create_dib_section(desc565(3, 2));
    bitmap bm;
    // Giving the DIB's stride makes row 1 start at byte 8, not at 3 pixels of 6 bytes.
    bm.setConfig(bitmap::kRGB_565_Config, d->width(), d->height(), d->stride());
    bm.setPixels(d->pixels());
    bitmap src;
    src.setConfig(bitmap::kRGB_565_Config, 3, 2);
    ASSERT_TRUE(src.allocPixels());
    // The opaque red ARGB colour is stored as 565 red, 0xF800.
    src.eraseColor(0xFFFF0000);
    EXPECT_EQ(*src.getAddr16(2, 1), 0xF800);
    canvas(bm).drawBitmap(src, 0, 0);
    EXPECT_EQ(d->row16(1)[2], 0xF800);
    // Index 3 of row 1 falls in that row's padding, bytes 14 and 15.
    EXPECT_EQ(d->row16(1)[3], 0) << "row padding untouched";
}

}  // namespace
