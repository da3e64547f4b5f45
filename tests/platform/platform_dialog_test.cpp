// Dialogs as the program's window shows them: where the frame goes, what the
// caption, button and items look like, and the icon resources behind them
// (also the window's own icon).
#include <gtest/gtest.h>

#include "platform/dialog_frame.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "platform_test_util.h"

namespace {

using namespace plat;

constexpr uint32_t kRed = 0xFF2040;

// 20 x 20: the left half opaque red, the right half clear.
std::vector<uint8_t> half_red_icon() {
    plat_test::png_spec s;
    s.width = s.height = 20;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool on = x < 10;
            s.pixels.insert(s.pixels.end(), {uint8_t(kRed >> 16), uint8_t(kRed >> 8), uint8_t(kRed), uint8_t(on ? 255 : 0)});
        }
    return plat_test::encode_png(s);
}

uint32_t rgb_at(dib_section& d, int x, int y) { return d.row32(y)[x] & 0xFFFFFF; }

int count_in(dib_section& d, const irect& r, bool (*pick)(uint32_t)) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += pick(rgb_at(d, x, y));
    return n;
}

bool light(uint32_t c) { return ((c >> 16) & 0xFF) > 0xE0 && ((c >> 8) & 0xFF) > 0xE0 && (c & 0xFF) > 0xE0; }
bool dark(uint32_t c) { return ((c >> 16) & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60; }

class PlatDialog : public ::testing::Test {
protected:
    void SetUp() override { hb = &use_headless(); }
    headless_backend* hb = nullptr;
};

TEST_F(PlatDialog, TheCaptionGoesAboveTheClientAreaAndTheFrameStaysInTheWindow) {
    const dialog_frame f = place_dialog(235, 185, 250, 110, 720, 480);
    EXPECT_EQ(f.client, (irect{235, 185, 485, 295}));
    EXPECT_EQ(f.frame, (irect{235, 185 - kDialogCaptionPixels, 485, 295}));
    EXPECT_TRUE(f.frame.contains(f.button.left, f.button.top));
    EXPECT_LT(f.button.bottom, f.client.top) << "the button sits in the caption";
    EXPECT_GT(f.button.left, f.frame.left + f.frame.width() / 2) << "at its right";

    // Too high, too far right: moved inside, the caption still above.
    const dialog_frame g = place_dialog(600, 5, 250, 110, 720, 480);
    EXPECT_EQ(g.frame, (irect{470, 0, 720, 110 + kDialogCaptionPixels}));
    EXPECT_EQ(g.client.top, kDialogCaptionPixels);
}

TEST_F(PlatDialog, TheAboutBoxShowsCaptionButtonTextAndIconWhereTheTemplateSays) {
    const std::vector<uint8_t> png = half_red_icon();
    add_icon_resource(101, png.data(), png.size());
    const dialog_template* t = find_dialog(103);
    ASSERT_NE(t, nullptr);
    const int u = kDialogUnitPixels;
    const dialog_frame f = place_dialog(100, 100, t->width * u, t->height * u, 720, 480);
    dib_handle d = create_dib_section({f.frame.width(), -f.frame.height(), 32});
    ASSERT_TRUE(d);
    paint_dialog(d, *t, f, false);

    const int cap = kDialogCaptionPixels;
    // The caption bar is the accent blue, its title written in white at the left.
    const uint32_t bar = rgb_at(*d, 4, 3);
    EXPECT_GT(bar & 0xFF, (bar >> 16) & 0xFF);
    const int button_left = f.button.left - f.frame.left;
    EXPECT_GT(count_in(*d, {8, 2, button_left - 4, cap - 2}, light), 40) << "the caption's words";
    // The button: a light face with its dark label.
    const irect button{button_left, f.button.top - f.frame.top, f.button.right - f.frame.left,
                       f.button.bottom - f.frame.top};
    EXPECT_TRUE(light(rgb_at(*d, button.left + 2, button.top + 2)));
    EXPECT_GT(count_in(*d, button, dark), 15);

    // The icon item at (11, 17) du, 20 x 20 du: the opaque half shows the icon,
    // the clear half the client colour.
    const int ix = 11 * u, iy = cap + 17 * u;
    EXPECT_EQ(rgb_at(*d, ix + 4, iy + 20), kRed);
    EXPECT_EQ(rgb_at(*d, ix + 19 * u - 4, iy + 20), rgb_at(*d, 4, cap + 4));
    // The first static text at (38, 10) du.
    EXPECT_GT(count_in(*d, {38 * u, cap + 10 * u, 108 * u, cap + 18 * u}, dark), 40) << "lumivex 1.0 版";
    // Nothing drawn where the template has nothing.
    EXPECT_EQ(count_in(*d, {38 * u, cap + 40 * u, 120 * u, cap + 54 * u}, dark), 0);

    // Without the icon resource the place stays empty.
    reset_resources();
    paint_dialog(d, *find_dialog(103), f, false);
    EXPECT_EQ(rgb_at(*d, ix + 4, iy + 20), rgb_at(*d, 4, cap + 4));
}

TEST_F(PlatDialog, ComposedOverTheWindowsPicture) {
    dib_handle surface = create_dib_section({720, -480, 16, true, kMaskRed565, kMaskGreen565, kMaskBlue565});
    ASSERT_TRUE(surface);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 720; ++x) surface->row16(y)[x] = 0x07E0;  // green
    const dialog_template* t = find_dialog(103);
    const dialog_frame f = place_dialog(235, 185, 250, 110, 720, 480);
    dib_handle out = compose_dialog(*surface, *t, f, false);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->row16(10)[10], 0x07E0) << "the picture around the box";
    EXPECT_NE(out->row16(f.client.top + 4)[f.client.left + 4], 0x07E0) << "the box over it";
    EXPECT_EQ(surface->row16(f.client.top + 4)[f.client.left + 4], 0x07E0) << "the window's own picture is kept";
}

TEST_F(PlatDialog, IconResourcesDecodeOrReportMissing) {
    bitmap bm;
    EXPECT_FALSE(load_icon(101, bm));
    const uint8_t junk[] = {1, 2, 3, 4};
    add_icon_resource(7, junk, sizeof junk);
    EXPECT_FALSE(load_icon(7, bm));
    EXPECT_TRUE(bm.empty());
    const std::vector<uint8_t> png = half_red_icon();
    add_icon_resource(101, png.data(), png.size());
    ASSERT_TRUE(load_icon(101, bm));
    EXPECT_EQ(bm.getConfig(), bitmap::kARGB_8888_Config);
    EXPECT_EQ(bm.width(), 20);
}

TEST_F(PlatDialog, TheWindowTakesItsClassIcon) {
    const std::vector<uint8_t> png = half_red_icon();
    add_icon_resource(101, png.data(), png.size());
    window_class wc;
    wc.name = u"LUMIVEX";
    wc.proc = default_window_proc;
    wc.icon_id = 101;
    ASSERT_TRUE(register_window_class(wc));
    ASSERT_NE(create_window(u"LUMIVEX", u"lumivex", true), 0u);
    ASSERT_TRUE(hb->window_icon().drawable());
    EXPECT_EQ(hb->window_icon().width(), 20);
    EXPECT_EQ(*hb->window_icon().getAddr32(2, 2) & 0xFFFFFF, kRed);
}

}  // namespace
