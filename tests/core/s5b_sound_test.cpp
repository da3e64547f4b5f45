// Sunsoft 5B sound from rendered PCM: tone pitch, noise and envelope rates (a
// period register N counts N clocks, 0 as 1), the register-7 mixes, the sixteen
// envelope shapes, long envelope periods and rate changes.
#include "core/s5b_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "core/ext_log_tables.h"
#include "support/chip_kit.h"

namespace {

using apu_test::kCpuClock;
using chip_kit::kMasterClock;
using chip_kit::peak;
using chip_kit::pitch;

class S5bSound : public chip_kit::ChipRig {
protected:
    void SetUp() override {
        ChipRig::SetUp();
        select(APU_EXT_S5B);
    }
    void begin(int r) {
        start(r);
        select(APU_EXT_S5B);
    }
    void reg(uint8_t r, uint8_t v) { poke({{0xC000, r}, {0xE000, v}}); }
    // Tone ch (0-2) with period tp and register 8 + ch = volume.
    void tone(int ch, int tp, uint8_t volume) {
        reg(static_cast<uint8_t>(2 * ch), static_cast<uint8_t>(tp & 0xFF));
        reg(static_cast<uint8_t>(2 * ch + 1), static_cast<uint8_t>(tp >> 8));
        reg(static_cast<uint8_t>(8 + ch), volume);
    }
    void envelope(int period, int shape) {
        reg(11, static_cast<uint8_t>(period & 0xFF));
        reg(12, static_cast<uint8_t>(period >> 8));
        reg(13, static_cast<uint8_t>(shape));
    }
    // A single channel's ±level in the mix: at volume v, or envelope level e.
    static int32_t volume_level(int v) { return ext_log_to_lin(32 + (15 - v) * 0x1000, 9); }
    static int32_t envelope_level(int e) {
        return e == 0 ? 0 : ext_log_to_lin(32 + (31 - e) * 0x800, 9) >> 7;
    }
    // Samples per step of a period register p at rate r: p clocks, 0 counting as 1.
    static double samples(int p, int r) { return std::max(p, 1) * r / (kMasterClock / 192); }
};

TEST_F(S5bSound, SilentUntilProgrammed) {
    EXPECT_EQ(peak(play(2000)), 0);
    tone(0, 253, 0x0F);  // no mix yet: register 7 is as reset left it
    EXPECT_EQ(peak(play(2000)), 0);
    reg(7, 0x3E);
    EXPECT_EQ(peak(play(2000)), -(-volume_level(15) >> 7));
}

TEST_F(S5bSound, TonePitch) {
    for (int r : {22050, 44100}) {
        // At 16 and 64 a period of N + 1 clocks would be a semitone and 26 cents flat.
        for (int tp : {16, 64, 253, 0xFFF}) {
            for (int ch = 0; ch < 3; ++ch) {
                begin(r);
                tone(ch, tp, 0x0F);
                reg(7, 0x38);
                const double expected = kCpuClock / (32.0 * tp);
                EXPECT_NEAR(pitch(play(r * 2), r), expected, expected * 0.005) << tp << " " << ch;
            }
        }
    }
}

// The noise generator steps its 17-bit shift register once per N clocks; with
// noise alone the mix changes sign whenever the register's output bit flips.
TEST_F(S5bSound, NoiseStepsEveryNClocks) {
    const int r = 44100;
    const int n = r;
    for (int period : {16, 31}) {
        begin(r);
        tone(0, 253, 0x0F);
        reg(6, static_cast<uint8_t>(period));
        reg(7, 0x37);
        const std::vector<int32_t> s = play(n);
        int flips = 0;
        for (size_t i = 1; i < s.size(); ++i) flips += (s[i] > 0) != (s[i - 1] > 0);
        // The same register stepped as many times as n samples hold N-clock periods.
        const int steps = static_cast<int>(n / samples(period, r));
        uint32_t lfsr = 1;
        int expected = 0;
        for (int k = 0; k < steps; ++k) {
            expected += (lfsr ^ (lfsr >> 1)) & 1;
            if (lfsr & 1) lfsr ^= 0x28000;
            lfsr >>= 1;
        }
        EXPECT_NEAR(flips, expected, 2) << "period " << period;
    }
}

// A period register of 0 runs as 1 for the tone, the noise and the envelope.
TEST_F(S5bSound, ZeroPeriodsRunAsOne) {
    enum { kTone, kNoise, kEnvelope };
    auto run = [&](int which, int p) {
        begin(44100);
        tone(0, which == kTone ? p : 100, which == kEnvelope ? 0x10 : 0x0F);
        if (which == kNoise) reg(6, static_cast<uint8_t>(p));
        if (which == kEnvelope) envelope(p, 10);  // falling then rising, repeated
        reg(7, which == kTone ? 0x3E : 0x37);     // tone A alone, or noise alone on A
        return play(3000);
    };
    for (int which : {kTone, kNoise, kEnvelope}) {
        EXPECT_EQ(run(which, 0), run(which, 1)) << which;
        EXPECT_NE(run(which, 1), run(which, 2)) << which;
    }
}

TEST_F(S5bSound, RegisterSevenMixes) {
    const int32_t a = volume_level(15);
    struct Case {
        uint8_t r7;
        std::set<int32_t> values;  // what the mix takes, once the noise runs
    };
    const Case cases[] = {
        {0x38, {a >> 7, -a >> 7}},                 // three tones, no noise
        {0x3F, {0}},                               // all off
        {0x07, {a >> 7, -a >> 7}},                 // noise alone
        {0x36, {(2 * a) >> 7, 0, (-2 * a) >> 7}},  // A with tone and noise
    };
    for (const Case& k : cases) {
        begin(44100);
        tone(0, 253, 0x0F);
        reg(6, 0x10);
        reg(7, k.r7);
        const std::vector<int32_t> s = play(20000);
        EXPECT_EQ(std::set<int32_t>(s.begin(), s.end()), k.values) << int{k.r7};
    }
    // Noise alone is not a tone: its sign changes far from periodically.
    begin(44100);
    tone(0, 253, 0x0F);
    reg(6, 0x10);
    reg(7, 0x37);
    const std::vector<int32_t> s = play(20000);
    std::set<int> runs;
    int run = 1;
    for (size_t i = 1; i < s.size(); ++i) {
        if ((s[i] > 0) == (s[i - 1] > 0)) {
            ++run;
        } else {
            runs.insert(run);
            run = 1;
        }
    }
    EXPECT_GT(runs.size(), 5u);
}

// Each shape's level over its first 64 steps, from its description: falling
// 31..0, rising 0..31, or held at 0 or 31, in two halves of 32 steps.
int expected_level(int shape, int i) {
    const int h = i & 31;
    const bool first = i < 32;
    const int down = 31 - h, up = h;
    switch (shape) {
    case 0: case 1: case 2: case 3: case 9: return first ? down : 0;
    case 4: case 5: case 6: case 7: case 13: return first ? up : 31;
    case 8: return down;
    case 10: return first ? down : up;
    case 11: return first ? down : 31;
    case 12: return up;
    case 14: return first ? up : down;
    default: return first ? up : 0;  // 15
    }
}

TEST_F(S5bSound, EnvelopeShapesOverTheirFirst64Steps) {
    const int r = 44100;
    for (int period : {20, 999}) {
        const double per_step = samples(period, r);
        for (int shape = 0; shape < 16; ++shape) {
            begin(r);
            tone(0, 100, 0x10);  // tone A at the envelope's level
            reg(7, 0x37);        // noise only, never clocked: the envelope's level itself
            envelope(period, shape);
            const std::vector<int32_t> s = play(static_cast<int>(per_step * 66));
            // After 64 steps the repeating shapes start again, the others hold.
            const bool repeats = shape == 8 || shape == 10 || shape == 12 || shape == 14;
            for (int i = 0; i < 66; ++i) {
                const int want = i < 64 ? expected_level(shape, i)
                                        : expected_level(shape, repeats ? i - 64 : 63);
                ASSERT_EQ(s[static_cast<int>((i + 0.5) * per_step)], envelope_level(want))
                    << "period " << period << " shape " << shape << " step " << i;
            }
        }
    }
}

TEST_F(S5bSound, WritingShapeRestartsTheEnvelope) {
    const int period = 499;
    const double per_step = samples(period, 44100);
    tone(0, 100, 0x10);
    reg(7, 0x37);
    envelope(period, 12);
    play(static_cast<int>(per_step * 10.5));
    reg(13, 12);  // the same value
    const std::vector<int32_t> s = play(static_cast<int>(per_step * 2));
    EXPECT_EQ(s[static_cast<int>(per_step * 0.5)], envelope_level(0));
    EXPECT_EQ(s[static_cast<int>(per_step * 1.5)], envelope_level(1));
}

TEST_F(S5bSound, LongEnvelopePeriodsStillStep) {
    // 0xFFFF and 0x8000: one step each 65536 or 32769 clocks of 111,861 Hz.
    for (int period : {0xFFFF, 0x8000}) {
        const int r = 11025;
        const double per_step = samples(period, r);
        begin(r);
        tone(0, 100, 0x10);
        reg(7, 0x37);
        envelope(period, 12);
        const std::vector<int32_t> s = play(static_cast<int>(per_step * 2.6));
        EXPECT_EQ(s[static_cast<int>(per_step * 0.5)], envelope_level(0)) << period;
        EXPECT_EQ(s[static_cast<int>(per_step * 1.5)], envelope_level(1)) << period;
        EXPECT_EQ(s[static_cast<int>(per_step * 2.5)], envelope_level(2)) << period;
    }
}

TEST_F(S5bSound, PitchAndEnvelopeUnchangedAfterTheRateChanges) {
    for (const chip_kit::rate_switch& k : chip_kit::kRateSwitches) {
        begin(k.from);
        tone(1, 253, 0x0F);
        reg(7, 0x38);
        play(k.from / 10);
        switch_rate(k.to);
        const double expected = kCpuClock / (32.0 * 253);
        EXPECT_NEAR(pitch(play(k.to), k.to), expected, expected * 0.005) << k.from << " -> " << k.to;

        begin(k.from);
        tone(0, 100, 0x10);
        reg(7, 0x37);
        envelope(999, 12);
        play(1);
        switch_rate(k.to);
        const double per_step = samples(999, k.to);
        const std::vector<int32_t> s = play(static_cast<int>(per_step * 6));
        EXPECT_EQ(s[static_cast<int>(per_step * 4.5)], envelope_level(4)) << k.from << " -> " << k.to;
    }
}

TEST_F(S5bSound, RegistersPastThirteenAndOtherPortsChangeNothing) {
    tone(0, 253, 0x0F);
    reg(7, 0x38);
    play(100);
    const apu_s5b_block before = core_->s5b;
    for (uint8_t r : {14, 15, 16, 0x80, 0xFF}) {
        kS5bChip.write(*core_, 0xC000, r);
        kS5bChip.write(*core_, 0xE000, 0x55);
    }
    kS5bChip.write(*core_, 0xC000, 0);
    kS5bChip.write(*core_, 0xA000, 0x77);
    kS5bChip.write(*core_, 0x8000, 0x77);
    apu_s5b_block after = core_->s5b;
    after.address = before.address;
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

}  // namespace
