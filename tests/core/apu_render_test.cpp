// Channel synthesis measured from rendered PCM: pitch, level, durations,
// onsets, filters and output formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/apu_core.h"
#include "support/apu_fixture.h"
#include "support/chip_kit.h"

namespace {

using apu_test::ApuFixture;
using apu_test::best_lag;
using apu_test::crossing_frequency;
using apu_test::kCpuClock;

// Both pitch tests run at each of these output rates.
constexpr int kRates[] = {22050, 44100};

class ApuPitch : public ApuFixture {};

TEST_F(ApuPitch, Rectangle) {
    for (int rate : kRates) {
        for (int timer : {40, 253, 700}) {
            for (uint32_t base : {0x4000u, 0x4004u}) {
                make(rate, 60, 16);
                // Both pulses are enabled each time, so either base can be tested. The high timer
                // bits go last, in $4003 or $4007.
                write(0x4015, 0x03);
                write(base + 0, 0xBF);  // 50% duty, halted, constant volume 15
                write(base + 2, timer & 0xFF);
                write(base + 3, static_cast<uint8_t>(timer >> 8));
                const std::vector<int32_t> s = render(rate);
                // Timer 253, for example, gives kCpuClock / 4064, the 440.4 Hz of the machine
                // test.
                const double expected = kCpuClock / (16.0 * (timer + 1));
                // The first 100 samples are skipped, and the pitch must be within 0.5%.
                EXPECT_NEAR(crossing_frequency(s, rate, 100), expected, expected * 0.005)
                    << "rate " << rate << " timer " << timer << " channel " << (base == 0x4004);
            }
        }
    }
}

TEST_F(ApuPitch, Triangle) {
    for (int rate : kRates) {
        for (int timer : {31, 63, 200}) {
            make(rate, 60, 16);
            write(0x4015, 0x04);
            write(0x4008, 0xFF);  // control set: plays as long as it is not stopped
            write(0x400A, timer & 0xFF);
            write(0x400B, static_cast<uint8_t>(timer >> 8));
            const std::vector<int32_t> s = render(rate);
            // The triangle takes 32 timer steps per cycle, twice the rectangle's 16. The first
            // quarter second is skipped before counting.
            const double expected = kCpuClock / (32.0 * (timer + 1));
            EXPECT_NEAR(crossing_frequency(s, rate, rate / 4), expected, expected * 0.005)
                << "rate " << rate << " timer " << timer;
        }
    }
}

// Short-mode noise repeats every 93 steps of its period: the autocorrelation
// peaks at a whole number of those repeats.
TEST_F(ApuPitch, NoisePeriods) {
    for (int rate : kRates) {
        for (int index : {3, 4, 8, 11}) {
            make(rate, 60, 16);
            write(0x4015, 0x08);
            write(0x400C, 0x3F);
            // Bit 7 selects short mode and the low nibble picks the period index.
            write(0x400E, static_cast<uint8_t>(0x80 | index));
            write(0x400F, 0x00);
            const std::vector<int32_t> s = render(rate * 3 / 2);
            // One 93-step sequence expressed in output samples: steps times CPU cycles per step,
            // times samples per CPU cycle.
            const double seq_samples = 93.0 * apu_noise_periods[index] * rate / kCpuClock;
            // The lag aimed at is the multiple of the sequence closest to 2000 samples. If a
            // sequence were 250 samples long, that would be 8 repeats and an expected lag of 2000.
            const int repeats = std::max(1, static_cast<int>(std::lround(2000.0 / seq_samples)));
            const double expected = seq_samples * repeats;
            // Narrow enough to exclude the neighbouring 31-step sub-period peaks.
            const int spread = std::max(2, static_cast<int>(expected * 0.012));
            const int lag = best_lag(s, 500, 20000, static_cast<int>(expected) - spread,
                                     static_cast<int>(expected) + spread);
            // The tolerance is 0.5% of the lag, but never less than one sample.
            EXPECT_NEAR(lag, expected, std::max(1.0, expected * 0.005))
                << "rate " << rate << " index " << index;
        }
    }
}

// 0x0F played least significant bit first: four steps up, four down, so the
// level repeats every 8 bits.
TEST_F(ApuPitch, DmcRate) {
    for (int rate : kRates) {
        for (int index : {0, 8, 12}) {
            make(rate, 60, 16);
            // Every sample byte is 0x0F, so the level pattern repeats with each byte.
            std::fill(prg_.begin(), prg_.end(), 0x0F);
            write(0x4011, 64);
            // 0x40 sets looping and the low nibble picks the rate. The DAC starts at 64, which
            // leaves room for the four steps up.
            write(0x4010, static_cast<uint8_t>(0x40 | index));  // loop
            write(0x4012, 0x00);
            write(0x4013, 0xFF);
            write(0x4015, 0x10);
            const std::vector<int32_t> s = render(rate);
            // Each bit takes one DMC period and a level cycle spans eight bits. The frequency is
            // therefore the clock divided by eight periods.
            const double expected = kCpuClock / (8.0 * apu_dmc_periods[index]);
            EXPECT_NEAR(crossing_frequency(s, rate, rate / 4, 64), expected, expected * 0.005)
                << "rate " << rate << " index " << index;
        }
    }
}

class ApuLevel : public ApuFixture {};

TEST_F(ApuLevel, ConstantVolumePulsePeak) {
    for (int volume : {15, 7, 1}) {
        make(44100, 60, 16);
        write(0x4015, 0x01);
        // 0xB0 gives 50% duty, length halt and constant volume; the low nibble is the volume.
        write(0x4000, static_cast<uint8_t>(0xB0 | volume));
        write(0x4002, 0x90);  // timer 400: one duty step per ten samples
        write(0x4003, 0x01);
        const std::vector<int32_t> s = render(4410);
        // The peak is exactly volume * 256, for example 1792 for volume 7, and the trough is its
        // negative.
        EXPECT_EQ(*std::max_element(s.begin(), s.end()), volume * 256) << volume;
        EXPECT_EQ(*std::min_element(s.begin(), s.end()), -volume * 256) << volume;
    }
}

TEST_F(ApuLevel, EnvelopeFadesOut) {
    write(0x4015, 0x01);
    // With bits 4 and 5 clear, the envelope, not a constant volume, sets the level.
    write(0x4000, 0x83);  // envelope period 3: one step per frame
    write(0x4002, 0x90);
    write(0x4003, 0x09);  // 127 frames
    const std::vector<int32_t> s = render(735 * 20);
    // Away from the frame edges, where the previous step's level still decays.
    auto peak = [&](int frame) {
        int32_t m = 0;
        // Samples 100 to 699 of the frame are scanned.
        for (int i = frame * 735 + 100; i < frame * 735 + 700; ++i) m = std::max(m, std::abs(s[i]));
        return m;
    };
    // The envelope steps at the first sample already, then once a frame.
    EXPECT_EQ(peak(0), 14 * 256);
    EXPECT_EQ(peak(6), 8 * 256);
    EXPECT_EQ(peak(14), 0);
    EXPECT_EQ(peak(19), 0) << "without loop the envelope stays at 0";
}

// Up to the last sample holding a fresh duty step of a volume-15 pulse.
int sounding_samples(const std::vector<int32_t>& s) {
    int last = -1;
    for (int i = 0; i < static_cast<int>(s.size()); ++i) {
        if (std::abs(s[i]) == 15 * 256) last = i;
    }
    // One past the last full-level sample. This is 0 if the pulse never reached 15 * 256.
    return last + 1;
}

TEST_F(ApuLevel, LengthDurationsFourAndFiveStep) {
    struct Case {
        uint8_t mode;
        uint8_t length_reg;
        double frames;
    };
    const Case cases[] = {
        {0x00, 0x20, 19}, {0x80, 0x20, 19 * 5 / 4.0}, {0x00, 0xA0, 24}, {0x80, 0xA0, 30},
    };
    for (const Case& c : cases) {
        make(44100, 60, 16);
        write(0x4017, c.mode);
        write(0x4015, 0x01);
        write(0x4000, 0x9F);  // length runs, constant volume 15
        write(0x4002, 0x90);
        // The | 0x01 supplies timer bit 8, giving timer 0x190 alongside $4002 = 0x90.
        write(0x4003, static_cast<uint8_t>(c.length_reg | 0x01));
        const std::vector<int32_t> s = render(735 * 35);
        const double expected = c.frames * 735;
        EXPECT_NEAR(sounding_samples(s), expected, 15) << "mode " << int(c.mode);
    }
}

TEST_F(ApuLevel, TriangleLinearCounterStopsIt) {
    write(0x4015, 0x04);
    write(0x4008, 0x08);  // linear load 8: two frames
    write(0x400A, 0x3F);
    write(0x400B, 0xF8);
    const std::vector<int32_t> s = render(735 * 6);
    int last_change = 0;
    for (int i = 1; i < static_cast<int>(s.size()); ++i) {
        // A jump of more than 300 between neighbouring samples counts as a triangle step.
        if (std::abs(s[i] - s[i - 1]) > 300) last_change = i;
    }
    EXPECT_NEAR(last_change, 2 * 735, 30);
}

// A write takes effect at the first sample whose clock reaches its stamp.
TEST_F(ApuLevel, WriteOnsetAtItsStamp) {
    // cycles_per_sample is fixed point with 16 fraction bits; this keeps its whole cycles, about
    // 40 at 44100 Hz.
    const uint32_t step = core_->cycles_per_sample >> 16;
    struct Case {
        uint32_t offset;  // stamp - render clock at the start of the frame
        int sample;
    };
    // A stamp exactly at the render clock sounds at sample 0. One cycle later pushes the note to
    // sample 1.
    const Case cases[] = {{0, 0},
                          {1, 1},
                          {step, 1},
                          {step * 300 - 3, 300},
                          {step * 300 + 1, 301},
                          {step * 700, 700}};
    for (const Case& c : cases) {
        make(44100, 60, 16);
        write(0x4015, 0x01);
        write(0x4000, 0xBF);
        write(0x4002, 0x90);
        const uint32_t start = 5000;
        g_cpu_context.total_cycles = start;
        // This applies the enable and duty writes, so the only change left is the $4003 write
        // below.
        render(1);  // applies the setup; render clock = start
        g_cpu_context.total_cycles = start + c.offset;
        write(0x4003, 0x01);
        write(0x4003, 0x01);  // same stamp: same sample
        // The CPU clock moves far ahead, past every sample rendered next.
        g_cpu_context.total_cycles = start + 30000;
        const std::vector<int32_t> s = render(c.sample + 5);
        if (c.sample > 0) {
            // The sample before the onset is still silent, and the onset sample is at full level.
            EXPECT_EQ(s[c.sample - 1], 0) << c.offset;
        }
        EXPECT_EQ(std::abs(s[c.sample]), 15 * 256) << c.offset;
    }
}

class ApuEdge : public ApuFixture {
protected:
    int32_t peak_of(int n) {
        const std::vector<int32_t> s = render(n);
        int32_t m = 0;
        for (int32_t v : s) m = std::max(m, std::abs(v));
        return m;
    }
    // Both pulses are enabled on each call. Only the four registers at base are written.
    void pulse(uint32_t base, int timer, uint8_t sweep = 0) {
        write(0x4015, 0x03);
        write(base + 0, 0xBF);
        write(base + 1, sweep);
        write(base + 2, timer & 0xFF);
        write(base + 3, static_cast<uint8_t>(timer >> 8));
    }
};

TEST_F(ApuEdge, RectangleBelowTimer8IsSilent) {
    pulse(0x4000, 7);
    EXPECT_EQ(peak_of(2000), 0);
    // make gives a fresh core, so the second case does not inherit the first one's state.
    make(44100, 60, 16);
    pulse(0x4000, 8);
    EXPECT_GT(peak_of(2000), 1000);
}

TEST_F(ApuEdge, SweepTargetAboveLimitMutesEvenWhenDisabled) {
    // The target is timer + (timer >> 1). 1400 + 700 = 2100 passes the 11-bit limit and mutes the
    // channel, while 1365 + 682 = 2047 just fits.
    pulse(0x4000, 1400, 0x01);  // shift 1, sweep off
    EXPECT_EQ(peak_of(2000), 0);
    make(44100, 60, 16);
    pulse(0x4000, 1365, 0x01);
    EXPECT_GT(peak_of(2000), 1000);
    make(44100, 60, 16);
    pulse(0x4000, 1400, 0x09);  // negate: no limit
    EXPECT_GT(peak_of(2000), 1000);
}

TEST_F(ApuEdge, NegatedSweepDiffersBetweenChannels) {
    // The first pulse subtracts one extra when negating: 100 - 50 - 1 = 49, and then 49 - 24 - 1 =
    // 24. The second gives 100 - 50 = 50, then 50 - 25 = 25.
    pulse(0x4000, 100, 0x89);  // enabled, period 0, negate, shift 1
    pulse(0x4004, 100, 0x89);
    // The first sweep step comes at the first sample, the next S / 2 later.
    render(1);
    EXPECT_EQ(core_->rect[0].period, 49);
    EXPECT_EQ(core_->rect[1].period, 50);
    // This stops a few samples short of the half-frame; the next eight samples cross it.
    render(735 / 2 - 4);
    EXPECT_EQ(core_->rect[0].period, 49);
    render(8);
    EXPECT_EQ(core_->rect[0].period, 24);
    EXPECT_EQ(core_->rect[1].period, 25);
}

TEST_F(ApuEdge, TriangleBelowTimer3HoldsItsLevel) {
    write(0x4015, 0x04);
    write(0x4008, 0xFF);
    write(0x400A, 2);
    write(0x400B, 0);
    // Timer 2 leaves the triangle still at its level, so the peak is 0; timer 3 plays.
    EXPECT_EQ(peak_of(2000), 0);
    make(44100, 60, 16);
    write(0x4015, 0x04);
    write(0x4008, 0xFF);
    write(0x400A, 3);
    write(0x400B, 0);
    EXPECT_GT(peak_of(2000), 1000);
}

TEST_F(ApuEdge, DacWritesMoveTheLevelAndDecayBack) {
    write(0x4011, 0x40);
    std::vector<int32_t> s = render(1);
    // The DAC value is kept times 256 and decays by 1/128 a sample: 16384 - 128 = 16256 after one.
    // The output is 13/16 of that.
    EXPECT_EQ(core_->dmc.level, 64 * 256 - (64 * 256 >> 7));
    EXPECT_EQ(s[0], core_->dmc.level * 13 >> 4);
    write(0x4011, 0x00);
    s = render(2000);
    // Dropping to 0 gives a negative step, which decays back to within 200 over 2000 samples.
    EXPECT_LT(s[0], 0);
    EXPECT_LT(std::abs(s.back()), 200);
}

TEST_F(ApuEdge, DisabledDmcFetchesNothing) {
    std::fill(prg_.begin(), prg_.end(), 0x55);
    write(0x4010, 0x4F);
    write(0x4013, 0x10);
    write(0x4015, 0x10);
    render(735);
    // $4013 = 0x10 gives a multi-byte sample on the fastest looping rate.
    EXPECT_GT(g_cpu_context.stall_cycles, 20) << "one stall cycle per fetched byte";

    make(44100, 60, 16);
    // Slot 4 is the DMC; muting it means no byte is fetched and the CPU is never stalled.
    core_->channel_on[4] = 0;
    write(0x4010, 0x4F);
    write(0x4013, 0x10);
    write(0x4015, 0x10);
    render(735);
    EXPECT_EQ(g_cpu_context.stall_cycles, 0);
}

TEST_F(ApuEdge, DmcAddressWrapsToBankStartAndUnmappedPagesReadZero) {
    prg_[0x7FFF] = 0xFF;  // $FFFF
    write(0x4011, 64);
    write(0x4010, 0x0F);
    // $4012 = 0xFF starts at $FFC0 and $4013 = 4 gives 4 * 16 + 1 = 65 bytes. The last byte comes
    // from $8000 after the wrap, leaving the address at $8001.
    write(0x4012, 0xFF);  // $FFC0
    write(0x4013, 0x04);  // 65 bytes: runs past $FFFF
    write(0x4015, 0x10);
    g_cpu_context.page[4] = nullptr;
    render(2000);
    EXPECT_EQ(core_->dmc.bits_left, 0);
    EXPECT_EQ(core_->dmc.address, 0x8001u);
}

TEST_F(ApuEdge, MutedChannelsAreNotRun) {
    core_->channel_on[0] = 0;
    pulse(0x4000, 253);
    EXPECT_EQ(peak_of(2000), 0);
    // A muted rectangle is skipped entirely: its duty step stays at 0 rather than merely being
    // silenced.
    EXPECT_EQ(core_->rect[0].duty_step, 0);
}

class ApuOutput : public ApuFixture {
protected:
    void SetUp() override {
        ApuFixture::SetUp();
        // The VRC6 flag makes the fake chip's level part of the mix.
        core_->ext_chip_flags = APU_EXT_VRC6;
    }
    chip_kit::fake_chip chip_{APU_EXT_VRC6};
};

TEST_F(ApuOutput, FilterTypes) {
    chip_.level = 10000;
    core_->filter_type = 1;
    std::vector<int32_t> s = render(3);
    // Filter 1 averages each sample with the previous one: (0 + 10000) / 2 = 5000, then 10000.
    EXPECT_EQ(s[0], 5000);
    EXPECT_EQ(s[1], 10000);
    EXPECT_EQ(s[2], 10000);

    // The shared filter memory is cleared, so filter 2 starts from 0 as well.
    apu_reset_shared_state();
    core_->filter_type = 2;
    s = render(60);
    // Filter 2 gives the new level three quarters of the weight at first, then climbs to within 3
    // of 10000.
    EXPECT_EQ(s[0], 7500);
    EXPECT_LT(s[0], s[1]);
    EXPECT_NEAR(s.back(), 10000, 3);
}

TEST_F(ApuOutput, ClampAndEightBitForm) {
    struct Case {
        int32_t mix;
        int32_t s16;
        uint8_t u8;
    };
    // The mix is clamped to 16 bits, and the 8-bit form is (s16 >> 8) + 0x80. For example, 256
    // gives 0x81 and -256 gives 0x7F.
    const Case cases[] = {{0, 0, 0x80},           {32767, 32767, 0xFF}, {-32768, -32768, 0x00},
                          {40000, 32767, 0xFF},   {-90000, -32768, 0x00}, {256, 256, 0x81},
                          {-256, -256, 0x7F}};
    for (const Case& c : cases) {
        chip_.level = c.mix;
        make(44100, 60, 16);
        // make replaces the core, so the chip flag has to be set again.
        core_->ext_chip_flags = APU_EXT_VRC6;
        EXPECT_EQ(render(1)[0], c.s16) << c.mix;
        make(44100, 60, 8);
        core_->ext_chip_flags = APU_EXT_VRC6;
        EXPECT_EQ(render(1)[0], c.u8) << c.mix;
    }
}

TEST_F(ApuOutput, NullOutputOnlyDrainsAndAdvances) {
    chip_.level = 1000;
    write(0x4002, 0x42);
    // With no output buffer, queued writes still reach the registers, but the filter memory stays
    // at 0 even with a chip level of 1000.
    apu_render(nullptr, 50);
    EXPECT_EQ(core_->rect[0].reg[2], 0x42);
    EXPECT_EQ(g_filter_prev, 0);
}

}  // namespace
