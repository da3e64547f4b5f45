// The demo cartridge: it runs on the real machine, its sprite-0 split keeps
// the main loop going, and both renderers draw the same frames of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/nes.h"
#include "core/nes_ppu.h"
#include "tools/headless/runner.h"

namespace {

const std::string kDir = std::string(LUMIVEX_BINARY_DIR) + "/demo/";

struct frames {
    std::vector<std::vector<uint8_t>> pictures;
    uint8_t nmi_count = 0, frame_count = 0;
};

frames run_demo(const std::string& rom, bool exact, int count) {
    frames f;
    std::string why;
    auto m = headless_machine::open(kDir + rom, &why);
    EXPECT_TRUE(m) << why;
    if (!m) return f;
    if (exact) m->force_exact_renderer();
    for (int i = 0; i < count; ++i) {
        m->run_frames(1);
        if (i % 10 == 9) f.pictures.push_back(m->screen().picture_rgb());
    }
    f.nmi_count = headless_machine::peek(0x00);
    f.frame_count = headless_machine::peek(0x01);
    return f;
}

TEST(DemoRom, RunsItsSplitLoopUnderBothRenderers) {
    for (const char* rom : {"lumivex-demo.nes", "lumivex-sprites.nes"}) {
        SCOPED_TRACE(rom);
        const frames batched = run_demo(rom, false, 120);
        const frames exact = run_demo(rom, true, 120);
        EXPECT_GE(batched.nmi_count, 115) << "NMIs start once the set-up is done";
        // The main loop advances the world once per frame, and only after sprite 0 hit.
        EXPECT_GE(batched.frame_count + 2, batched.nmi_count);
        EXPECT_EQ(exact.frame_count, batched.frame_count);
        ASSERT_EQ(batched.pictures.size(), exact.pictures.size());
        for (size_t i = 0; i < batched.pictures.size(); ++i)
            EXPECT_EQ(batched.pictures[i], exact.pictures[i]) << "frame " << (i + 1) * 10;
    }
}

TEST(DemoRom, PictureMoves) {
    const frames f = run_demo("lumivex-demo.nes", false, 40);
    ASSERT_GE(f.pictures.size(), 4u);
    EXPECT_NE(f.pictures[1], f.pictures[3]);
}

}  // namespace
