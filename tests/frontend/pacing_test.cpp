// Frame pacing on the virtual clock: throttling, resync, frame skipping,
// turbo and the pads while the window is in the background.
#include <memory>
#include <vector>

#include "bridge_fixture.h"
#include "core/nes.h"

using namespace fe_test;

namespace {

using real_device = device_sound_mgr;
sound_mgr* makeReal(int, int, int, int) { return new real_device(); }
sound_mgr* makeNothing(int, int, int, int) { return nullptr; }

constexpr double kPeriodMs = 1000.0 / (60000.0 / 1001.0);

class PacingTest : public FrontendEnv {
protected:
    void SetUp() override {
        FrontendEnv::SetUp();
        rom = writeRom("Game.nes", cartridge());
    }
    double nowMs() const { return static_cast<double>(hb->peek_us()) / 1000.0; }

    // A game core with the game open; frames are counted by presents.
    void openCore() {
        core = std::make_unique<QXgameCore>(win, plat::to_utf16(appFolder));
        ASSERT_TRUE(core->isRunning());
        core->m_emu = std::make_unique<QXemuImpl>(core.get(), win, rom.c_str());
    }
    QXemuImpl& emu() { return *core->m_emu; }
    // Runs n frames, returning for each whether it reached the window;
    // stepMs of extra virtual time pass after each (a slow machine).
    std::vector<bool> run(int n, int stepMs = 0) {
        std::vector<bool> drawn;
        for (int i = 0; i < n; ++i) {
            int before = hb->present_count();
            emu().doFrame();
            drawn.push_back(hb->present_count() != before);
            if (stepMs) hb->advance_ms(static_cast<uint64_t>(stepMs));
        }
        return drawn;
    }
    static int longestSkipRun(const std::vector<bool>& drawn) {
        int best = 0, cur = 0;
        for (bool d : drawn) {
            cur = d ? 0 : cur + 1;
            best = std::max(best, cur);
        }
        return best;
    }

    std::string rom;
    std::unique_ptr<QXgameCore> core;
};

}  // namespace

TEST_F(PacingTest, ThrottlingHoldsTheFrameRate) {
    QXemuImpl bare(nullptr, win, rom.c_str());
    bare.doFrame();  // the schedule starts here
    const double start = nowMs();
    for (int i = 0; i < 300; ++i) bare.doFrame();
    const double elapsed = nowMs() - start;
    EXPECT_NEAR(elapsed, 300 * kPeriodMs, 3.0);
    EXPECT_EQ(bare.lateCount(), 0);
}

TEST_F(PacingTest, UnthrottledFramesDoNotWait) {
    noThrottle();
    QXemuImpl bare(nullptr, win, rom.c_str());
    const uint64_t slept = hb->total_slept_ms();
    for (int i = 0; i < 50; ++i) bare.doFrame();
    EXPECT_EQ(hb->total_slept_ms(), slept);
}

TEST_F(PacingTest, ARealSoundDevicePacesInsteadOfTheClock) {
    setSoundMgrFactory(makeReal);
    g_settings.SoundEnabled = 1;
    QXemuImpl bare(nullptr, win, rom.c_str());
    ASSERT_TRUE(bare.sound_enabled());
    const uint64_t slept = hb->total_slept_ms();
    for (int i = 0; i < 50; ++i) bare.doFrame();
    EXPECT_EQ(hb->total_slept_ms(), slept) << "the device's queue paces emulation";
}

TEST_F(PacingTest, SoundOnButNoDeviceIsStillPacedByTheClock) {
    // The setting asks for sound, the device failed: without the clock the
    // game would run flat out and silent.
    setSoundMgrFactory(makeNothing);
    g_settings.SoundEnabled = 1;
    QXemuImpl bare(nullptr, win, rom.c_str());
    ASSERT_FALSE(bare.sound_enabled());
    bare.doFrame();
    const double start = nowMs();
    for (int i = 0; i < 120; ++i) bare.doFrame();
    EXPECT_NEAR(nowMs() - start, 120 * kPeriodMs, 3.0);
}

TEST_F(PacingTest, ADriftOfMoreThan500MsResyncsInsteadOfCatchingUp) {
    QXemuImpl bare(nullptr, win, rom.c_str());
    for (int i = 0; i < 3; ++i) bare.doFrame();
    EXPECT_FALSE(bare.resyncPending());

    hb->advance_ms(450);  // late, but within the limit: no resync
    bare.doFrame();
    EXPECT_FALSE(bare.resyncPending());

    hb->advance_ms(600);
    const uint64_t slept = hb->total_slept_ms();
    bare.doFrame();
    EXPECT_TRUE(bare.resyncPending());
    EXPECT_EQ(hb->total_slept_ms(), slept) << "no wait in the frame that found the drift";

    // The next frame restarts the schedule from now and waits one period.
    const double start = nowMs();
    bare.doFrame();
    EXPECT_FALSE(bare.resyncPending());
    EXPECT_NEAR(nowMs() - start, kPeriodMs, 1.0);
    EXPECT_NEAR(bare.nextFrameTime() - clockNowMs(), 0.0, 1.0);
}

TEST_F(PacingTest, AfterAPauseFramesRestartWithoutABurst) {
    openCore();
    run(5);
    emu().freeze();
    const uint64_t slept = hb->total_slept_ms();
    run(3);  // frozen: nothing happens
    EXPECT_EQ(hb->total_slept_ms(), slept);
    hb->advance_ms(5000);
    EXPECT_TRUE(emu().thaw());
    const double start = nowMs();
    std::vector<bool> drawn = run(10);
    for (bool d : drawn) EXPECT_TRUE(d) << "no catch-up skipping after a thaw";
    EXPECT_NEAR(nowMs() - start, 10 * kPeriodMs, 2.0);
}

TEST_F(PacingTest, AutomaticSkippingNeverSkipsMoreThanFiveInARow) {
    for (int throttle : {1, 0}) {
        SCOPED_TRACE(throttle);
        g_settings.SpeedThrottle = static_cast<uint32_t>(throttle);
        openCore();
        run(2);
        // Each frame takes 30 ms: the machine cannot keep up.
        std::vector<bool> drawn = run(60, 30);
        EXPECT_EQ(longestSkipRun(drawn), 5);
        // Five skipped, a resync, then a drawn frame: one in six at worst.
        int shown = 0;
        for (bool d : drawn) shown += d;
        EXPECT_GE(shown, 10);
        core.reset();
    }
}

TEST_F(PacingTest, FixedFrameSkipDrawsOneFrameInN) {
    noThrottle();
    struct row {
        int frameskip;
        std::vector<bool> pattern;
    } rows[] = {
        {0, {true, true, true, true, true, true}},
        {1, {true, true, true, true, true, true}},
        {2, {true, false, true, false, true, false}},
        {3, {true, false, false, true, false, false}},
        {-3, {true, false, false, true, false, false}},  // the remainder's sign: as 3
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.frameskip);
        g_settings.Frameskip = r.frameskip;
        openCore();
        EXPECT_EQ(run(6, 40), r.pattern) << "late frames are not skipped unless automatic";
        core.reset();
    }
}

TEST_F(PacingTest, TurboAlternatesAndAPlusBIsNeverTurbo) {
    noThrottle();
    g_settings.controller1.btns[NES_controller_settings::B].turbo = 1;
    g_settings.controller1.btns[NES_controller_settings::A].turbo = 1;
    openCore();
    pad& p1 = emu().pad1();

    core->m_padCode = NES_B;
    core->m_padPressed = 1;
    std::vector<uint8_t> seen;
    for (int i = 0; i < 4; ++i) {
        emu().doFrame();
        seen.push_back(p1.buttons);
    }
    EXPECT_EQ(seen, (std::vector<uint8_t>{0, NES_B, 0, NES_B}));
    core->m_padPressed = 0;  // finger lifted
    emu().doFrame();
    EXPECT_EQ(p1.buttons, 0);

    core->m_padCode = NES_A;
    core->m_padPressed = 1;
    emu().doFrame();
    emu().doFrame();
    EXPECT_EQ(p1.buttons, NES_A);
    core->m_padPressed = 0;
    emu().doFrame();

    core->m_padCode = NES_A | NES_B;
    core->m_padPressed = 1;
    for (int i = 0; i < 3; ++i) {
        emu().doFrame();
        EXPECT_EQ(p1.buttons, NES_A | NES_B);
    }

    // Without turbo, B is simply held (the controls release A+B when the
    // finger slides off it).
    g_settings.controller1.btns[NES_controller_settings::B].turbo = 0;
    emu().releaseButtons(NES_A | NES_B);
    core->m_padCode = NES_B;
    for (int i = 0; i < 3; ++i) {
        emu().doFrame();
        EXPECT_EQ(p1.buttons, NES_B);
    }
    EXPECT_EQ(emu().pad2().buttons, 0);
}

TEST_F(PacingTest, PadsClearWhileTheWindowIsInTheBackground) {
    noThrottle();
    openCore();
    core->m_padCode = NES_UP | NES_RIGHT;
    core->m_padPressed = 1;
    emu().doFrame();
    EXPECT_EQ(emu().pad1().buttons, NES_UP | NES_RIGHT);
    emu().pad2().buttons = 0x55;  // whatever was there
    hb->set_foreground(0);
    emu().doFrame();
    EXPECT_EQ(emu().pad1().buttons, 0);
    EXPECT_EQ(emu().pad2().buttons, 0);
    EXPECT_EQ(emu().machine()->pad1->buttons, 0);
    hb->set_foreground(win);
    emu().doFrame();
    EXPECT_EQ(emu().pad1().buttons, NES_UP | NES_RIGHT);
}

TEST_F(PacingTest, WaitUntilSleepsWholeMillisecondsThenPolls) {
    initClock();
    const int sleepsBefore = hb->sleeps();
    const int due = clockNowMs() + 10;
    waitUntil(due);
    EXPECT_GE(clockNowMs(), due);
    EXPECT_LE(clockNowMs(), due + 1);
    EXPECT_EQ(hb->sleeps() - sleepsBefore, 1) << "one sleep of 9 ms, then polling";
    const int s = hb->sleeps();
    waitUntil(clockNowMs() - 5);  // already due
    EXPECT_EQ(hb->sleeps(), s);
}
