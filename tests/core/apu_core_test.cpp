// APU tables, status side, write rings and expansion entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/apu_core.h"
#include "support/apu_fixture.h"
#include "support/chip_kit.h"

namespace {

using apu_test::ApuFixture;

class ApuTables : public ApuFixture {};

TEST_F(ApuTables, CyclesPerSampleAndRateScaledTables) {
    struct Case {
        int rate, refresh;
        int32_t cycles;
    };
    const Case cases[] = {{44100, 60, 2659739}, {22050, 60, 5319479}, {11025, 60, 10638959},
                          {44100, 50, 2659739}};
    for (const Case& c : cases) {
        make(c.rate, c.refresh, 16);
        const int s = c.rate / c.refresh;
        EXPECT_EQ(core_->cycles_per_sample, c.cycles) << c.rate;
        EXPECT_EQ(core_->samples_per_frame, s);
        EXPECT_EQ(g_apu_env_table[0], 5 * s);
        EXPECT_EQ(g_apu_env_table[15], 80 * s);
        EXPECT_EQ(g_apu_linear_table[0], 0);
        EXPECT_EQ(g_apu_linear_table[127], 127 * 5 * s);
        for (int i = 0; i < 32; ++i) EXPECT_EQ(g_apu_length_table[i], s * apu_length_values[i] * 5);
    }
}

TEST_F(ApuTables, LengthValues) {
    const uint8_t expected[32] = {5,  127, 10, 1,  19, 2,  40, 3,  80, 4,  30, 5,  7,  6,  13, 7,
                                  6,  8,   12, 9,  24, 10, 48, 11, 96, 12, 36, 13, 8,  14, 16, 15};
    for (int i = 0; i < 32; ++i) EXPECT_EQ(apu_length_values[i], expected[i]) << i;
}

// The long sequence is a maximal-length one: rebuilding it from the running
// register gives a rotation of the same 32,767 steps, and no shorter period.
TEST_F(ApuTables, LongNoiseRepeatsAfter32767Steps) {
    const std::vector<uint8_t> first(g_noise_long, g_noise_long + 32767);
    apu_build_tables(735);
    const std::vector<uint8_t> second(g_noise_long, g_noise_long + 32767);

    auto rotation_of = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int shift) {
        for (int i = 0; i < 32767; ++i) {
            if (a[i] != b[(i + shift) % 32767]) return false;
        }
        return true;
    };
    // Find where `second` starts inside `first` from a 32-step window.
    int found = -1;
    for (int k = 0; k < 32767 && found < 0; ++k) {
        bool match = true;
        for (int i = 0; i < 32 && match; ++i) match = second[i] == first[(k + i) % 32767];
        if (match && rotation_of(second, first, k)) found = k;
    }
    EXPECT_GE(found, 0) << "second build is not a rotation of the first";
    for (int divisor : {7, 31, 151}) {
        EXPECT_FALSE(rotation_of(first, first, 32767 / divisor)) << "repeats after " << 32767 / divisor;
    }
    EXPECT_EQ(std::count(first.begin(), first.end(), 0), 16384);
}

class ApuStatus : public ApuFixture {};

TEST_F(ApuStatus, ReadsOfOtherRegistersGiveTheHighByte) {
    EXPECT_EQ(apu_read_status(0x4000), 0x40);
    EXPECT_EQ(apu_read_status(0x4013), 0x40);
    EXPECT_EQ(apu_read_status(0x4015), 0x00);
}

int frames_until_clear(uint8_t bit, int limit) {
    for (int frame = 0; frame < limit; ++frame) {
        if (!(apu_read_status(0x4015) & bit)) return frame;
        apu_age_status_lengths();
    }
    return limit;
}

TEST_F(ApuStatus, LengthCounterLastsItsFramesInBothModes) {
    struct Case {
        uint32_t reg;    // length register
        uint8_t bit;
        bool five_step;
        int frames;
    };
    const Case cases[] = {
        {0x4003, 0x01, false, 127}, {0x4007, 0x02, false, 127}, {0x400B, 0x04, false, 127},
        {0x400F, 0x08, false, 127}, {0x4003, 0x01, true, 159},  {0x400F, 0x08, true, 159},
    };
    for (const Case& c : cases) {
        make(44100, 60, 16);
        write(0x4017, c.five_step ? 0x80 : 0x00);
        render(1);  // the mode takes effect on the render side
        write(0x4015, 0x0F);
        write(c.reg, 0x08);  // length index 1: 127 frames
        EXPECT_EQ(frames_until_clear(c.bit, 400), c.frames) << std::hex << c.reg;
    }
}

TEST_F(ApuStatus, HaltKeepsTheBitUntilTheChannelIsDisabled) {
    write(0x4015, 0x01);
    write(0x4000, 0x20);
    write(0x4003, 0x08);
    EXPECT_EQ(frames_until_clear(0x01, 1000), 1000);
    write(0x4015, 0x00);
    EXPECT_EQ(apu_read_status(0x4015) & 1, 0);
}

TEST_F(ApuStatus, LengthLoadWhileDisabledDoesNotStartTheChannel) {
    write(0x4015, 0x00);
    write(0x4003, 0x08);
    EXPECT_EQ(apu_read_status(0x4015) & 1, 0);
}

TEST_F(ApuStatus, TriangleControlHoldsItsLength) {
    write(0x4015, 0x04);
    write(0x4008, 0x80);
    write(0x400B, 0x18);  // length index 3: 2 frames
    EXPECT_EQ(frames_until_clear(0x04, 50), 50);
}

TEST_F(ApuStatus, DmcOneByteSampleRaisesItsInterrupt) {
    write(0x4010, 0x80);
    write(0x4013, 0x00);
    write(0x4015, 0x10);
    EXPECT_EQ(apu_read_status(0x4015), 0x10);
    EXPECT_EQ(apu_dmc_irq_sync(1), 1);
    EXPECT_EQ(apu_read_status(0x4015), 0x80);
    EXPECT_EQ(apu_dmc_irq_sync(30000), 0) << "only one interrupt per ended sample";
    EXPECT_EQ(apu_read_status(0x4015), 0x80);

    write(0x4010, 0x00);
    EXPECT_EQ(apu_read_status(0x4015), 0x00);

    write(0x4010, 0x80);
    write(0x4015, 0x10);
    EXPECT_EQ(apu_dmc_irq_sync(1), 1);
    write(0x4015, 0x00);
    EXPECT_EQ(apu_read_status(0x4015), 0x00);
}

TEST_F(ApuStatus, DmcRestartAfterEndAndLoop) {
    write(0x4010, 0x0F);  // rate 54 cycles per bit, no IRQ
    write(0x4013, 0x01);  // 17 bytes
    write(0x4015, 0x10);
    EXPECT_EQ(apu_dmc_irq_sync(17 * 8 * 54 + 1), 0);
    EXPECT_EQ(apu_read_status(0x4015), 0x00);
    write(0x4015, 0x10);
    EXPECT_EQ(apu_read_status(0x4015), 0x10);

    write(0x4010, 0xCF);  // loop with IRQ enabled: never ends, never interrupts
    write(0x4015, 0x10);
    EXPECT_EQ(apu_dmc_irq_sync(100000), 0);
    EXPECT_EQ(apu_read_status(0x4015), 0x10);
}

TEST_F(ApuStatus, DmcByteCountFollowsItsRate) {
    // 17 bytes at 428 cycles per bit take 58,208 cycles.
    write(0x4010, 0x80);
    write(0x4013, 0x01);
    write(0x4015, 0x10);
    EXPECT_EQ(apu_dmc_irq_sync(1), 0);  // the first byte starts at once
    EXPECT_EQ(apu_dmc_irq_sync(16 * 8 * 428 - 2), 0);
    EXPECT_EQ(apu_read_status(0x4015) & 0x10, 0x10);
    EXPECT_EQ(apu_dmc_irq_sync(2), 1);
}

// A frame's step runs to its end after a sample ends with its interrupt: a game that
// re-arms a one-byte sample from the interrupt, frame after frame, through $4015 alone,
// then arms a 33-byte sample (112,992 cycles) sees that one end in its fourth frame,
// as any 33-byte sample does, and its bit 4 set until then.
TEST_F(ApuStatus, ASampleArmedAfterInterruptsRunsItsFullLength) {
    constexpr int32_t kFrame = 29781;
    write(0x4010, 0x80);  // interrupt on, 3,424 cycles a byte
    write(0x4013, 0x00);
    write(0x4015, 0x10);
    for (int f = 0; f < 40; ++f) {
        ASSERT_EQ(apu_dmc_irq_sync(kFrame), 1) << "frame " << f;
        write(0x4015, 0x10);  // the handler re-arms it
    }
    EXPECT_GE(core_->dmc.st_counter, 0);
    EXPECT_LT(core_->dmc.st_counter, 8 * 428);

    apu_dmc_irq_sync(kFrame);  // the last one-byte sample ends
    write(0x4013, 0x02);
    write(0x4015, 0x10);
    std::vector<int> interrupts;
    std::vector<int> playing;
    for (int f = 0; f < 5; ++f) {
        interrupts.push_back(apu_dmc_irq_sync(kFrame));
        playing.push_back(apu_read_status(0x4015) & 0x10 ? 1 : 0);
    }
    EXPECT_EQ(interrupts, (std::vector<int>{0, 0, 0, 1, 0}));
    EXPECT_EQ(playing, (std::vector<int>{1, 1, 1, 0, 0}));
}

class ApuQueue : public ApuFixture {};

TEST_F(ApuQueue, OnlySoundRegistersAreQueued) {
    for (uint32_t a : {0x3FFFu, 0x4014u, 0x4016u, 0x4018u, 0x8000u}) apu_queue_write(a, 1);
    EXPECT_EQ(core_->write_queue.write_index, 0u);
    for (uint32_t a : {0x4000u, 0x4013u, 0x4015u, 0x4017u}) apu_queue_write(a, 1);
    EXPECT_EQ(core_->write_queue.write_index, 4u);
}

TEST_F(ApuQueue, EntriesCarryTheCycleCountAndApplyInOrder) {
    g_cpu_context.total_cycles = 1234;
    render(0);  // the render clock follows the CPU
    write(0x4002, 0x10);
    write(0x4002, 0x20);
    EXPECT_EQ(core_->write_queue.entries[0].stamp, 1234u);
    EXPECT_EQ(core_->write_queue.entries[1].stamp, 1234u);
    EXPECT_EQ(core_->rect[0].reg[2], 0x00) << "the render side waits for the renderer";
    render(1);
    EXPECT_EQ(core_->rect[0].reg[2], 0x20);
    EXPECT_EQ(core_->write_queue.read_index, core_->write_queue.write_index);
}

// More writes in one frame than the ring holds: nothing is lost or reordered,
// the oldest ones simply take effect early.
TEST_F(ApuQueue, FullRingAppliesItsOldestEntry) {
    write(0x4011, 0x11);
    for (int i = 1; i < 4095; ++i) write(0x4011, 0x22);
    EXPECT_EQ(core_->dmc.reg[1], 0) << "4095 entries still fit";
    write(0x4011, 0x33);
    EXPECT_EQ(core_->dmc.reg[1], 0x11) << "the oldest entry made room";
    for (int i = 0; i < 6000; ++i) write(0x4011, static_cast<uint8_t>(i & 0x7F));
    write(0x4002, 0x5A);
    write(0x4011, 0x44);
    render(1);
    EXPECT_EQ(core_->dmc.reg[1], 0x44);
    EXPECT_EQ(core_->rect[0].reg[2], 0x5A);
    EXPECT_EQ(core_->write_queue.read_index, core_->write_queue.write_index);
}

// An entry left pending when the 32-bit cycle count wraps is still applied,
// and so is everything queued behind it.
TEST_F(ApuQueue, StampsAreComparedAcrossTheCycleWrap) {
    write(0x4015, 0x01);
    write(0x4000, 0xBF);
    write(0x4002, 0x00);
    g_cpu_context.total_cycles = 0xFFFFFF00u;
    render(1);  // applies the setup, render clock = 0xFFFFFF00
    g_cpu_context.total_cycles = 0xFFFFFFF0u;
    write(0x4003, 0x02);  // start a note late in the frame
    g_cpu_context.total_cycles = 0x00000010u;
    render(1);  // 0xFFFFFF00 is before the stamp: stays queued
    EXPECT_EQ(core_->rect[0].on, 0);
    std::vector<int32_t> s = render(100);
    EXPECT_EQ(core_->rect[0].on, 1);
    EXPECT_GT(*std::max_element(s.begin(), s.end()), 3000);

    g_cpu_context.total_cycles = 0x00000020u;
    write(0x4015, 0x00);
    render(2);
    EXPECT_EQ(core_->rect[0].on, 0);
    EXPECT_EQ(core_->write_queue.read_index, core_->write_queue.write_index);
}

TEST_F(ApuQueue, ResetEmptiesRingsAndClearsTheKind) {
    write(0x4002, 1);
    apu_queue_ext_write(0x9000, 1);
    core_->ext_chip_flags = APU_EXT_VRC6;
    g_apu_frame_step = 4;
    apu_reset();
    EXPECT_EQ(core_->write_queue.write_index, core_->write_queue.read_index);
    EXPECT_EQ(core_->ext_queue.write_index, core_->ext_queue.read_index);
    EXPECT_EQ(core_->ext_chip_flags, 0);
    EXPECT_EQ(g_apu_frame_step, 5);
    EXPECT_EQ(core_->rect[0].ones_complement, 1);
    EXPECT_EQ(core_->rect[1].ones_complement, 0);
    EXPECT_EQ(core_->vrc6.master_volume, 32);
    EXPECT_EQ(core_->s5b.master_volume, 32);
}

class ApuExpansion : public ApuFixture {};

TEST_F(ApuExpansion, LowestKindBitSelectsTheChip) {
    EXPECT_EQ(apu_ext_selected_kind(0), 0);
    EXPECT_EQ(apu_ext_selected_kind(APU_EXT_N163 | APU_EXT_S5B), APU_EXT_N163);
    EXPECT_EQ(apu_ext_selected_kind(APU_EXT_VRC7 | APU_EXT_MMC5), APU_EXT_VRC7);
    EXPECT_EQ(apu_ext_selected_kind(0xC0), 0);

    chip_kit::fake_chip chip(APU_EXT_MMC5);
    core_->ext_chip_flags = APU_EXT_MMC5 | APU_EXT_S5B;
    apu_queue_ext_write(0x5000, 7);
    core_->ext_chip_flags = APU_EXT_VRC6 | APU_EXT_MMC5;  // another chip wins: dropped
    apu_queue_ext_write(0x5001, 8);
    render(1);
    EXPECT_TRUE(chip.writes.empty());
    core_->ext_chip_flags = APU_EXT_MMC5 | APU_EXT_S5B;
    apu_queue_ext_write(0x5002, 9);
    render(1);
    ASSERT_EQ(chip.writes.size(), 1u);
    EXPECT_EQ(chip.writes[0].address, 0x5002u);
    EXPECT_EQ(chip.writes[0].value, 9);
}

TEST_F(ApuExpansion, EntriesReachTheChipAtTheirStamp) {
    chip_kit::fake_chip chip(APU_EXT_VRC6);
    core_->ext_chip_flags = APU_EXT_VRC6;
    const uint32_t step = core_->cycles_per_sample >> 16;
    g_cpu_context.total_cycles = step * 10 + 1;
    apu_queue_ext_write(0x9000, 1);
    render(11);
    EXPECT_TRUE(chip.writes.empty());
    // The renderer's clock restarts from the CPU count: due at the next sample.
    render(1);
    ASSERT_EQ(chip.writes.size(), 1u);
}

// The chip renders runs of samples between due entries, one call per run,
// with each entry applied just before the sample at its stamp.
TEST_F(ApuExpansion, ChipRendersChunksBetweenDueEntries) {
    chip_kit::fake_chip chip(APU_EXT_N163);
    core_->ext_chip_flags = APU_EXT_N163;
    const uint32_t step = core_->cycles_per_sample >> 16;
    g_cpu_context.total_cycles = 0;
    apu_queue_ext_write(0x4800, 1);  // due at sample 0
    g_cpu_context.total_cycles = step * 100;
    apu_queue_ext_write(0x4800, 2);  // sample 100
    apu_queue_ext_write(0x4800, 3);  // same stamp, same sample
    g_cpu_context.total_cycles = step * 100 + 1;
    apu_queue_ext_write(0xF800, 4);  // between samples 100 and 101: before 101
    g_cpu_context.total_cycles = step * 700;
    apu_queue_ext_write(0x4800, 5);  // sample 700
    core_->render_clock = 0;
    render(735);
    EXPECT_EQ(chip.chunks, (std::vector<int>{100, 1, 256, 256, 87, 35}));
    ASSERT_EQ(chip.writes.size(), 5u);
    const int64_t at[] = {0, 100, 100, 101, 700};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(chip.writes[i].value, i + 1);
        EXPECT_EQ(chip.writes[i].at_sample, at[i]) << i;
    }
    // A console write due between them splits the run too.
    chip.chunks.clear();
    g_cpu_context.total_cycles = step * 50;
    write(0x4002, 1);
    core_->render_clock = 0;
    render(60);
    EXPECT_EQ(chip.chunks, (std::vector<int>{50, 10}));
}

TEST_F(ApuExpansion, ChipOutputIsMixedAndCanBeSwitchedOff) {
    chip_kit::fake_chip chip(APU_EXT_S5B);
    core_->ext_chip_flags = APU_EXT_S5B;
    chip.level = 1000;
    std::vector<int32_t> s = render(4);
    EXPECT_EQ(s[3], 1000);
    core_->channel_on[5] = 0;
    s = render(4);
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(chip.rendered, 4);
    apu_render(nullptr, 10);
    EXPECT_EQ(chip.rendered, 4) << "a drain without output runs no chip";
}

TEST_F(ApuExpansion, ReadEventsOnlyForNamco163) {
    core_->ext_chip_flags = APU_EXT_VRC6;
    EXPECT_EQ(apu_ext_read(0x4800), 0);
    EXPECT_EQ(core_->ext_queue.write_index, 0u);
    core_->ext_chip_flags = APU_EXT_N163;
    g_cpu_context.total_cycles = 77;
    EXPECT_EQ(apu_ext_read(0x4800), 0);
    ASSERT_EQ(core_->ext_queue.write_index, 1u);
    EXPECT_EQ(core_->ext_queue.entries[0].address, 0x4800u | kApuExtReadEvent);
    EXPECT_EQ(core_->ext_queue.entries[0].stamp, 77u);
}

TEST_F(ApuExpansion, FullExpansionRingHandsItsOldestToTheChip) {
    chip_kit::fake_chip chip(APU_EXT_N163);
    core_->ext_chip_flags = APU_EXT_N163;
    for (int i = 0; i < 4095; ++i) apu_queue_ext_write(0xF800, static_cast<uint8_t>(i));
    EXPECT_TRUE(chip.writes.empty());
    apu_queue_ext_write(0xF800, 0xEE);
    ASSERT_EQ(chip.writes.size(), 1u);
    EXPECT_EQ(chip.writes[0].value, 0);
    render(1);
    ASSERT_EQ(chip.writes.size(), 4096u);
    EXPECT_EQ(chip.writes.back().value, 0xEE);
    for (size_t i = 1; i < 4095; ++i) ASSERT_EQ(chip.writes[i].value, static_cast<uint8_t>(i));
}

TEST_F(ApuExpansion, RateChangesAndResetsReachTheChip) {
    chip_kit::fake_chip chip(APU_EXT_VRC7);
    ASSERT_TRUE(apu_set_rates(22050, 60, 16));
    EXPECT_EQ(chip.rate_changes, 1);
    EXPECT_EQ(chip.last_rate, 22050);
    apu_reset();
    EXPECT_EQ(chip.resets, 1);
}

TEST(ApuCreate, RefusesUnusableRates) {
    apu_core* saved = g_apu_core;
    EXPECT_EQ(apu_create(0, 60, 8), nullptr);
    EXPECT_EQ(apu_create(44100, 0, 8), nullptr);
    EXPECT_EQ(apu_create(-5, 60, 8), nullptr);
    EXPECT_EQ(apu_create(5000000, 60, 8), nullptr);
    EXPECT_EQ(g_apu_core, saved) << "a refused core touches nothing";
    apu_core* c = apu_create(44100, 60, 16);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(g_apu_core, c);
    EXPECT_EQ(c->filter_type, 1);
    for (uint8_t on : c->channel_on) EXPECT_EQ(on, 1);
    EXPECT_FALSE(apu_set_rates(0, 60, 16));
    EXPECT_EQ(c->sample_rate, 44100);
    apu_destroy(c);
    EXPECT_EQ(g_apu_core, nullptr);
    g_apu_core = saved;
}

}  // namespace
