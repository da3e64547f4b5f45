// The idle screen with the main menu open, as the window shows it on the
// headless backend, against the picture kept in docs/screens/.
//
// To redraw the pictures after a skin change:
//   LUMIVEX_SCREENSHOT_DIR=$PWD/docs/screens test_frontend --gtest_filter='Screenshot*'
#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "frontend/menu_list.h"
#include "platform/png_decode.h"

using namespace fe_test;

namespace {

// Picture file names, used both under docs/screens and under the directory named by the screenshot
// environment variable.
const char kIdleMenuPicture[] = "idle_menu.png";
const char kRomListPicture[] = "rom_list.png";

// The last presented 16-bit window surface.
struct screen_shot {
    int width = 0, height = 0;
    std::vector<uint16_t> px;
    // Row-major with width pixels per row. There is no bounds check, so callers keep x and y
    // inside width and height.
    uint16_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// Copies the last presented bytes into a tight width-by-height grid. Each pixel is read as two
// little-endian bytes, and any stride padding at the end of a row is skipped. If the stride is
// narrower than a row or there are too few bytes, it returns an empty shot with width 0, which the
// tests' width checks catch.
screen_shot lastPresent(const plat::headless_backend& hb, int width, int height) {
    screen_shot s;
    const auto& bytes = hb.last_present();
    const int stride = hb.last_present_stride();
    if (stride < width * 2 || bytes.size() < static_cast<size_t>(stride) * height) return s;
    s.width = width;
    s.height = height;
    s.px.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = bytes.data() + static_cast<size_t>(y) * stride + 2 * x;
            s.px[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(p[0] | (p[1] << 8));
        }
    return s;
}

// Writes an 8-bit RGB PNG to a temporary file next to path. It renames the temporary over path
// only when libpng, fclose and rename all succeed, so a failed write never leaves a partial
// picture under the real name; on any failure the temporary is removed.
bool writePng(const std::string& path, const screen_shot& s) {
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // volatile: it must survive libpng's longjmp on a write error.
    volatile bool ok = png && info;
    // setjmp returns nonzero only when libpng jumps back after an error in the writes below, which
    // clears ok and goes straight to cleanup.
    if (ok && setjmp(png_jmpbuf(png))) ok = false;
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, s.width, s.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(static_cast<size_t>(s.width) * 3);
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                const uint16_t v = s.at(x, y);
                row[3 * x] = static_cast<uint8_t>(plat::r565_to_8(v));
                row[3 * x + 1] = static_cast<uint8_t>(plat::g565_to_8(v));
                row[3 * x + 2] = static_cast<uint8_t>(plat::b565_to_8(v));
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    // Passing null for an object that was never created lets one call free whichever of the two
    // structs exists.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// The core is destroyed before the environment's teardown, because it was built on that
// environment's window and folder.
class ScreenshotTest : public FrontendEnv {
protected:
    void TearDown() override {
        core.reset();
        FrontendEnv::TearDown();
    }
    // A full tap with the left pen: down, then up at the same point.
    void tap(int x, int y) {
        core->onPenDown(x, y, plat::pen_left);
        core->onPenUp(x, y, plat::pen_left);
    }
    screen_shot shoot() {
        core->doFrame();  // idle: sleeps 20 ms and draws the idle screen
        return lastPresent(*hb, 720, 480);
    }
    // Writes the picture when asked to; true when it was written.
    static bool maybeWrite(const char* name, const screen_shot& s) {
        // An unset or empty variable means the test compares rather than writes.
        const char* dir = getenv("LUMIVEX_SCREENSHOT_DIR");
        if (!dir || !*dir) return false;
        EXPECT_TRUE(writePng(std::string(dir) + "/" + name, s)) << dir;
        return true;
    }

    std::unique_ptr<QXgameCore> core;
};

}  // namespace

TEST_F(ScreenshotTest, TheIdleScreenWithTheMainMenuOpenIsThePictureInDocs) {
    core = std::make_unique<QXgameCore>(win, plat::to_utf16(appFolder));
    ASSERT_TRUE(core->isRunning());
    tap(138, 31);  // the menu key
    ASSERT_TRUE(core->m_mainMenu.visible);
    ASSERT_FALSE(core->m_indicatorVisible) << "the finger is up: no touch indicator";
    const screen_shot s = shoot();
    // Width 720 shows that lastPresent found a full frame; width 0 would mean the present was too
    // small.
    ASSERT_EQ(s.width, 720);

    // What the window shows is the back buffer: idle picture, strip, pad, menu.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 720; ++x) ASSERT_EQ(s.at(x, y), *core->m_backBuffer.getAddr16(x, y)) << x << "," << y;
    // The five menu items lie side by side in the skin image, each 201x36 at x offset 201*i. In
    // the window they must appear one below another at x 3, y 56+36*i.
    for (int i = 0; i < 5; ++i)
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 201; ++x)
                ASSERT_EQ(s.at(3 + x, 56 + 36 * i + y), *core->m_skinMainMenu.getAddr16(201 * i + x, y))
                    << "item " << i << " at " << x << "," << y;

    // When a directory is given, the shot replaces the kept picture instead of being compared with
    // it.
    if (maybeWrite(kIdleMenuPicture, s)) return;
    const std::string path = std::string(LUMIVEX_SOURCE_DIR) + "/docs/screens/" + kIdleMenuPicture;
    std::vector<uint8_t> data;
    ASSERT_TRUE(plat::read_file(path, data, 16u << 20)) << path;
    plat::bitmap kept;
    // Decoded to RGB565 so each pixel compares directly with the shot.
    ASSERT_TRUE(plat::decode_png(data.data(), data.size(), kept, plat::bitmap::kRGB_565_Config));
    ASSERT_EQ(kept.width(), 720);
    ASSERT_EQ(kept.height(), 480);
    ASSERT_EQ(kept.getConfig(), plat::bitmap::kRGB_565_Config);
    int differ = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 720; ++x) differ += *kept.getAddr16(x, y) != s.at(x, y);
    EXPECT_EQ(differ, 0) << path << " is stale; redraw it as the comment at the top of this file says";
}

// The ROM list holds font-drawn labels, so it is only written on request,
// never compared.
TEST_F(ScreenshotTest, TheRomListWithTheDemoCartridge) {
    const char* dir = getenv("LUMIVEX_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "only drawn on request";
    const std::string demo = std::string(LUMIVEX_BINARY_DIR) + "/frontend/app/ROMs/lumivex-demo.nes";
    std::vector<uint8_t> rom;
    ASSERT_TRUE(plat::read_file(demo, rom, 1u << 20)) << demo;
    writeRom("lumivex-demo.nes", kit::bytes(rom.begin(), rom.end()));
    writeRom("Sky Patrol.nes", cartridge());
    writeRom("The Very Long Adventure of the Lost Cartridge.nes", cartridge());
    core = std::make_unique<QXgameCore>(win, plat::to_utf16(appFolder));
    tap(138, 31);
    // The first menu item, 18 pixels into its 36-pixel row, opens the ROM list.
    tap(100, 56 + 18);  // open game
    ASSERT_TRUE(core->m_romList.visible);
    core->onPenDown(100, 56 + 2 * 36 + 18, plat::pen_left);  // the long name, held: drawn pressed
    const screen_shot s = shoot();
    // The pen moves off the item only after the pressed state has been captured.
    core->onPenMove(400, 300, plat::pen_left);
    ASSERT_EQ(s.width, 720);
    maybeWrite(kRomListPicture, s);
}
