// The demo cartridge played through the bridge and the game core, against the
// headless runner's picture of the same frame.
#include <cstdlib>
#include <memory>

#include "bridge_fixture.h"
#include "platform/png_decode.h"

using namespace fe_test;

namespace {

class BridgeDemo : public FrontendEnv {};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST_F(BridgeDemo, SixHundredFramesMatchTheRunnersPicturePixelForPixel) {
    const std::string demo = LUMIVEX_BINARY_DIR "/demo/lumivex-demo.nes";
    const std::string runner = LUMIVEX_BINARY_DIR "/tools/headless/lumivex-headless";
    ASSERT_TRUE(fileExists(demo)) << demo;
    ASSERT_TRUE(fileExists(runner)) << runner;
    const std::string png = root + "/runner.png";
    const std::string cmd = quoted(runner) + " " + quoted(demo) + " --frames 600 --png " + quoted(png) + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    QXgameCore core(win, plat::to_utf16(appFolder));
    ASSERT_TRUE(core.isRunning());
    // The A/B pad is drawn over the picture; without it every picture pixel
    // can be compared.
    core.m_skinAb.reset();
    core.m_emu = std::make_unique<QXemuImpl>(&core, win, demo.c_str());
    const int presents = hb->present_count();
    // Default settings: throttled on the virtual clock, automatic skipping
    // that never needs to skip.
    for (int i = 0; i < 600; ++i) core.doFrame();
    EXPECT_EQ(hb->present_count() - presents, 600);

    std::string data = readFile(png);
    plat::bitmap picture;
    ASSERT_TRUE(plat::decode_png(data.data(), data.size(), picture, plat::bitmap::kARGB_8888_Config));
    ASSERT_EQ(picture.width(), 256);
    ASSERT_EQ(picture.height(), 240);

    // The runner writes the palette's RGB; the back buffer holds it as
    // RGB565, doubled.
    int mismatches = 0;
    int distinct = 0;
    uint16_t first = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 256; ++x) {
            uint32_t p = *picture.getAddr32(x, y);
            uint16_t want = plat::pack_rgb565(plat::get_r(p), plat::get_g(p), plat::get_b(p));
            if (x == 0 && y == 0) first = want;
            if (want != first) ++distinct;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    int bx = 208 + 2 * x + dx, by = 2 * y + dy;
                    if (*core.m_backBuffer.getAddr16(bx, by) != want || hb->present_pixel16(bx, by) != want)
                        if (mismatches++ < 5)
                            ADD_FAILURE() << "pixel (" << x << ", " << y << ") copy (" << dx << ", " << dy << ")";
                }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(distinct, 1000) << "the demo shows a picture, not a blank screen";
}
