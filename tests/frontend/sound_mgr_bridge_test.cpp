// Sound switched on through the bridge: the wave-out manager on the fake
// device, and the game going on without sound when no device opens.
#include <memory>

#include "bridge_fixture.h"
#include "frontend/wince_sound_mgr.h"
#include "platform/audio.h"
#include "platform/time.h"
#include "support/hang_bound.h"

using namespace fe_test;

namespace {

// Clears forced open failures, so a test that set them cannot make the next test's device fail to
// open.
class SoundMgrBridge : public FrontendEnv {
protected:
    void TearDown() override {
        plat::fake_audio_device::fail_next_opens(0);
        FrontendEnv::TearDown();
    }
};

// With sound on, the emulator's sound manager is the wave-out one with 20 blocks of 368 bytes.
// While the device clock runs, each of the 40 frames writes exactly one block.
TEST_F(SoundMgrBridge, WithSoundEnabledEveryFrameQueuesOneBlockToTheDevice) {
    g_settings.SoundEnabled = 1;
    const std::string rom = writeRom("Game.nes", cartridge());
    QXgameCore core(win, plat::to_utf16(appFolder));
    core.m_emu = std::make_unique<QXemuImpl>(&core, win, rom.c_str());
    auto* mgr = dynamic_cast<wince_sound_mgr*>(core.m_emu->soundMgr());
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->block_count(), 20);
    EXPECT_EQ(mgr->block_bytes(), 368);
    plat::fake_audio_device* dev = plat::fake_audio_device::last();
    ASSERT_NE(dev, nullptr);
    // Stalled only by a worker that stops.
    mgr->set_block_wait_ms(kit::kHangMs);
    dev->start_clock(1);
    const int before = dev->writes();
    for (int i = 0; i < 40; ++i) core.doFrame();
    EXPECT_EQ(dev->writes() - before, 40);
    EXPECT_FALSE(mgr->stalled());
    dev->stop_clock();
    EXPECT_TRUE(logText().empty()) << logText();
}

// When the device fails to open, the emulator logs one line, falls back to null sound and reports
// sound off. Frames are then paced by the clock, so the 60 frames after the first take about one
// second, accepted between 990 and 1020 ms.
TEST_F(SoundMgrBridge, NoDeviceWritesTheLogLineAndTheClockPacesTheGame) {
    g_settings.SoundEnabled = 1;
    plat::fake_audio_device::fail_next_opens(1);
    const std::string rom = writeRom("Game.nes", cartridge());
    QXgameCore core(win, plat::to_utf16(appFolder));
    core.m_emu = std::make_unique<QXemuImpl>(&core, win, rom.c_str());
    EXPECT_EQ(logText(), "wince_sound_mgr creation error\n");
    EXPECT_TRUE(core.m_emu->usingNullSound());
    EXPECT_FALSE(core.m_emu->sound_enabled());
    core.doFrame();  // the schedule starts here
    const uint32_t t0 = plat::tick_count();
    for (int i = 0; i < 60; ++i) core.doFrame();
    const uint32_t elapsed = plat::tick_count() - t0;
    EXPECT_GE(elapsed, 990u);
    EXPECT_LE(elapsed, 1020u);
}

}  // namespace
