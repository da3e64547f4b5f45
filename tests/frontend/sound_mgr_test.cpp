// The wave-out sound manager against the fake audio device, whose playing the
// test drives block by block (or from a worker thread).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "frontend/wince_sound_mgr.h"
#include "platform/audio.h"
#include "platform/faults.h"
#include "platform/headless.h"
#include "platform/time.h"
#include "support/hang_bound.h"

namespace {

class SoundMgr : public ::testing::Test {
protected:
    // Each test runs on the headless platform with no injected faults and no pending refused
    // opens, so every manager built here gets a device that opens.
    void SetUp() override {
        hb = &plat::use_headless();
        plat::clear_faults();
        plat::fake_audio_device::fail_next_opens(0);
    }
    // Cleared again afterwards so a fault or refused open that a test armed but did not use up
    // cannot reach the next test.
    void TearDown() override {
        plat::clear_faults();
        plat::fake_audio_device::fail_next_opens(0);
    }

    // The constructor takes (rate, bits, blocks, fps), not this helper's order. dev is read right
    // after construction, so it is the device this manager opened. The defaults give 368-byte
    // blocks.
    std::unique_ptr<wince_sound_mgr> make(int blocks = 4, int rate = 22050, int bits = 8, int fps = 60) {
        auto m = std::make_unique<wince_sound_mgr>(rate, bits, blocks, fps);
        dev = plat::fake_audio_device::last();
        return m;
    }

    // Which ring block a pointer from get_block is; -1 when it is none of them.
    static int blockOf(wince_sound_mgr& m, const uint8_t* p, const uint8_t* block0) {
        // Accepts only exact block starts inside the ring. With 368-byte blocks, block0 + 736
        // gives offset 736, remainder 0, index 2. block0 + 100 gives -1, as does any pointer below
        // block0 or at or past block_count blocks.
        if (p < block0) return -1;
        size_t off = static_cast<size_t>(p - block0);
        if (off % static_cast<size_t>(m.block_bytes()) != 0) return -1;
        size_t i = off / static_cast<size_t>(m.block_bytes());
        return i < static_cast<size_t>(m.block_count()) ? static_cast<int>(i) : -1;
    }

    // One frame as the APU bridge does it: ask, fill, submit. Returns the block.
    uint8_t* frame(wince_sound_mgr& m, uint8_t fill) {
        // EXPECT rather than ASSERT, so submit_block is still called when get_block fails; p stays
        // null then and nothing is filled.
        uint8_t* p = nullptr;
        uint32_t n = 0;
        EXPECT_TRUE(m.get_block(0, &p, &n));
        EXPECT_EQ(n, static_cast<uint32_t>(m.block_bytes()));
        if (p) std::memset(p, fill, n);
        m.submit_block();
        return p;
    }

    plat::headless_backend* hb = nullptr;
    plat::fake_audio_device* dev = nullptr;
};

// The expected sizes are rate times bytes per sample over fps, dropping the fraction, then raised
// to an even count. For example, 22050 × 1 / 60 = 367.5, which becomes 367 and then 368. The
// buffer length reported is two blocks, and the device is opened mono at the same rate and bits.
TEST_F(SoundMgr, BlockSizesAreOneFrameRoundedUpToEven) {
    struct row {
        int rate, bits, fps, bytes;
    } rows[] = {
        {22050, 8, 60, 368},   // 367.5 -> 367 -> 368
        {22050, 16, 60, 736},  // 735 made even
        {22050, 8, 50, 442},   // 441 made even
        {44100, 16, 60, 1470},
        {11025, 8, 60, 184},   // 183 made even
        {48000, 16, 50, 1920},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << " Hz, " << r.bits << " bits, " << r.fps << " fps");
        EXPECT_EQ(wince_sound_mgr::block_bytes_for(r.rate, r.bits, r.fps), r.bytes);
        auto m = make(3, r.rate, r.bits, r.fps);
        EXPECT_EQ(m->block_bytes(), r.bytes);
        EXPECT_EQ(m->get_buffer_length(), 2 * r.bytes);
        EXPECT_EQ(m->get_sample_rate(), r.rate);
        EXPECT_EQ(m->get_sample_bits(), r.bits);
        EXPECT_FALSE(m->is_null_device());
        EXPECT_EQ(dev->format().sample_rate, r.rate);
        EXPECT_EQ(dev->format().bits_per_sample, r.bits);
        EXPECT_EQ(dev->format().channels, 1);
    }
}

// Rows: an unsupported sample width, zero rate, zero or negative blocks, zero fps, a rate the fake
// device refuses and an oversized ring. Each must throw the C string "error" rather than build a
// manager.
TEST_F(SoundMgr, UnusableFormatsAndFailedOpensThrowError) {
    struct row {
        int rate, bits, blocks, fps;
    } bad[] = {{22050, 12, 20, 60}, {0, 8, 20, 60}, {22050, 8, 0, 60},        {22050, 8, -3, 60},
               {22050, 8, 20, 0},   {1000, 8, 20, 60} /* device refuses */, {22050, 8, 100000, 60}};
    for (const row& r : bad) {
        SCOPED_TRACE(testing::Message() << r.rate << "/" << r.bits << "/" << r.blocks << "/" << r.fps);
        try {
            wince_sound_mgr m(r.rate, r.bits, r.blocks, r.fps);
            ADD_FAILURE() << "made";
        } catch (const char* e) {
            EXPECT_STREQ(e, "error");
        }
    }
    // Both the armed refusal and the injected fault apply to a single open: the construction after
    // each one fails, and the one after that succeeds.
    plat::fake_audio_device::fail_next_opens(1);
    EXPECT_THROW(wince_sound_mgr(22050, 8, 20, 60), const char*);
    plat::inject_fault(plat::fault::open_audio);
    EXPECT_THROW(wince_sound_mgr(22050, 16, 20, 60), const char*);
    EXPECT_NO_THROW(wince_sound_mgr(22050, 16, 20, 60));
}

TEST_F(SoundMgr, NothingPlaysUntilTheRingIsFullAndTheLastSubmitDoesNotBlock) {
    const int n = 5;
    auto m = make(n);
    EXPECT_TRUE(dev->paused());
    EXPECT_EQ(m->free_blocks(), n - 1);  // the block handed out first is not counted
    for (int i = 0; i < n - 1; ++i) {
        frame(*m, static_cast<uint8_t>(i));
        EXPECT_TRUE(dev->paused()) << "after submit " << i + 1;
        // Asking the device to play n blocks must return 0 here, because a paused device gives
        // back nothing.
        EXPECT_EQ(dev->play(n), 0) << "played before the ring was full";
    }
    EXPECT_EQ(m->queued_count(), n - 1);
    // The n-th submit fills the ring and starts the device without waiting
    // for anything (the device has not played a block yet).
    frame(*m, 0x44);
    EXPECT_FALSE(dev->paused());
    EXPECT_FALSE(m->restart_when_full());
    EXPECT_EQ(m->queued_count(), n);
    EXPECT_EQ(static_cast<int>(dev->queued()), n);
    EXPECT_EQ(m->free_blocks(), 0);
    // The next block is handed out only once the device gave the oldest back.
    EXPECT_EQ(dev->play(1), 1);
    EXPECT_EQ(m->queued_count(), n - 1);
    uint8_t* p = nullptr;
    uint32_t len = 0;
    ASSERT_TRUE(m->get_block(0, &p, &len));
    EXPECT_FALSE(m->stalled());
    EXPECT_FALSE(m->block_queued(m->index()));
}

TEST_F(SoundMgr, RandomPlayingNeverQueuesMoreThanTheRingOrHandsOutAQueuedBlock) {
    const int n = 6;
    auto m = make(n);
    uint8_t* block0 = nullptr;
    uint32_t len = 0;
    ASSERT_TRUE(m->get_block(0, &block0, &len));
    // A fixed seed keeps the random play pattern, and so any failure, reproducible.
    std::mt19937 rng(12345);
    std::vector<uint8_t> submitted;
    for (int f = 0; f < 500; ++f) {
        dev->play(static_cast<int>(rng() % 3));
        // As the device would: let a block come back before one is needed.
        if (m->free_blocks() == 0 && !(m->queued_count() < n)) dev->play(1);
        uint8_t* p = nullptr;
        ASSERT_TRUE(m->get_block(0, &p, &len));
        int b = blockOf(*m, p, block0);
        ASSERT_GE(b, 0) << "frame " << f << ": not a ring block";
        ASSERT_FALSE(m->block_queued(b)) << "frame " << f << ": handed out a queued block";
        const auto tag = static_cast<uint8_t>(f);
        std::memset(p, tag, len);
        m->submit_block();
        submitted.push_back(tag);
        ASSERT_LE(m->queued_count(), n);
        ASSERT_EQ(static_cast<int>(dev->queued()), m->queued_count());
        // After each submit no block is held, so free slots and queued blocks must together cover
        // the ring exactly.
        ASSERT_EQ(m->free_blocks() + m->queued_count(), n) << "slots and queue disagree";
    }
    // The device got every block in order, each intact.
    auto written = dev->written();
    ASSERT_EQ(written.size(), submitted.size());
    for (size_t i = 0; i < written.size(); ++i) {
        ASSERT_EQ(written[i].size(), len);
        EXPECT_EQ(written[i].front(), submitted[i]) << i;
        EXPECT_EQ(written[i].back(), submitted[i]) << i;
    }
}

TEST_F(SoundMgr, AWorkerPlayingBlocksPacesTheProducer) {
    const int n = 4;
    auto m = make(n);
    // Stalled only by a worker that stops.
    m->set_block_wait_ms(kit::kHangMs);
    // From here the device plays blocks on its own worker thread, and get_block must wait on it
    // rather than on the test.
    dev->start_clock(1);
    uint8_t* block0 = nullptr;
    uint32_t len = 0;
    ASSERT_TRUE(m->get_block(0, &block0, &len));
    for (int f = 0; f < 200; ++f) {
        uint8_t* p = nullptr;
        ASSERT_TRUE(m->get_block(0, &p, &len));
        ASSERT_FALSE(m->stalled()) << f;
        int b = blockOf(*m, p, block0);
        ASSERT_GE(b, 0);
        ASSERT_FALSE(m->block_queued(b));
        std::memset(p, static_cast<uint8_t>(f), len);
        m->submit_block();
        ASSERT_LE(m->queued_count(), n);
        ASSERT_LE(static_cast<int>(dev->queued()), n);
    }
    dev->stop_clock();
    EXPECT_EQ(dev->writes(), 200);
}

TEST_F(SoundMgr, ResetTakesEveryBlockBackAndRestoresTheFirstState) {
    const int n = 4;
    auto m = make(n);
    for (int i = 0; i < n + 2; ++i) {
        // The first n frames fill the ring. Each later frame first frees a block by playing one.
        if (i >= n) dev->play(1);
        frame(*m, 1);
    }
    EXPECT_EQ(m->get_position(), 1);
    ASSERT_GT(m->queued_count(), 0);
    m->reset();
    EXPECT_EQ(m->queued_count(), 0);
    EXPECT_EQ(dev->queued(), 0u);
    EXPECT_TRUE(dev->paused()) << "a reset manager must wait for a full ring again";
    EXPECT_TRUE(m->restart_when_full());
    EXPECT_EQ(m->index(), 0);
    EXPECT_EQ(m->free_blocks(), n - 1);
    for (int i = 0; i < n; ++i) EXPECT_FALSE(m->block_queued(i));
    // This is the first get_position since the reset, so 1 shows the toggle was put back. The
    // earlier call had consumed the first 1.
    EXPECT_EQ(m->get_position(), 1) << "the position toggle starts over";
    EXPECT_EQ(m->get_position(), 0);

    // And it behaves as new: n - 1 submits play nothing, the n-th starts it.
    const int before = dev->writes();
    for (int i = 0; i < n - 1; ++i) frame(*m, 2);
    EXPECT_EQ(dev->play(n), 0);
    frame(*m, 3);
    EXPECT_EQ(dev->writes() - before, n);
    EXPECT_EQ(dev->play(n), n);
    EXPECT_EQ(m->queued_count(), 0);
    // Once all n played, the first state's held block is no longer subtracted, so free_blocks
    // reads n.
    EXPECT_EQ(m->free_blocks(), n) << "every block free, none handed out";

    // A reset between get_block and submit leaves no block half-held.
    uint8_t* p = nullptr;
    uint32_t len = 0;
    ASSERT_TRUE(m->get_block(0, &p, &len));
    // A reset while a block is held must return the count to n - 1, as after construction, so the
    // next frame submits cleanly.
    m->reset();
    EXPECT_EQ(m->free_blocks(), n - 1);
    frame(*m, 4);
    EXPECT_EQ(m->queued_count(), 1);
}

TEST_F(SoundMgr, PauseWaitsForAFullRingBeforePlayingAgain) {
    const int n = 3;
    auto m = make(n);
    for (int i = 0; i < n; ++i) frame(*m, 1);
    // Two of the three blocks play, leaving one queued, so two more submits refill the ring.
    EXPECT_EQ(dev->play(2), 2);
    m->pause();
    EXPECT_TRUE(dev->paused());
    frame(*m, 2);
    EXPECT_TRUE(dev->paused());
    frame(*m, 3);  // the ring is full again
    EXPECT_FALSE(dev->paused());
    m->pause();
    // restart resumes at once, without waiting for a full ring.
    m->restart();
    EXPECT_FALSE(dev->paused());
}

TEST_F(SoundMgr, GetPositionAlternatesOneAndZero) {
    auto m = make();
    EXPECT_EQ(m->get_position(), 1);
    EXPECT_EQ(m->get_position(), 0);
    EXPECT_EQ(m->get_position(), 1);
    EXPECT_EQ(m->get_position(), 0);
}

TEST_F(SoundMgr, AStalledDeviceFallsBackToSilencePacedByTheClock) {
    const int n = 3;
    auto m = make(n);
    // A short wait: with the ring full and the device never playing, get_block gives up after it.
    m->set_block_wait_ms(20);
    for (int i = 0; i < n; ++i) frame(*m, 0x11);
    const int writes = dev->writes();
    // The device never plays: the wait for a block gives up.
    uint8_t* p = nullptr;
    uint32_t len = 0;
    ASSERT_TRUE(m->get_block(0, &p, &len));
    EXPECT_TRUE(m->stalled());
    ASSERT_EQ(len, static_cast<uint32_t>(m->block_bytes()));
    for (uint32_t i = 0; i < len; ++i) ASSERT_EQ(p[i], 0x80) << "8-bit silence is 0x80";
    std::memset(p, 0x55, len);
    m->submit_block();
    EXPECT_EQ(dev->writes(), writes) << "the stand-in block must not reach the device";

    // Stalled frames no longer wait on the device; the clock paces them.
    const uint32_t t0 = plat::tick_count();
    // Sixty frames at 60 fps should take about a second. The bounds allow 950 to 1100 ticks.
    for (int f = 0; f < 60; ++f) frame(*m, 0x22);
    const uint32_t elapsed = plat::tick_count() - t0;
    EXPECT_GE(elapsed, 950u);
    EXPECT_LE(elapsed, 1100u);
    EXPECT_EQ(dev->writes(), writes);
    EXPECT_EQ(m->queued_count(), n);

    // The device comes back: blocks flow again.
    EXPECT_EQ(dev->play(1), 1);
    frame(*m, 0x33);
    EXPECT_FALSE(m->stalled());
    EXPECT_EQ(dev->writes(), writes + 1);
    EXPECT_EQ(dev->written().back().front(), 0x33);
}

TEST_F(SoundMgr, SixteenBitSilenceIsZero) {
    // Two 736-byte 16-bit blocks. A 5 ms wait makes the third get_block stall quickly.
    auto m = make(2, 22050, 16);
    m->set_block_wait_ms(5);
    frame(*m, 1);
    frame(*m, 1);
    uint8_t* p = nullptr;
    uint32_t len = 0;
    ASSERT_TRUE(m->get_block(0, &p, &len));
    ASSERT_TRUE(m->stalled());
    EXPECT_EQ(len, 736u);
    for (uint32_t i = 0; i < len; ++i) ASSERT_EQ(p[i], 0) << i;
}

TEST_F(SoundMgr, CallbacksForOtherMessagesOrForeignOrRepeatedBlocksChangeNothing) {
    const int n = 3;
    auto m = make(n);
    frame(*m, 1);
    frame(*m, 2);
    ASSERT_EQ(m->queued_count(), 2);
    const int free0 = m->free_blocks();
    plat::audio_block foreign;
    foreign.user = 0;
    // These calls cover a block whose user field is 0, null instance and block, a message other
    // than block-done, and a null block. None may touch the counts.
    wince_sound_mgr::wave_out_callback(dev, plat::kAudioBlockDone, m.get(), &foreign);
    wince_sound_mgr::wave_out_callback(dev, plat::kAudioBlockDone, nullptr, nullptr);
    wince_sound_mgr::wave_out_callback(dev, plat::kAudioOpened, m.get(), nullptr);
    wince_sound_mgr::wave_out_callback(dev, plat::kAudioBlockDone, m.get(), nullptr);
    EXPECT_EQ(m->queued_count(), 2);
    EXPECT_EQ(m->free_blocks(), free0);
    // The device reports block 0 twice: it is counted back once.
    dev->restart();
    ASSERT_EQ(dev->play(1), 1);
    EXPECT_EQ(m->queued_count(), 1);
    EXPECT_EQ(m->free_blocks(), free0 + 1);
    // The same block reported done a second time is ignored, so it is counted back only once.
    wince_sound_mgr::wave_out_callback(dev, plat::kAudioBlockDone, m.get(), m->header(0));
    EXPECT_EQ(m->queued_count(), 1);
    EXPECT_EQ(m->free_blocks(), free0 + 1);
}

TEST_F(SoundMgr, DestroyingWithBlocksQueuedAndTheDeviceThreadRunningIsSafe) {
    // Repeated with the worker running and all four blocks queued. last() returning null shows the
    // manager closed its device on destruction.
    for (int round = 0; round < 20; ++round) {
        auto m = make(4);
        dev->start_clock(1);
        for (int f = 0; f < 8; ++f) frame(*m, static_cast<uint8_t>(f));
        m.reset();  // the device and its thread go before the ring does
        EXPECT_EQ(plat::fake_audio_device::last(), nullptr);
    }
}

}  // namespace
