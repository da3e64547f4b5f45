// The Konami sound chips in real runs: a program assembled here plays one note through
// the board's registers, the built runner renders it, and the WAV holds the note's pitch;
// the same program on a board without the chip is silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/vrc7_sound.h"
#include "support/apu_fixture.h"
#include "support/board_kit.h"
#include "support/chip_kit.h"
#include "support/real_run.h"

namespace {

using register_writes = std::vector<std::pair<uint16_t, uint8_t>>;

// A program that makes the writes in order after reset and then idles.
std::string program(const register_writes& writes) {
    std::string s = ".segment \"CODE\"\nreset:  sei\n        ldx #$FF\n        txs\n";
    char line[64];
    for (const auto& [address, value] : writes) {
        std::snprintf(line, sizeof line, "        lda #$%02X\n        sta $%04X\n", value, address);
        s += line;
    }
    s += "idle:   jmp idle\nnmi:    rti\n.segment \"VECTORS\"\n.word nmi, reset, nmi\n";
    return s;
}

// A 32 KB image of the mapper with the program in its last 8 KB, which every board
// here maps at $E000 from reset.
kit::bytes image_with(int mapper, const register_writes& writes) {
    const kit::bytes code = real_run::assemble(program(writes), 0xE000, 0x2000);
    kit::bytes image = kit::board_image(mapper, 2, 1);
    if (code.size() == 0x2000) std::copy(code.begin(), code.end(), image.begin() + 16 + 0x6000);
    return image;
}

constexpr int kRate = 44100;
constexpr int kFrames = 30;

// VRC6 pulse 1: duty 8/16, volume 15, timer 253, enabled.
const register_writes kVrc6Note = {{0x9000, 0x7F}, {0x9001, 0xFD}, {0x9002, 0x80}};

// VRC7 channel 0 on the user instrument as a plain sine (multiplier 1, modulator off),
// volume 0, F-number 0x120, block 4, key on.
const register_writes kVrc7Note = {
    {0x9010, 0x00}, {0x9030, 0x21}, {0x9010, 0x01}, {0x9030, 0x21}, {0x9010, 0x02}, {0x9030, 0x3F},
    {0x9010, 0x03}, {0x9030, 0x00}, {0x9010, 0x04}, {0x9030, 0xF0}, {0x9010, 0x05}, {0x9030, 0xF0},
    {0x9010, 0x06}, {0x9030, 0x0F}, {0x9010, 0x07}, {0x9030, 0x0F}, {0x9010, 0x30}, {0x9030, 0x00},
    {0x9010, 0x10}, {0x9030, 0x20}, {0x9010, 0x20}, {0x9030, 0x19}};

void expect_note(const std::vector<int32_t>& pcm, double want) {
    ASSERT_GT(pcm.size(), static_cast<size_t>(kRate / 3));
    EXPECT_GT(chip_kit::peak(chip_kit::centred(pcm, kRate / 10)), 256);
    EXPECT_NEAR(chip_kit::pitch(pcm, kRate, kRate / 10), want, want * 0.005);
}

void expect_silent(const std::vector<int32_t>& pcm) {
    ASSERT_FALSE(pcm.empty());
    EXPECT_LT(chip_kit::peak(chip_kit::centred(pcm, kRate / 10)), 64);
}

TEST(KonamiSoundRealRun, Vrc6PulsePlaysItsNoteOnBothWirings) {
    const double want = apu_test::kCpuClock / (16.0 * 254);
    // Mapper 26 swaps A0 and A1 on the way to the chip: the game writes $9002 for its $9001.
    const register_writes swapped = {{0x9000, 0x7F}, {0x9002, 0xFD}, {0x9001, 0x80}};
    {
        SCOPED_TRACE("mapper 24");
        expect_note(real_run::runner_wav(image_with(24, kVrc6Note), kFrames, kRate), want);
    }
    {
        SCOPED_TRACE("mapper 26");
        expect_note(real_run::runner_wav(image_with(26, swapped), kFrames, kRate), want);
    }
}

TEST(KonamiSoundRealRun, Vrc7CarrierPlaysItsNote) {
    const double want = chip_kit::kMasterClock / 432 * vrc7_multipliers[1] * 0x120 * (1 << 4) / (1 << 20);
    expect_note(real_run::runner_wav(image_with(85, kVrc7Note), kFrames, kRate), want);
}

TEST(KonamiSoundRealRun, ChipsAreSilentWithoutTheirBoard) {
    {
        SCOPED_TRACE("VRC6 note on mapper 0");
        expect_silent(real_run::runner_wav(image_with(0, kVrc6Note), kFrames, kRate));
    }
    {
        SCOPED_TRACE("VRC7 note on mapper 0");
        expect_silent(real_run::runner_wav(image_with(0, kVrc7Note), kFrames, kRate));
    }
    {
        // Mapper 24 selects the VRC6, which has no FM ports.
        SCOPED_TRACE("VRC7 note on mapper 24");
        expect_silent(real_run::runner_wav(image_with(24, kVrc7Note), kFrames, kRate));
    }
}

}  // namespace
