// The APU bridge against a capturing sound manager, without a machine.
#include "core/apu_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/cpu_context.h"
#include "core/settings.h"
#include "support/apu_fixture.h"
#include "support/capture_sound_mgr.h"

namespace {

// 60000/1001 is about 59.94 frames a second, which the core shows as a refresh rate of 60;
// pal_rate's 49.95 shows as 50.
double ntsc_rate(NES*) { return 60000.0 / 1001.0; }
double pal_rate(NES*) { return 50000.0 / 1001.0; }
// A NaN frame rate, which constructing a bridge must refuse by throwing.
double broken_rate(NES*) { return std::nan(""); }

class ApuBridge : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals are saved before being zeroed so TearDown can put back whatever the rest of
        // the test run had.
        saved_cpu_ = g_cpu_context;
        saved_settings_ = g_settings;
        std::memset(&g_cpu_context, 0, sizeof g_cpu_context);
        apu_reset_shared_state();
    }
    void TearDown() override {
        // The bridge goes first, while the test's globals are still in place; destroying it also
        // clears g_apu_core.
        bridge_.reset();
        g_cpu_context = saved_cpu_;
        g_settings = saved_settings_;
        apu_reset_shared_state();
        // Frame step back to 5, the value apu_reset leaves, since a test may have changed it.
        g_apu_frame_step = 5;
    }

    // Drops the old bridge before making a new one. The bridge holds the address of sound_, so
    // later tests swap managers by assigning sound_ alone, without rebuilding.
    void make(sound_mgr* mgr, apu_bridge::frame_rate_fn fps = ntsc_rate) {
        bridge_.reset();
        sound_ = mgr;
        bridge_ = std::make_unique<apu_bridge>(nullptr, &sound_, fps);
    }

    void write(uint32_t address, uint8_t value) {
        apu_queue_write(address, value);
        // Every write is queued for the render side; $4000-$4013 and $4015 also go to the status
        // side, indexed by their offset from $4000 (21 for $4015).
        if (address <= 0x4013 || address == 0x4015) {
            apu_sync_write(address, value, static_cast<int>(address - 0x4000));
        }
    }

    // As the tests show, this manager makes an 11,025 Hz, 8-bit core.
    null_sound_mgr null_;
    sound_mgr* sound_ = nullptr;
    std::unique_ptr<apu_bridge> bridge_;
    cpu_context saved_cpu_{};
    QXsettings saved_settings_;
};

TEST_F(ApuBridge, ConstructionSizesTheCoreForTheManager) {
    capture_sound_mgr mgr(22050, 16);
    make(&mgr);
    ASSERT_NE(bridge_->core, nullptr);
    EXPECT_EQ(g_apu_core, bridge_->core);
    EXPECT_EQ(mgr.resets, 1);
    EXPECT_EQ(bridge_->core->sample_rate, 22050);
    EXPECT_EQ(bridge_->core->sample_bits, 16);
    EXPECT_EQ(bridge_->core->refresh_rate, 60);
    EXPECT_EQ(bridge_->last_position, 0);
    for (int i = 0; i < 22; ++i) EXPECT_EQ(bridge_->reg_shadow[i], 0);

    make(&null_);
    EXPECT_EQ(bridge_->core->sample_rate, 11025);
    EXPECT_EQ(bridge_->core->sample_bits, 8);

    make(&null_, pal_rate);
    EXPECT_EQ(bridge_->core->refresh_rate, 50);
    // 11025 / 50 = 220 samples per frame, by integer division.
    EXPECT_EQ(bridge_->core->samples_per_frame, 11025 / 50);
    // reinit gives refresh rate 60 although this bridge was made with pal_rate.
    bridge_->reinit();
    EXPECT_EQ(bridge_->core->refresh_rate, 60);

    bridge_.reset();
    EXPECT_EQ(g_apu_core, nullptr);
}

TEST_F(ApuBridge, UnusableManagerOrFrameRateThrows) {
    capture_sound_mgr zero_rate(0, 16);
    EXPECT_THROW(make(&zero_rate), const char*);
    EXPECT_THROW(make(&null_, broken_rate), const char*);

    make(&null_);
    // The bridge reads the manager through sound_, so this reinit sees the 0 Hz one.
    sound_ = &zero_rate;
    EXPECT_THROW(bridge_->reinit(), const char*);
    EXPECT_EQ(bridge_->core->sample_rate, 11025) << "a refused rate changes nothing";
}

TEST_F(ApuBridge, SettingsReachTheCore) {
    // Switching off Rectangle2 and DPCM clears channel_on[1] and channel_on[4]; the rest stay on.
    g_settings.Rectangle2 = 0;
    g_settings.DPCM = 0;
    g_settings.FilterType = 2;
    make(&null_);
    const uint8_t expected[6] = {1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bridge_->core->channel_on[i], expected[i]) << i;
    EXPECT_EQ(bridge_->core->filter_type, 2);

    // FilterType 3 and -1 are not taken, so the fresh core's filter 1 stays.
    g_settings.FilterType = 3;
    make(&null_);
    EXPECT_EQ(bridge_->core->filter_type, 1) << "an unknown filter keeps the one before";
    g_settings.FilterType = -1;
    bridge_->apply_settings();
    EXPECT_EQ(bridge_->core->filter_type, 1);
}

TEST_F(ApuBridge, NullDeviceDrainsOneFrameAndResynchronises) {
    make(&null_);
    // Whole CPU cycles per sample, since cycles_per_sample is 16.16 fixed point.
    const uint32_t step = bridge_->core->cycles_per_sample >> 16;
    // At 11,025 Hz and 60 frames one frame is 183 samples (0 to 182), so this is the stamp of its
    // last sample; a write one cycle later falls to the next frame.
    const uint32_t last_sample_clock = 182 * step;
    g_cpu_context.total_cycles = last_sample_clock;
    write(0x4002, 0x11);
    g_cpu_context.total_cycles = last_sample_clock + 1;
    write(0x4002, 0x22);
    // The CPU has run far ahead; after the frame the render clock is moved to its count.
    g_cpu_context.total_cycles = 100000;
    bridge_->render_frame();
    EXPECT_EQ(bridge_->core->rect[0].reg[2], 0x11);
    EXPECT_NE(bridge_->core->write_queue.read_index, bridge_->core->write_queue.write_index);
    EXPECT_EQ(bridge_->core->render_clock, 100000u);
    bridge_->render_frame();
    EXPECT_EQ(bridge_->core->rect[0].reg[2], 0x22);
}

TEST_F(ApuBridge, RendersOneBlockPerPositionChange) {
    capture_sound_mgr mgr(22050, 8);
    make(&mgr);
    bridge_->render_frame();
    EXPECT_EQ(mgr.submits, 1);
    // 22,050 Hz at 8 bits gives one 368-byte block, starting at the unsigned 8-bit silence 0x80.
    EXPECT_EQ(mgr.bytes.size(), 368u);
    EXPECT_EQ(mgr.bytes[0], 0x80);

    // While the manager's play position does not move, render_frame submits nothing and queued
    // writes stay queued.
    mgr.hold_position = true;
    write(0x4002, 0x33);
    bridge_->render_frame();
    EXPECT_EQ(mgr.submits, 1);
    EXPECT_EQ(bridge_->core->rect[0].reg[2], 0) << "writes wait for the next rendered frame";

    mgr.hold_position = false;
    // A manager that refuses a block also gets nothing submitted and no writes are applied.
    mgr.refuse_blocks = true;
    bridge_->render_frame();
    EXPECT_EQ(mgr.submits, 1);
    EXPECT_EQ(bridge_->core->rect[0].reg[2], 0);

    mgr.refuse_blocks = false;
    bridge_->render_frame();
    EXPECT_EQ(mgr.submits, 2);
    EXPECT_EQ(bridge_->core->rect[0].reg[2], 0x33);
}

// Sound switched on mid-game: the running note keeps its pitch and its
// length in frames, now in 16-bit samples at the new rate. (Channels do not run
// while sound is off, so all 19 frames are still to come.)
TEST_F(ApuBridge, ReinitCarriesARunningNoteToTheNewRate) {
    make(&null_);
    // Square 1 is enabled before its length is loaded, so the length counter takes the load.
    write(0x4015, 0x01);
    write(0x4000, 0x9F);  // constant volume 15, length counting
    write(0x4002, 0xFD);  // timer 253: 440.4 Hz
    write(0x4003, 0x20);  // 19 frames
    for (int f = 0; f < 5; ++f) {
        bridge_->render_frame();
        // The CPU clock advances about one frame of cycles between renders.
        g_cpu_context.total_cycles += 29780;
    }

    capture_sound_mgr mgr(22050, 16);
    sound_ = &mgr;
    bridge_->reinit();
    EXPECT_EQ(bridge_->core->sample_rate, 22050);
    EXPECT_EQ(bridge_->core->sample_bits, 16);
    // About 81.17 CPU cycles per sample at 22,050 Hz, in 16.16 fixed point.
    EXPECT_EQ(bridge_->core->cycles_per_sample, 5319479);
    // The envelope table is rescaled to 367 samples per frame (22050 / 60, rounded down).
    EXPECT_EQ(g_apu_env_table[0], 5 * 367);
    for (int f = 0; f < 30; ++f) bridge_->render_frame();
    // 368 samples of 2 bytes each per block.
    EXPECT_EQ(mgr.block_bytes(), 736u);
    EXPECT_EQ(mgr.bytes.size(), 30u * 736u);

    const std::vector<int32_t> s = mgr.levels();
    ASSERT_EQ(s.size(), 30u * 368u);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 15 * 256) << "signed 16-bit samples";
    int last = -1;
    for (int i = 0; i < static_cast<int>(s.size()); ++i) {
        // Index of the last sample at full amplitude, that is, where the note stops.
        if (std::abs(s[i]) == 15 * 256) last = i;
    }
    // The core's frame is 367 samples at 22,050 Hz.
    EXPECT_NEAR(last, 19 * 367, 20);
    // Only samples before the note ended are used for the pitch check.
    const std::vector<int32_t> head(s.begin(), s.begin() + last);
    EXPECT_NEAR(apu_test::crossing_frequency(head, 22050, 50), 440.4, 440.4 * 0.005);
}

TEST_F(ApuBridge, ReinitKeepsChannelsRingsAndKind) {
    make(&null_);
    // An expansion kind and a queued write are set on the old core to see both survive reinit.
    bridge_->core->ext_chip_flags = APU_EXT_VRC6;
    write(0x4002, 0x44);
    capture_sound_mgr mgr(44100, 16);
    sound_ = &mgr;
    bridge_->reinit();
    EXPECT_EQ(bridge_->core->ext_chip_flags, APU_EXT_VRC6);
    EXPECT_NE(bridge_->core->write_queue.read_index, bridge_->core->write_queue.write_index);
    bridge_->render_frame();
    EXPECT_EQ(bridge_->core->rect[0].reg[2], 0x44);
}

TEST_F(ApuBridge, MismatchedManagerCannotOverrunItsBlock) {
    capture_sound_mgr eight(22050, 8);
    make(&eight);
    capture_sound_mgr sixteen(22050, 16);
    sound_ = &sixteen;  // switched without reinit: the core still writes bytes
    // The 16-bit manager's block is 736 bytes; the whole block is filled and its last byte is
    // still the 8-bit silence 0x80.
    bridge_->render_frame();
    EXPECT_EQ(sixteen.bytes.size(), 736u);
    EXPECT_EQ(sixteen.bytes[735], 0x80);
}

TEST_F(ApuBridge, SnapshotTakesTheAppliedRegisters) {
    make(&null_);
    // 0xEE marks the entries snapshot_regs leaves alone.
    for (int i = 0; i < 24; ++i) bridge_->reg_shadow[i] = 0xEE;
    const uint8_t values[20] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x41, 0x25, 0x13, 0x14};
    // Writes $4000 to $4013 in turn, each with its own value.
    for (int i = 0; i < 20; ++i) write(0x4000 + i, values[i]);
    bridge_->render_frame();
    bridge_->snapshot_regs();
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14, 15, 16, 18, 19}) {
        EXPECT_EQ(bridge_->reg_shadow[i], values[i]) << i;
    }
    EXPECT_EQ(bridge_->reg_shadow[17], 0x25) << "the DAC level";
    // Entries 9 and 13 ($4009, $400D) and 20 onward keep 0xEE, so the snapshot skips them.
    for (int i : {9, 13, 20, 21, 22, 23}) EXPECT_EQ(bridge_->reg_shadow[i], 0xEE) << i;
}

}  // namespace
