// Namco 163 sound: the RAM ports with their read events, channel count,
// pitch at one and eight channels, wave lengths and rate changes.
#include "core/n163_sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/chip_kit.h"

namespace {

using chip_kit::kMasterClock;
using chip_kit::peak;
using chip_kit::pitch;

class N163Sound : public chip_kit::ChipRig {
protected:
    void SetUp() override {
        ChipRig::SetUp();
        select(APU_EXT_N163);
    }
    void begin(int r) {
        start(r);
        select(APU_EXT_N163);
    }
    // Writes bytes to RAM from address a on, auto-incrementing.
    void ram(uint8_t a, std::vector<uint8_t> bytes) {
        poke(0xF800, static_cast<uint8_t>(0x80 | a));
        for (uint8_t v : bytes) poke(0x4800, v);
    }
    // A 16-sample square (8 x 15, 8 x 0) at RAM 0.
    void square_wave() { ram(0x00, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}); }
    // Channel k playing freq over a 16-sample wave at 0 with volume 15;
    // channel 7 also sets the channel count n.
    void channel(int k, uint32_t freq, int n = 1) {
        ram(static_cast<uint8_t>(0x40 + 8 * k),
            {static_cast<uint8_t>(freq), 0, static_cast<uint8_t>(freq >> 8), 0,
             static_cast<uint8_t>(0x10 | (freq >> 16 & 3)), 0, 0x00,
             static_cast<uint8_t>((n - 1) << 4 | 0xF)});
    }
    static double expected(uint32_t freq, int n, int length = 16) {
        return kMasterClock / 45 / n * freq / (length * 262144.0);
    }
};

TEST_F(N163Sound, AddressPortAutoIncrementAndReadEvents) {
    poke(0xF800, 0xC0);
    for (uint8_t v = 1; v <= 8; ++v) poke(0x4800, v);
    play(1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(core_->n163.ram[0x40 + i], i + 1);
    poke(0xF800, 0x40);  // no auto-increment: one byte, eight times
    for (uint8_t v = 0x11; v <= 0x18; ++v) poke(0x4800, v);
    play(1);
    EXPECT_EQ(core_->n163.ram[0x40], 0x18);
    EXPECT_EQ(core_->n163.ram[0x41], 2);

    // A read between writes advances the address where it happened.
    poke(0xF800, 0x80 | 0x10);
    poke(0x4800, 0xA1);
    EXPECT_EQ(apu_ext_read(0x4800), 0);
    poke(0x4800, 0xA2);
    apu_ext_read(0x4801);  // not the data port: nothing
    poke(0x4800, 0xA3);
    play(1);
    EXPECT_EQ(core_->n163.ram[0x10], 0xA1);
    EXPECT_EQ(core_->n163.ram[0x11], 0x00);
    EXPECT_EQ(core_->n163.ram[0x12], 0xA2);
    EXPECT_EQ(core_->n163.ram[0x13], 0xA3);
    // The address wraps from $7F to 0; without auto-increment reads change nothing.
    poke(0xF800, 0xFF);
    poke({{0x4800, 0xB1}, {0x4800, 0xB2}});
    poke(0xF800, 0x05);
    apu_ext_read(0x4800);
    poke(0x4800, 0xB3);
    play(1);
    EXPECT_EQ(core_->n163.ram[0x7F], 0xB1);
    EXPECT_EQ(core_->n163.ram[0x00], 0xB2);
    EXPECT_EQ(core_->n163.ram[0x05], 0xB3);
}

// Channels at volume 0 still play, 15 octaves down: before the first write the
// chip gives only a constant of a few units.
TEST_F(N163Sound, SilentBeforeTheFirstWrite) {
    const std::vector<int32_t> s = play(4000);
    EXPECT_LE(peak(s), 4);
    for (int32_t v : s) ASSERT_EQ(v, s[0]);
}

TEST_F(N163Sound, PitchWithOneAndEightChannels) {
    struct Case {
        int n;
        uint32_t freq;
    };
    for (int r : {22050, 44100}) {
        for (const Case& k : {Case{1, 0x1000}, Case{1, 0x2A00}, Case{8, 0x8000}, Case{8, 0x3FFFF}}) {
            begin(r);
            square_wave();
            channel(7, k.freq, k.n);
            const double want = expected(k.freq, k.n);
            EXPECT_NEAR(pitch(play(r), r), want, want * 0.005) << k.n << " " << k.freq;
        }
    }
}

TEST_F(N163Sound, ChannelCountPicksTheLastChannels) {
    square_wave();
    channel(0, 0x1000);
    ram(0x7F, {0x00});  // channel 7 at volume 0, one channel playing
    EXPECT_LT(peak(play(4000), 100), 4);
    ram(0x7F, {0x70});  // all eight
    const std::vector<int32_t> s = play(8000);
    EXPECT_GT(peak(s, 100), 1000);
    const double want = expected(0x1000, 8);
    EXPECT_NEAR(pitch(s, rate(), 100), want, want * 0.005);
}

TEST_F(N163Sound, ANewWaveLengthRestartsTheWave) {
    square_wave();
    channel(7, 0x1000);
    play(1000);
    ram(0x78, {0x00, 0x00, 0x00, 0x00, 0x10});  // frequency 0, length 16 as before
    play(1);
    const uint32_t held = core_->n163.channel[7].phase;
    EXPECT_NE(held, 0u);
    play(100);
    EXPECT_EQ(core_->n163.channel[7].phase, held);
    ram(0x7C, {0x18});  // length 8: restarts
    play(1);
    EXPECT_EQ(core_->n163.channel[7].phase, 0u);
    EXPECT_EQ(core_->n163.channel[7].wave_length, 8u << 18);
    // Bits 5-7 of the length register do not count.
    ram(0x7C, {0xF8});
    play(1);
    EXPECT_EQ(core_->n163.channel[7].wave_length, 8u << 18);
}

TEST_F(N163Sound, PitchUnchangedAfterTheRateChanges) {
    for (const chip_kit::rate_switch& k : chip_kit::kRateSwitches) {
        begin(k.from);
        square_wave();
        channel(7, 0x1000);
        play(k.from / 10);
        switch_rate(k.to);
        const double want = expected(0x1000, 1);
        EXPECT_NEAR(play_pitch(k.to), want, want * 0.005) << k.from << " -> " << k.to;
    }
}

TEST_F(N163Sound, OtherPortsChangeNothing) {
    square_wave();
    channel(7, 0x1000);
    play(10);
    const apu_n163_block before = core_->n163;
    for (uint32_t a : {0x4801u, 0xF801u, 0x5000u, 0x8000u, 0x14801u, 0x1F800u}) {
        kN163Chip.write(*core_, a, 0x55);
    }
    EXPECT_EQ(std::memcmp(&before, &core_->n163, sizeof before), 0);
}

}  // namespace
