// The screen manager: frame buffer, RGB565 palette, the rows it hands over.
#include <memory>

#include "bridge_fixture.h"
#include "core/nes.h"
#include "frontend/screen_mgr.h"

using namespace fe_test;

namespace {

// Each test gets a core with no skin overlay and a screen manager on it. The manager has a
// 64-entry palette and a frame whose rows each hold their row number modulo 64, so a back-buffer
// pixel shows which source line it came from.
class ScreenMgrTest : public FrontendEnv {
protected:
    void SetUp() override {
        FrontendEnv::SetUp();
        core = std::make_unique<QXgameCore>(win, plat::to_utf16(appFolder));
        core->m_skinAb.reset();  // nothing drawn over the picture
        mgr = std::make_unique<wince_ppc_NES_screen_mgr>(core.get());
        // Index i is colour (4i, 255 - 4i, 2i): 64 distinct RGB565 values.
        uint8_t rgb[64 * 3];
        for (int i = 0; i < 64; ++i) {
            rgb[3 * i] = static_cast<uint8_t>(4 * i);
            rgb[3 * i + 1] = static_cast<uint8_t>(255 - 4 * i);
            rgb[3 * i + 2] = static_cast<uint8_t>(2 * i);
        }
        ASSERT_TRUE(mgr->set_palette(0, 64, rgb));
        // Each line holds its own number (mod 64) in the visible columns.
        frame_buffer_desc d{};
        ASSERT_TRUE(mgr->lock(d));
        // Fills all 272 columns with the row's index, margins included; the margin test overwrites
        // this for its own check.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 272; ++x) d.pixels[y * d.pitch + x] = static_cast<uint8_t>(y & 63);
    }
    // Reads one RGB565 pixel of the 720x480 back buffer that blit draws into.
    uint16_t backPixel(int x, int y) { return *core->m_backBuffer.getAddr16(x, y); }

    std::unique_ptr<QXgameCore> core;
    std::unique_ptr<wince_ppc_NES_screen_mgr> mgr;
};

}  // namespace

// The pitch equals the width, so pixel (x, y) sits at y*272+x, which is how the other tests index
// the frame.
TEST_F(ScreenMgrTest, LockDescribesThe272By240Buffer) {
    frame_buffer_desc d{};
    EXPECT_TRUE(mgr->lock(d));
    EXPECT_EQ(d.pixels, mgr->frameBuffer());
    EXPECT_EQ(d.width, 272u);
    EXPECT_EQ(d.height, 240u);
    EXPECT_EQ(d.pitch, 272u);
    EXPECT_TRUE(mgr->unlock());
    EXPECT_EQ(mgr->get_width(), 272);
    EXPECT_EQ(mgr->get_height(), 240);
}

// Red and blue keep their top 5 bits and green its top 6. For example, (0x12, 0x34, 0x56) gives
// (2<<11)|(13<<5)|10 = 0x11AA.
TEST_F(ScreenMgrTest, ThePaletteIsRgb565AndOutOfRangeEntriesAreRefused) {
    const uint8_t rgb[] = {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x12, 0x34, 0x56};
    ASSERT_TRUE(mgr->set_palette(10, 4, rgb));
    EXPECT_EQ(mgr->palette()[10], 0xF800);
    EXPECT_EQ(mgr->palette()[11], 0x07E0);
    EXPECT_EQ(mgr->palette()[12], 0x001F);
    EXPECT_EQ(mgr->palette()[13], ((0x12 >> 3) << 11) | ((0x34 >> 2) << 5) | (0x56 >> 3));
    const uint16_t last = mgr->palette()[63];
    // A range running past index 63, a negative start and a null colour array are all refused.
    // Entry 63 staying unchanged shows that a refused call writes nothing, not even the in-range
    // part of 62..65.
    EXPECT_FALSE(mgr->set_palette(62, 4, rgb));
    EXPECT_FALSE(mgr->set_palette(-1, 2, rgb));
    EXPECT_FALSE(mgr->set_palette(0, 2, nullptr));
    EXPECT_EQ(mgr->palette()[63], last);
}

// With no machine attached, update_palette must leave the palette alone. Once an emulator has
// loaded a ROM, its manager holds the machine's entry 0x21 converted to RGB565.
TEST_F(ScreenMgrTest, UpdatePaletteNeedsTheMachine) {
    const uint16_t before = mgr->palette()[5];
    mgr->update_palette();
    EXPECT_EQ(mgr->palette()[5], before) << "no machine yet: nothing changes";

    QXemuImpl emu(core.get(), win, writeRom("Game.nes", cartridge()).c_str());
    auto* real = static_cast<wince_ppc_NES_screen_mgr*>(emu.screenMgr());
    const uint8_t* c = emu.machine()->palette[0x21];
    EXPECT_EQ(real->palette()[0x21], ((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
}

// With all scanlines shown, source line n becomes back-buffer rows 2n and 2n+1 across columns 208
// to 719, which is 512 columns for the 256 visible source pixels.
TEST_F(ScreenMgrTest, AllScanlinesShowLines0To239) {
    g_settings.ShowAllScanlines = 1;
    mgr->blit();
    for (int line : {0, 1, 8, 120, 231, 239}) {
        uint16_t want = mgr->palette()[line & 63];
        EXPECT_EQ(backPixel(208, 2 * line), want) << line;
        EXPECT_EQ(backPixel(719, 2 * line + 1), want) << line;
    }
}

TEST_F(ScreenMgrTest, WithoutAllScanlinesLines8To231FillTheTopAndTheRestIsLeftAlone) {
    g_settings.ShowAllScanlines = 0;
    // A mark below the 448 rows the cropped frame covers.
    for (int y = 448; y < 480; ++y)
        for (int x = 208; x < 720; ++x) *core->m_backBuffer.getAddr16(x, y) = 0x1234;
    mgr->blit();
    for (int j : {0, 100, 223}) {
        uint16_t want = mgr->palette()[(j + 8) & 63];
        EXPECT_EQ(backPixel(300, 2 * j), want) << j;
        EXPECT_EQ(backPixel(301, 2 * j + 1), want) << j;
    }
    int untouched = 0;
    for (int y = 448; y < 480; ++y)
        for (int x = 208; x < 720; ++x) untouched += backPixel(x, y) == 0x1234;
    EXPECT_EQ(untouched, 32 * 512);
}

TEST_F(ScreenMgrTest, TheMarginColumnsNeverReachTheScreen) {
    frame_buffer_desc d{};
    mgr->lock(d);
    const uint8_t rgb[] = {0xFF, 0xFF, 0xFF};
    mgr->set_palette(63, 1, rgb);
    for (int y = 0; y < 240; ++y) {
        // The 8 columns on each side are white and the 256 between them use entry 1, so any white
        // pixel in the picture area would mean a margin column was drawn.
        for (int x = 0; x < 8; ++x) d.pixels[y * 272 + x] = 63;
        for (int x = 264; x < 272; ++x) d.pixels[y * 272 + x] = 63;
        for (int x = 8; x < 264; ++x) d.pixels[y * 272 + x] = 1;
    }
    mgr->blit();
    int white = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 208; x < 720; ++x) white += backPixel(x, y) == 0xFFFF;
    EXPECT_EQ(white, 0);
    // The picture's first and last pixels both show entry 1, so the visible columns stretch across
    // the whole span from 208 to 719.
    EXPECT_EQ(backPixel(208, 0), mgr->palette()[1]);
    EXPECT_EQ(backPixel(719, 479), mgr->palette()[1]);
}
