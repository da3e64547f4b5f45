// MMC5 sound from rendered PCM: pitch, duty, enables, the length fade, the
// silent timer ranges and rate changes.
#include "core/mmc5_sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ext_log_tables.h"
#include "support/chip_kit.h"

namespace {

using apu_test::kCpuClock;
using chip_kit::peak;
using chip_kit::pitch;

class Mmc5Sound : public chip_kit::ChipRig {
protected:
    void SetUp() override {
        ChipRig::SetUp();
        select(APU_EXT_MMC5);
    }
    void begin(int r) {
        start(r);
        select(APU_EXT_MMC5);
    }
    // Pulse ch (0 or 1) with register 0 = r0, timer t, length index len.
    void pulse(int ch, uint8_t r0, int t, int len = 1) {
        const uint32_t base = 0x5000 + 4 * ch;
        poke({{0x5015, 0x03},
              {base, r0},
              {base + 2, static_cast<uint8_t>(t & 0xFF)},
              {base + 3, static_cast<uint8_t>(len << 3 | (t >> 8 & 7))}});
    }
    // One pulse at constant volume 15, unfaded, in the mix: its two halves and
    // the peak (the negative half, which the mix's shift rounds down).
    static int32_t raw() { return ext_log_to_lin(g_lin_to_log[15] + 32, 8, 30); }
    static int32_t high() { return raw() >> 8; }
    static int32_t low() { return -raw() >> 8; }
    static int32_t full() { return -low(); }
};

TEST_F(Mmc5Sound, SilentUntilEnabledThenStartedByALengthLoad) {
    poke({{0x5000, 0xBF}, {0x5002, 0xFD}, {0x5003, 0x08}});
    EXPECT_EQ(peak(play(4000)), 0) << "no $5015 bit 0";
    poke({{0x5015, 0x01}, {0x5003, 0x08}});
    const std::vector<int32_t> s = play(4000);
    EXPECT_EQ(peak(s), full());
    EXPECT_EQ(core_->mmc5.pulse[1].state, 0) << "pulse 2 stays off";
    poke(0x5015, 0x00);
    EXPECT_EQ(peak(play(100)), 0);
}

TEST_F(Mmc5Sound, PulsePitchAndDuty) {
    const int negative_steps[4] = {2, 4, 8, 12};
    for (int r : {22050, 44100}) {
        for (int t : {3, 60, 253, 1022}) {
            for (int duty = 0; duty < 4; ++duty) {
                const int ch = duty & 1;
                begin(r);
                pulse(ch, static_cast<uint8_t>(duty << 6 | 0x30 | 0xF), t);
                const std::vector<int32_t> s = play(r);
                const double expected = kCpuClock / (16.0 * (t + 1));
                if (t >= 60) {  // higher notes alias: their pitch is left to the longer waves
                    EXPECT_NEAR(pitch(s, r), expected, expected * 0.005) << t << " " << duty;
                }
                int negative = 0;
                for (int32_t v : s) {
                    ASSERT_TRUE(v == high() || v == low()) << v;
                    negative += v < 0;
                }
                EXPECT_NEAR(static_cast<double>(negative) / s.size(), negative_steps[duty] / 16.0,
                            0.01)
                    << t << " " << duty;
            }
        }
    }
}

TEST_F(Mmc5Sound, SilentTimerRanges) {
    for (int t : {0, 1, 2, 1023, 1500, 2047}) {
        begin(44100);
        pulse(0, 0xBF, t);
        EXPECT_EQ(peak(play(2000)), 0) << t;
    }
    for (int t : {3, 1022}) {
        begin(44100);
        pulse(0, 0xBF, t);
        EXPECT_EQ(peak(play(2000)), full()) << t;
    }
}

TEST_F(Mmc5Sound, LengthRunsOutIntoAFade) {
    // Length index 0: 5/64 s. Constant volume 15, the length counting.
    pulse(0, 0x9F, 253, 0);
    const int length = 5 * 44100 / 64;
    const std::vector<int32_t> s = play(length + 4000);
    EXPECT_EQ(peak(std::vector<int32_t>(s.begin(), s.begin() + length)), full());
    const int32_t fading = peak(std::vector<int32_t>(s.begin() + length + 300, s.begin() + length + 800));
    EXPECT_LT(fading, full());
    EXPECT_GT(fading, 0);
    EXPECT_EQ(peak(s, length + 2700), 0) << "faded out over about 2,600 samples";
    // A length load while enabled clears the fade.
    poke(0x5003, 0x08 | 0);
    EXPECT_EQ(peak(play(1000)), full());
    // With bit 5 the length never runs out.
    begin(44100);
    pulse(0, 0xBF, 253, 0);
    EXPECT_EQ(peak(play(44100), 40000), full());
}

TEST_F(Mmc5Sound, EnvelopeDecaysAndLoops) {
    pulse(0, 0x80 | 0x20 | 0x00, 253);  // envelope, period 0, looping
    const std::vector<int32_t> s = play(4000);
    // Steps every 8192 CPU clocks: the level falls to 0 and starts again at 15.
    int rises = 0;
    for (size_t i = 1; i < s.size(); ++i) rises += std::abs(s[i]) > std::abs(s[i - 1]) * 4;
    EXPECT_GT(rises, 0);
    EXPECT_EQ(peak(s), full());
}

TEST_F(Mmc5Sound, PitchAndLengthUnchangedAfterTheRateChanges) {
    for (const chip_kit::rate_switch& k : chip_kit::kRateSwitches) {
        begin(k.from);
        // Length index 1: 135/64 s, about 2.1 s.
        pulse(1, 0x9F, 253, 1);
        play(k.from);  // one second
        switch_rate(k.to);
        const double expected = kCpuClock / (16.0 * 254);
        const std::vector<int32_t> s = play(k.to * 3 / 2);
        EXPECT_NEAR(pitch(std::vector<int32_t>(s.begin(), s.begin() + k.to), k.to), expected,
                    expected * 0.005)
            << k.from << " -> " << k.to;
        // 1.11 s of the length were left: still full at 1.05 s, faded by 1.25 s.
        EXPECT_EQ(peak(std::vector<int32_t>(s.begin() + k.to, s.begin() + k.to * 105 / 100)), full());
        EXPECT_EQ(peak(s, k.to * 125 / 100), 0);
    }
}

TEST_F(Mmc5Sound, SweepAndUnlistedRegistersChangeNothing) {
    pulse(0, 0xBF, 253);
    play(100);
    const apu_mmc5_block before = core_->mmc5;
    for (uint32_t a : {0x5001u, 0x5005u, 0x5008u, 0x5012u, 0x5016u, 0x4FFFu, 0x15000u}) {
        kMmc5Chip.write(*core_, a, 0xFF);
    }
    EXPECT_EQ(std::memcmp(&before, &core_->mmc5, sizeof before), 0);
}

}  // namespace
