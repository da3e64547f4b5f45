// The GDI text canvas: text lands in the back buffer beside the bitmaps, at
// the truncated position, opaque, in the paint's size and weight, with no
// background; the menu font and the measurement of labels.
#include <memory>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "frontend/gdi_canvas.h"

using namespace fe_test;

namespace {

// Each buffer starts filled with this value, so changed() and inkRows() treat any pixel that
// differs from it as written by a draw.
constexpr uint16_t kBackground = 0x18E3;  // dark grey

// Each test gets a device context for the fixture's window; every canvas and every memory DC in
// these tests is made from it.
class GdiCanvasTest : public FrontendEnv {
protected:
    void SetUp() override {
        FrontendEnv::SetUp();
        windowDc = plat::device_context::for_window(win);
        ASSERT_TRUE(windowDc);
    }
    void TearDown() override {
        // The context is released before the base fixture tears down, the reverse of the order
        // SetUp acquired them in.
        windowDc.reset();
        FrontendEnv::TearDown();
    }

    // A fresh 16-bit back buffer of w x h filled with kBackground.
    struct buffer {
        plat::dib_handle dib;
        plat::bitmap bm;
    };
    static buffer makeBuffer(int w = 120, int h = 48) {
        plat::dib_desc d;
        d.width = w;
        d.height = -h;
        d.bitfields = true;
        d.red_mask = plat::kMaskRed565;
        d.green_mask = plat::kMaskGreen565;
        d.blue_mask = plat::kMaskBlue565;
        buffer b;
        b.dib = plat::create_dib_section(d);
        // On failure the buffer comes back with a null dib and an unconfigured bitmap, so callers
        // check b.dib before touching pixels.
        if (!b.dib) return b;
        // The bitmap wraps the section's own memory at the section's stride, so whatever the
        // canvas or a DC draws into the dib can be read through bm.
        b.bm.setConfig(plat::bitmap::kRGB_565_Config, w, h, b.dib->stride());
        b.bm.setPixels(b.dib->pixels());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) *b.bm.getAddr16(x, y) = kBackground;
        return b;
    }
    // Flattens the buffer row by row, so pixel (x, y) sits at index y * width + x; in the default
    // 120-wide buffer, (101, 41) is px[41 * 120 + 101].
    static std::vector<uint16_t> pixels(const buffer& b) {
        std::vector<uint16_t> out;
        for (int y = 0; y < b.bm.height(); ++y)
            for (int x = 0; x < b.bm.width(); ++x) out.push_back(*b.bm.getAddr16(x, y));
        return out;
    }
    // Draws text through a canvas made as the game core makes it.
    std::vector<uint16_t> draw(const std::u16string& text, float x, float y, uint32_t colour, float size = 20,
                               bool bold = false) {
        // Every call draws into a fresh buffer, so two draws of the same text can be compared
        // pixel for pixel.
        buffer b = makeBuffer();
        EXPECT_TRUE(b.dib);
        // An empty result on failure keeps the caller from reading a buffer that was never made.
        if (!b.dib) return {};
        QXgdiCanvas c(*windowDc, b.bm, b.dib);
        plat::paint p;
        p.setTextEncoding(plat::paint::kUTF16_TextEncoding);
        p.setColor(colour);
        p.setTextSize(size);
        p.setFakeBoldText(bold);
        // The length is given in bytes, two per UTF-16 unit, to match the encoding set on the
        // paint.
        c.drawText(text.data(), text.size() * 2, x, y, p);
        return pixels(b);
    }
    // Counts every pixel a draw touched, including partly covered edge pixels.
    static int changed(const std::vector<uint16_t>& px) {
        int n = 0;
        for (uint16_t v : px) n += v != kBackground;
        return n;
    }
    // The same text straight through a memory DC in the menu face.
    std::vector<uint16_t> drawDirect(const std::u16string& text, int x, int y, uint32_t rgb, int height, int weight) {
        buffer b = makeBuffer();
        auto dc = windowDc->create_compatible();
        dc->select_bitmap(b.dib);
        dc->set_bk_mode(plat::bk_transparent);
        plat::font_desc d;
        d.face = u"宋体";
        d.height = height;
        d.weight = weight;
        dc->select_font(plat::create_font(d));
        dc->set_text_color(rgb);
        // Unlike drawText, text_out takes a count of characters, not bytes.
        dc->text_out(x, y, text.data(), static_cast<int>(text.size()));
        return pixels(b);
    }
    // Rows that hold ink.
    static int inkRows(const std::vector<uint16_t>& px, int width = 120) {
        int rows = 0;
        // The loop stops when a row would start past the end of the vector, so an empty vector
        // gives 0.
        for (size_t y = 0; y * width < px.size(); ++y) {
            bool any = false;
            for (int x = 0; x < width; ++x) any |= px[y * width + x] != kBackground;
            rows += any;
        }
        return rows;
    }

    std::unique_ptr<plat::device_context> windowDc;
};

}  // namespace

TEST_F(GdiCanvasTest, TextAndBitmapsLandInTheSameBackBuffer) {
    buffer b = makeBuffer();
    ASSERT_TRUE(b.dib);
    {
        QXgdiCanvas c(*windowDc, b.bm, b.dib);
        EXPECT_EQ(c.memoryDc().selected_bitmap(), b.dib);
        EXPECT_EQ(c.memoryDc().get_bk_mode(), plat::bk_transparent);
        plat::bitmap square;
        square.setConfig(plat::bitmap::kRGB_565_Config, 4, 4);
        ASSERT_TRUE(square.allocPixels());
        // The 4x4 square drawn at (100, 40) covers x 100..103 and y 40..43, so it includes (101,
        // 41), the pixel checked below.
        square.eraseColor(0xFF00FF00);
        c.drawBitmap(square, 100, 40);
        plat::paint p;
        p.setTextSize(20);
        const std::u16string t = u"Hi";
        c.drawText(t.data(), t.size() * 2, 2, 2, p);
    }
    const auto px = pixels(b);
    EXPECT_EQ(px[41 * 120 + 101], plat::pack_rgb565(0, 255, 0));
    // The square accounts for 16 changed pixels; more than 20 further changes must come from "Hi"
    // drawn at (2, 2).
    EXPECT_GT(changed(px), 16 + 20) << "the text is in the buffer too";
}

TEST_F(GdiCanvasTest, PositionsAreTruncatedAndTheTopLeftIsTheTextCorner) {
    const auto whole = draw(u"Hg", 10, 5, 0xFF000000);
    EXPECT_GT(changed(whole), 20);
    // 10.9 and 5.7 truncate to 10 and 5, giving the same pixels. Rounding would give x 11, which
    // the next check shows draws differently.
    EXPECT_EQ(draw(u"Hg", 10.9f, 5.7f, 0xFF000000), whole);
    EXPECT_NE(draw(u"Hg", 11, 5, 0xFF000000), whole);
    // Nothing above the top or left of the given corner.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 120; ++x)
            if (y < 5 || x < 10) {
                // The given point is the top-left of the text cell, not a baseline, so no ink may
                // appear above y 5 or left of x 10.
                EXPECT_EQ(whole[y * 120 + x], kBackground) << x << "," << y;
            }
}

TEST_F(GdiCanvasTest, ATranslucentPaintDrawsOpaqueAndNoBackgroundIsFilled) {
    const auto opaque = draw(u"Mm", 4, 4, 0xFFFF0000);
    // An alpha of 0x40 is ignored, giving exactly the pixels drawn with alpha 0xFF.
    EXPECT_EQ(draw(u"Mm", 4, 4, 0x40FF0000), opaque);
    int pureRed = 0;
    // In RGB 565, 0xF800 is full red with no green or blue.
    for (uint16_t v : opaque) pureRed += v == 0xF800;
    EXPECT_GT(pureRed, 10) << "fully covered pixels take the paint's colour";
    // A space draws nothing at all: the cell is never filled.
    EXPECT_EQ(changed(draw(u"   ", 4, 4, 0xFFFF0000)), 0);
}

TEST_F(GdiCanvasTest, ThePaintChoosesSizeAndWeight) {
    const auto small = draw(u"H", 4, 2, 0xFFFFFFFF, 14);
    const auto large = draw(u"H", 4, 2, 0xFFFFFFFF, 36);
    // Going from size 14 to size 36 must add more than ten rows of ink.
    EXPECT_GT(inkRows(large), inkRows(small) + 10);
    // Fake bold asks for weight 700, plain text for 400, in the paint's size.
    for (bool bold : {false, true}) {
        SCOPED_TRACE(bold);
        // The colour is the same white without alpha. Equal buffers mean the canvas picked the
        // same face at height 22 and the matching weight.
        EXPECT_EQ(draw(u"Wll", 4, 2, 0xFFFFFFFF, 22, bold), drawDirect(u"Wll", 4, 2, 0xFFFFFF, 22, bold ? 700 : 400));
    }
    // A size no font can have draws nothing instead of something else.
    EXPECT_EQ(changed(draw(u"H", 4, 2, 0xFFFFFFFF, 0)), 0);
    // 1e30 is beyond any font height; like 0, it must leave the buffer untouched.
    EXPECT_EQ(changed(draw(u"H", 4, 2, 0xFFFFFFFF, 1e30f)), 0);
}

TEST_F(GdiCanvasTest, DrawingLeavesTheDeviceContextAsItWas) {
    buffer b = makeBuffer();
    ASSERT_TRUE(b.dib);
    QXgdiCanvas c(*windowDc, b.bm, b.dib);
    // A text colour is set on the canvas's own DC first, to check that drawText puts it back
    // afterwards.
    c.memoryDc().set_text_color(0x123456);
    plat::paint p;
    p.setColor(0xFFABCDEF);
    const std::u16string t = u"x";
    c.drawText(t.data(), t.size() * 2, 0, 0, p);
    EXPECT_EQ(c.memoryDc().text_color(), 0x123456u);
    EXPECT_EQ(c.memoryDc().select_font(nullptr), nullptr) << "the label font is not left selected";
    // An odd byte length draws the whole units only; nothing for null text.
    c.drawText(t.data(), 1, 0, 0, p);
    c.drawText(nullptr, 8, 0, 0, p);
}

TEST_F(GdiCanvasTest, TheMenuFontFallsBackToAnInstalledCjkFace) {
    for (bool bold : {false, true}) {
        // Both weights of the menu font must resolve to a font backed by a file.
        plat::font_handle f = createTextFont(20, bold);
        ASSERT_TRUE(f);
        EXPECT_FALSE(plat::font_file(f).empty());
    }
    // The no-ROM label is Chinese: every character has a real glyph.
    const std::u16string label = u"没有找到ROM";
    const auto px = draw(label, 2, 2, 0xFF000000);
    const auto ascii = draw(u"ROM", 2, 2, 0xFF000000);
    // The four CJK glyphs must add more than 100 changed pixels over "ROM" alone.
    EXPECT_GT(changed(px), changed(ascii) + 100);
    int w = 0, h = 0;
    // The first four UTF-16 units are the four CJK characters. A limit of 1000 lets all of them
    // fit.
    ASSERT_TRUE(measureTextExtent(label.c_str(), 4, 1000, nullptr, &w, &h));
    EXPECT_GE(w, 4 * 14) << "four wide glyphs, not missing-glyph boxes of nothing";
}

TEST_F(GdiCanvasTest, MeasuringGivesTheFitCountAndTheSizeOfTheWholeText) {
    const std::u16string t = u"ABCDEFGH";
    int fit = -1, w = -1, h = -1;
    // A limit of 10000 fits all eight characters; the height is the line height of the label font.
    ASSERT_TRUE(measureTextExtent(t.c_str(), 8, 10000, &fit, &w, &h));
    EXPECT_EQ(fit, 8);
    EXPECT_GT(w, 8 * 8);
    EXPECT_EQ(h, 20);
    int w3 = 0;
    // Only the first three units are measured, giving the width of "ABC".
    ASSERT_TRUE(measureTextExtent(t.c_str(), 3, 10000, nullptr, &w3, nullptr));
    int fit3 = 0, wAll = 0;
    // With the limit set to exactly that width, the fit count stops at three, while the reported
    // width still covers all eight characters.
    ASSERT_TRUE(measureTextExtent(t.c_str(), 8, w3, &fit3, &wAll, nullptr));
    EXPECT_EQ(fit3, 3) << "exactly the width of three characters fits three";
    EXPECT_EQ(wAll, w) << "the width is the whole text's";
    // A zero limit fits no characters but still succeeds.
    ASSERT_TRUE(measureTextExtent(t.c_str(), 8, 0, &fit, nullptr, nullptr));
    EXPECT_EQ(fit, 0);

    // Failures report nothing.
    fit = w = h = 7;
    // Each output that was given is zeroed on failure, overwriting the 7s.
    EXPECT_FALSE(measureTextExtent(nullptr, 3, 100, &fit, &w, &h));
    EXPECT_EQ(fit, 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(measureTextExtent(t.c_str(), -1, 100, &fit, &w, &h));
    // Measuring needs a font to be created; if that fails, the call returns false and reports
    // width 0.
    plat::inject_fault(plat::fault::create_font);
    EXPECT_FALSE(measureTextExtent(t.c_str(), 3, 100, &fit, &w, &h));
    EXPECT_EQ(w, 0);
}
