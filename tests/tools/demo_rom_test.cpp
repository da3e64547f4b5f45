// The demo cartridge: it runs on the real machine, its sprite-0 split keeps
// the main loop going, both renderers draw the same frames of it, and it
// answers the pad.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/controller.h"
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

// The demo's sprites as the CPU leaves them in RAM for the sprite DMA.
constexpr uint32_t kOam = 0x0200;
constexpr uint32_t kBalloonSlot = 9;  // its top-left quarter
constexpr uint32_t kStarSlot = 13;

struct pad_run {
    std::vector<uint8_t> picture;
    int balloon_x = 0, balloon_y = 0;
    bool star = false;
};

// 60 frames, the buttons held from frame 40 on.
pad_run run_with_pad(uint8_t buttons) {
    pad_run r;
    pad held;
    std::string why;
    auto m = headless_machine::open(kDir + "lumivex-demo.nes", &why);
    EXPECT_TRUE(m) << why;
    if (!m) return r;
    m->nes().set_controller1(&held);
    m->run_frames(40);
    held.set_buttons(buttons, true);
    m->run_frames(20);
    r.picture = m->screen().picture_rgb();
    r.balloon_y = headless_machine::peek(kOam + 4 * kBalloonSlot);
    r.balloon_x = headless_machine::peek(kOam + 4 * kBalloonSlot + 3);
    r.star = headless_machine::peek(kOam + 4 * kStarSlot) < 240;
    return r;
}

TEST(DemoRom, ThePadSteersTheBalloonAndTheOtherButtonsShowAStar) {
    const pad_run rest = run_with_pad(0);
    ASSERT_FALSE(rest.picture.empty());
    EXPECT_FALSE(rest.star);
    struct button_case {
        uint8_t button;
        const char* name;
        int dx, dy;  // direction the balloon goes
        bool star;
    };
    const button_case cases[] = {
        {NES_LEFT, "Left", -1, 0, false},    {NES_RIGHT, "Right", 1, 0, false},
        {NES_UP, "Up", 0, -1, false},        {NES_DOWN, "Down", 0, 1, false},
        {NES_A, "A", 0, 0, true},            {NES_B, "B", 0, 0, true},
        {NES_SELECT, "Select", 0, 0, true},  {NES_START, "Start", 0, 0, true},
    };
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const button_case& c : cases) {
        SCOPED_TRACE(c.name);
        const pad_run r = run_with_pad(c.button);
        EXPECT_NE(r.picture, rest.picture) << "the press shows on the picture";
        // Twenty frames at two pixels a frame: no wrapping or edge in the way.
        EXPECT_EQ(sign(r.balloon_x - rest.balloon_x), c.dx);
        EXPECT_EQ(sign(r.balloon_y - rest.balloon_y), c.dy);
        const int moved = std::abs(r.balloon_x - rest.balloon_x) + std::abs(r.balloon_y - rest.balloon_y);
        EXPECT_EQ(moved, c.dx || c.dy ? 40 : 0);
        EXPECT_EQ(r.star, c.star);
    }
}

}  // namespace
