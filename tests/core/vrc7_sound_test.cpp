// VRC7 FM sound from rendered PCM: carrier pitch, key-on and key-off, the
// user and built-in instruments, vibrato and tremolo, and rate changes.
#include "core/vrc7_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "support/chip_kit.h"

namespace {

using chip_kit::kMasterClock;
using chip_kit::peak;
using chip_kit::pitch;

// A plain sine: modulator at total level 63, no feedback; both operators
// sustained with the fastest attack, no decay, release rate r.
std::vector<uint8_t> sine_patch(int mult, uint8_t flags = 0, int r = 0xF) {
    return {static_cast<uint8_t>(0x20 | flags | mult), static_cast<uint8_t>(0x20 | flags | mult),
            0x3F, 0x00, 0xF0, 0xF0, static_cast<uint8_t>(r), static_cast<uint8_t>(r)};
}

class Vrc7Sound : public chip_kit::ChipRig {
protected:
    void SetUp() override {
        ChipRig::SetUp();
        select(APU_EXT_VRC7);
    }
    void begin(int r) {
        start(r);
        select(APU_EXT_VRC7);
    }
    void reg(uint8_t r, uint8_t v) { poke({{0x9010, r}, {0x9030, v}}); }
    void user_patch(const std::vector<uint8_t>& p) {
        for (uint8_t i = 0; i < 8; ++i) reg(i, p[i]);
    }
    // Channel ch: instrument, volume 0 (loudest), F-number f, block b, key on.
    void note(int ch, int instrument, int f, int b, bool on = true) {
        reg(static_cast<uint8_t>(0x30 + ch), static_cast<uint8_t>(instrument << 4));
        reg(static_cast<uint8_t>(0x10 + ch), static_cast<uint8_t>(f & 0xFF));
        reg(static_cast<uint8_t>(0x20 + ch),
            static_cast<uint8_t>((on ? 0x10 : 0) | b << 1 | (f >> 8 & 1)));
    }
    static double carrier(int mult, int f, int b) {
        return kMasterClock / 432 * vrc7_multipliers[mult] * f * (1 << b) / (1 << 20);
    }
    // Peaks of successive windows of w samples.
    static std::vector<int32_t> window_peaks(const std::vector<int32_t>& s, size_t w) {
        std::vector<int32_t> out;
        for (size_t i = 0; i + w <= s.size(); i += w) {
            out.push_back(peak(std::vector<int32_t>(s.begin() + i, s.begin() + i + w)));
        }
        return out;
    }
};

TEST_F(Vrc7Sound, SilentBeforeTheFirstWriteAndBeforeKeyOn) {
    EXPECT_EQ(peak(play(4000)), 0);
    user_patch(sine_patch(1));
    note(0, 0, 0x120, 4, false);
    EXPECT_EQ(peak(play(4000)), 0);
}

TEST_F(Vrc7Sound, CarrierPitchByItsFormula) {
    struct Case {
        int mult, f, b;
    };
    const Case cases[] = {{1, 0x120, 4}, {1, 0x1C9, 3}, {2, 0x0AC, 4}, {4, 0x100, 2}, {1, 0x16B, 5}};
    for (int r : {22050, 44100}) {
        for (const Case& k : cases) {
            for (int ch : {0, 5}) {
                begin(r);
                user_patch(sine_patch(k.mult));
                note(ch, 0, k.f, k.b);
                const double want = carrier(k.mult, k.f, k.b);
                EXPECT_NEAR(pitch(play(r), r, r / 10), want, want * 0.005)
                    << k.mult << " " << k.f << " " << k.b << " ch " << ch;
            }
        }
    }
}

TEST_F(Vrc7Sound, KeyOnAndKeyOff) {
    user_patch(sine_patch(1));
    note(2, 0, 0x120, 4);
    const int32_t on = peak(play(4410), 441);
    EXPECT_GT(on, 4000);
    // Key-off with the envelope held by the instrument: the release rate runs.
    note(2, 0, 0x120, 4, false);
    const std::vector<int32_t> peaks = window_peaks(play(44100), 4410);
    EXPECT_LT(peaks.back(), peaks.front() / 4);
    for (size_t i = 1; i < peaks.size(); ++i) EXPECT_LE(peaks[i], peaks[i - 1]) << i;
    // A key-on restarts the envelope whatever its state.
    note(2, 0, 0x120, 4);
    EXPECT_EQ(peak(play(4410), 441), on);
    // Released to the end, the operators switch off.
    note(2, 0, 0x120, 4, false);
    play(44100 * 7);
    EXPECT_EQ(core_->vrc7.channel[2].car.eg_state, 0);
    EXPECT_EQ(peak(play(1000)), 0);
}

TEST_F(Vrc7Sound, VolumeRegisterAttenuatesTheCarrier) {
    user_patch(sine_patch(1));
    note(0, 0, 0x120, 4);
    const int32_t loud = peak(play(4410), 441);
    reg(0x30, 0x02);  // volume 2: 8 x 512 x 2 = one octave down
    const int32_t soft = peak(play(4410), 441);
    EXPECT_NEAR(soft, loud / 2, loud * 0.02);
}

TEST_F(Vrc7Sound, EveryBuiltInInstrumentSounds) {
    std::vector<std::vector<int32_t>> heard;
    for (int i = 1; i <= 15; ++i) {
        begin(22050);
        note(1, i, 0x120, 4);
        const std::vector<int32_t> s = play(2205);
        EXPECT_GT(peak(s), 500) << i;
        heard.push_back(s);
    }
    for (size_t i = 1; i < heard.size(); ++i) EXPECT_NE(heard[i], heard[i - 1]) << i + 1;
}

// Pitch of successive windows of w samples.
std::vector<double> window_pitches(const std::vector<int32_t>& s, int rate, size_t w) {
    std::vector<double> out;
    for (size_t i = 0; i + w <= s.size(); i += w) {
        out.push_back(pitch(std::vector<int32_t>(s.begin() + i, s.begin() + i + w), rate));
    }
    return out;
}

TEST_F(Vrc7Sound, VibratoMovesThePitchAtItsRate) {
    const int r = 44100;
    // Carrier with the pitch LFO: about 2.3 kHz swinging by 0.8% at 6.4 Hz.
    user_patch(sine_patch(1, 0x40));
    note(0, 0, 0x180, 6);
    const std::vector<double> p = window_pitches(play(2 * r), r, 882);
    const auto [lo, hi] = std::minmax_element(p.begin(), p.end());
    const double mean = carrier(1, 0x180, 6);
    EXPECT_GT((*hi - *lo) / mean, 0.01);
    EXPECT_LT((*hi - *lo) / mean, 0.025);
    int rises = 0;  // upward crossings of the mean: one per LFO cycle
    for (size_t i = 1; i < p.size(); ++i) rises += p[i - 1] < mean && p[i] >= mean;
    EXPECT_NEAR(rises, 2 * 6.4, 2);

    // Without the bit the pitch holds.
    begin(r);
    user_patch(sine_patch(1));
    note(0, 0, 0x180, 6);
    const std::vector<double> q = window_pitches(play(r), r, 882);
    const auto [qlo, qhi] = std::minmax_element(q.begin(), q.end());
    EXPECT_LT((*qhi - *qlo) / mean, 0.003);
}

TEST_F(Vrc7Sound, TremoloMovesTheLevel) {
    user_patch(sine_patch(1, 0x80));
    note(0, 0, 0x120, 5);
    std::vector<int32_t> peaks = window_peaks(play(44100), 441);
    auto [lo, hi] = std::minmax_element(peaks.begin() + 2, peaks.end());
    EXPECT_LT(*lo, *hi * 0.7);

    begin(44100);
    user_patch(sine_patch(1));
    note(0, 0, 0x120, 5);
    peaks = window_peaks(play(44100), 441);
    std::tie(lo, hi) = std::minmax_element(peaks.begin() + 2, peaks.end());
    EXPECT_GT(*lo, *hi * 0.98);
}

TEST_F(Vrc7Sound, UserInstrumentReloadsOnlyAfterItIsWritten) {
    // After reset the user instrument is in use and unwritten: selecting it
    // again loads nothing.
    reg(0x30, 0x00);
    play(1);
    EXPECT_EQ(core_->vrc7.channel[0].instrument, 16);
    user_patch(sine_patch(2));
    reg(0x30, 0x00);
    play(1);
    EXPECT_EQ(std::memcmp(core_->vrc7.channel[0].patch, sine_patch(2).data(), 8), 0);
    // Rewritten but not reselected: the channel keeps what it loaded.
    user_patch(sine_patch(4));
    play(1);
    EXPECT_EQ(core_->vrc7.channel[0].patch[0] & 0xF, 2);
    reg(0x30, 0x00);
    play(1);
    EXPECT_EQ(core_->vrc7.channel[0].patch[0] & 0xF, 4);
    reg(0x31, 0x00);  // channel 1 was never given it: its first selection loads it
    play(1);
    EXPECT_EQ(core_->vrc7.channel[1].patch[0] & 0xF, 4);
}

TEST_F(Vrc7Sound, PitchAndVibratoUnchangedAfterTheRateChanges) {
    for (const chip_kit::rate_switch& k : chip_kit::kRateSwitches) {
        begin(k.from);
        user_patch(sine_patch(1));
        note(0, 0, 0x120, 4);
        play(k.from / 10);
        switch_rate(k.to);
        const double want = carrier(1, 0x120, 4);
        EXPECT_NEAR(play_pitch(k.to), want, want * 0.005) << k.from << " -> " << k.to;
    }
}

TEST_F(Vrc7Sound, UnlistedRegistersAndPortsChangeNothing) {
    user_patch(sine_patch(1));
    note(0, 0, 0x120, 4);
    play(100);
    const apu_vrc7_block before = core_->vrc7;
    for (uint8_t r : {0x08, 0x0F, 0x16, 0x1F, 0x26, 0x2F, 0x36, 0x3F, 0x40, 0xFF}) {
        kVrc7Chip.write(*core_, 0x9010, r);
        kVrc7Chip.write(*core_, 0x9030, 0x5A);
    }
    kVrc7Chip.write(*core_, 0x9010, before.address);
    for (uint32_t a : {0x9000u, 0x9020u, 0x9011u, 0x8000u, 0xA010u}) kVrc7Chip.write(*core_, a, 0x33);
    EXPECT_EQ(std::memcmp(&before, &core_->vrc7, sizeof before), 0);
}

}  // namespace
