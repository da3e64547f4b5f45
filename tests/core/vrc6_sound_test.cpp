// VRC6 sound from rendered PCM: pulse and saw pitch, duty, levels, silence,
// register decoding and rate changes.
#include "core/vrc6_sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "core/ext_log_tables.h"
#include "support/chip_kit.h"

namespace {

using apu_test::kCpuClock;
using chip_kit::pitch;

// Each test starts with the VRC6 sound chip selected on the rig.
class Vrc6Sound : public chip_kit::ChipRig {
protected:
    void SetUp() override {
        ChipRig::SetUp();
        select(APU_EXT_VRC6);
    }
    // Pulse at base ($9000 or $A000): duty, volume 15, timer t, enabled.
    void pulse(uint32_t base, int duty, int t) {
        // Register 0 holds duty in bits 4 to 6 and volume 15 in the low nibble. Register 1 holds
        // the period's low 8 bits, and register 2 holds bit 7 (enable) plus the period's high
        // bits. Duty 3 with t = 0x3FF writes 0x3F, 0xFF and 0x83.
        poke({{base, static_cast<uint8_t>(duty << 4 | 0xF)},
              {base + 1, static_cast<uint8_t>(t & 0xFF)},
              {base + 2, static_cast<uint8_t>(0x80 | t >> 8)}});
    }
    // Saw: $B000 takes the accumulator rate, and $B001/$B002 take the period with the same
    // encoding and enable bit.
    void saw(int rate_value, int t) {
        poke({{0xB000, static_cast<uint8_t>(rate_value)},
              {0xB001, static_cast<uint8_t>(t & 0xFF)},
              {0xB002, static_cast<uint8_t>(0x80 | t >> 8)}});
    }
    // One channel's mixed level for log value x.
    static int32_t mixed(uint32_t x) { return ext_log_to_lin(x + 32, 7, 30) >> 8; }
};

TEST_F(Vrc6Sound, SilentUntilAPeriodIsWrittenAndTheChannelEnabled) {
    EXPECT_EQ(chip_kit::peak(play(2000)), 0);
    poke({{0x9000, 0x8F}, {0xA000, 0x8F}, {0xB000, 0x3F}});  // levels only
    EXPECT_EQ(chip_kit::peak(play(2000)), 0);
    poke({{0x9001, 0x40}, {0x9002, 0x00}});  // period, not enabled
    EXPECT_EQ(chip_kit::peak(play(2000)), 0);
    poke(0x9002, 0x80);
    // Sound appears only once the period is written and bit 7 of register 2 is set.
    EXPECT_GT(chip_kit::peak(play(2000)), 0);
}

TEST_F(Vrc6Sound, PulsePitchAndDuty) {
    struct Case {
        int duty, t;
    };
    const Case cases[] = {{0, 253}, {3, 0x3FF}, {7, 100}, {5, 0xFFF}};
    for (int r : {22050, 44100}) {
        for (const Case& k : cases) {
            for (uint32_t base : {0x9000u, 0xA000u}) {
                start(r);
                select(APU_EXT_VRC6);
                pulse(base, k.duty, k.t);
                const std::vector<int32_t> s = play(r * 2);
                // 16 duty steps, each lasting t+1 CPU clocks. For t = 253 that is kCpuClock /
                // 4064.
                const double expected = kCpuClock / (16.0 * (k.t + 1));
                EXPECT_NEAR(pitch(s, r, 0, 64), expected, expected * 0.005) << base << " " << k.t;
                // At its level for steps above the duty value, 0 below.
                const int32_t level = mixed(g_lin_to_log[15]);
                int on = 0;
                for (int32_t v : s) {
                    ASSERT_TRUE(v == 0 || v == level) << v;
                    on += v == level;
                }
                // Steps above the duty value are on: duty 3 gives 12 of 16 (0.75) and duty 7 gives
                // 8 of 16.
                EXPECT_NEAR(static_cast<double>(on) / s.size(), (15 - k.duty) / 16.0, 0.01) << k.duty;
            }
        }
    }
}

TEST_F(Vrc6Sound, ConstantOutputAndVolumes) {
    poke({{0x9000, 0x8F}, {0x9001, 0x10}, {0x9002, 0x80}});
    std::vector<int32_t> s = play(1000);
    for (int32_t v : s) ASSERT_EQ(v, mixed(g_lin_to_log[15]));
    poke(0x9000, 0x83);
    s = play(10);
    // A sample a few into the block, so the new volume has taken effect.
    EXPECT_EQ(s[5], mixed(g_lin_to_log[3]));
    // Two pulses add before the mix's shift.
    poke({{0xA000, 0x8F}, {0xA001, 0x10}, {0xA002, 0x80}});
    s = play(10);
    const int32_t one = ext_log_to_lin(g_lin_to_log[3] + 32, 7, 30);
    const int32_t two = ext_log_to_lin(g_lin_to_log[15] + 32, 7, 30);
    // The linear values of both channels are summed before a single shift, so the result can
    // differ from adding two separately shifted levels.
    EXPECT_EQ(s[5], (one + two) >> 8);
}

TEST_F(Vrc6Sound, SawPitchAndStaircase) {
    for (int r : {22050, 44100}) {
        for (int t : {100, 300, 0x7FF}) {
            start(r);
            select(APU_EXT_VRC6);
            saw(0x2A, t);
            const std::vector<int32_t> s = play(r * 2);
            // One saw cycle takes 14 × (t+1) CPU clocks.
            const double expected = kCpuClock / (14.0 * (t + 1));
            EXPECT_NEAR(pitch(s, r, 0, 64), expected, expected * 0.005) << t;
            // 42, 84, ... 252, 0: the top five bits of the accumulator pick the level.
            std::set<int32_t> levels;
            // The accumulator gains 42 per step: 42, 84 and so on to 252, then it resets to 0.
            // Each level is acc >> 3, so 252 gives 31.
            for (int acc : {42, 84, 126, 168, 210, 252, 0}) levels.insert(mixed(g_lin_to_log[acc >> 3]));
            // Skips the first 100 samples, then requires exactly these seven levels and no others.
            EXPECT_EQ(std::set<int32_t>(s.begin() + 100, s.end()), levels) << t;
        }
    }
}

TEST_F(Vrc6Sound, RegisterThreeAndOtherAddressesChangeNothing) {
    pulse(0x9000, 7, 200);
    saw(0x2A, 200);
    play(500);
    apu_vrc6_block before;
    // A raw copy of the chip state, so that any change made by the writes below shows.
    std::memcpy(&before, &core_->vrc6, sizeof before);
    // $x003 (mapper 24's $B003 mirroring register among them), and addresses
    // of no channel.
    for (uint32_t address : {0x9003u, 0xA003u, 0xB003u, 0xB007u, 0x8000u, 0xC001u, 0xF002u}) {
        for (uint8_t v : {0x00, 0x0C, 0x7F, 0xFF}) kVrc6Chip.write(*core_, address, v);
    }
    EXPECT_EQ(std::memcmp(&before, &core_->vrc6, sizeof before), 0);
    // Aliases of the three registers reach them: $9010 is $9000.
    kVrc6Chip.write(*core_, 0x9012, 0x81);
    EXPECT_EQ(core_->vrc6.pulse[0].reg[2], 0x81);
}

TEST_F(Vrc6Sound, PitchUnchangedAfterTheRateChanges) {
    for (const chip_kit::rate_switch& k : chip_kit::kRateSwitches) {
        start(k.from);
        select(APU_EXT_VRC6);
        pulse(0x9000, 7, 253);
        play(k.from / 10);
        switch_rate(k.to);
        // t = 253 gives a divisor of 16 × 254.
        double expected = kCpuClock / (16.0 * 254);
        EXPECT_NEAR(play_pitch(k.to), expected, expected * 0.005) << k.from << " -> " << k.to;

        start(k.from);
        select(APU_EXT_VRC6);
        saw(0x2A, 300);
        play(k.from / 10);
        switch_rate(k.to);
        expected = kCpuClock / (14.0 * 301);
        // Measured at the rig's current rate(), which follows the switch.
        EXPECT_NEAR(pitch(play(k.to), rate(), 0, 64), expected, expected * 0.005) << k.from;
    }
}

}  // namespace
