// The expansion sound chips in real runs, one row a chip: a program assembled here plays
// one note through the board's ports, and the headless runner's WAV of the image has the
// note's pitch; the same program on boards without that chip leaves the WAV silent.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/vrc7_sound.h"
#include "support/apu_fixture.h"
#include "support/chip_kit.h"
#include "support/real_run.h"

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 60;
constexpr size_t kSkip = kRate / 5;  // the program's set-up and the output's first blocks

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

// VRC6 pulse 1: duty 8/16, volume 15, timer 253, enabled. Mapper 26 swaps A0 and A1 on
// the way to the chip: the game writes $9002 for its $9001.
const register_writes kVrc6Note = {{0x9000, 0x7F}, {0x9001, 0xFD}, {0x9002, 0x80}};
const register_writes kVrc6NoteSwapped = {{0x9000, 0x7F}, {0x9002, 0xFD}, {0x9001, 0x80}};

// VRC7 channel 0 on the user instrument as a plain sine (multiplier 1, modulator off),
// volume 0, F-number 0x120, block 4, key on.
const register_writes kVrc7Note = {
    {0x9010, 0x00}, {0x9030, 0x21}, {0x9010, 0x01}, {0x9030, 0x21}, {0x9010, 0x02}, {0x9030, 0x3F},
    {0x9010, 0x03}, {0x9030, 0x00}, {0x9010, 0x04}, {0x9030, 0xF0}, {0x9010, 0x05}, {0x9030, 0xF0},
    {0x9010, 0x06}, {0x9030, 0x0F}, {0x9010, 0x07}, {0x9030, 0x0F}, {0x9010, 0x30}, {0x9030, 0x00},
    {0x9010, 0x10}, {0x9030, 0x20}, {0x9010, 0x20}, {0x9030, 0x19}};

// Channel 7 alone (channel count 1) playing a 16-sample square at RAM 0, volume 15,
// frequency 0x2A00.
const char* const kN163Note = R"(
    .segment "CODE"
reset:  sei
        ldx #$FF
        txs
        lda #$80            ; RAM 0 on, auto-increment
        sta $F800
        ldx #0
wave:   lda wave_bytes,x
        sta $4800
        inx
        cpx #8
        bne wave
        lda #$F8            ; channel 7's registers, $78-$7F
        sta $F800
        ldx #0
regs:   lda reg_bytes,x
        sta $4800
        inx
        cpx #8
        bne regs
idle:   jmp idle
wave_bytes: .byte $FF, $FF, $FF, $FF, $00, $00, $00, $00
reg_bytes:  .byte $00, $00, $2A, $00, $10, $00, $00, $0F
    .segment "VECTORS"
    .word reset, reset, reset
)";

// Tone A alone, period 100, volume 15.
const char* const kS5bNote = R"(
    .segment "CODE"
reset:  sei
        ldx #$FF
        txs
        ldx #0
regs:   lda writes,x
        sta $C000
        lda writes+1,x
        sta $E000
        inx
        inx
        cpx #8
        bne regs
idle:   jmp idle
writes: .byte 0, 100, 1, 0, 8, $0F, 7, $3E
    .segment "VECTORS"
    .word reset, reset, reset
)";

struct real_run_case {
    const char* chip;
    std::string source;
    int board;                       // the chip's board
    double pitch;
    std::vector<int> other_boards;  // boards without this chip
};
void PrintTo(const real_run_case& c, std::ostream* os) { *os << c.chip << " on mapper " << c.board; }

std::vector<real_run_case> chips() {
    const double vrc6 = apu_test::kCpuClock / (16.0 * 254);
    const double vrc7 = chip_kit::kMasterClock / 432 * vrc7_multipliers[1] * 0x120 * (1 << 4) / (1 << 20);
    const double n163 = chip_kit::kMasterClock / 45 * 0x2A00 / (16 * 262144.0);
    const double s5b = apu_test::kCpuClock / (32.0 * 100);
    return {
        {"vrc6", program(kVrc6Note), 24, vrc6, {0}},
        {"vrc6_swapped_address_lines", program(kVrc6NoteSwapped), 26, vrc6, {}},
        // Mapper 24 selects the VRC6, which has no FM ports.
        {"vrc7", program(kVrc7Note), 85, vrc7, {0, 24}},
        {"n163", kN163Note, 19, n163, {0, 69}},
        {"s5b", kS5bNote, 69, s5b, {0, 19}},
    };
}

class SoundBoardsRealRun : public ::testing::TestWithParam<real_run_case> {};

TEST_P(SoundBoardsRealRun, TheNoteHasItsPitchOnlyOnItsBoard) {
    const real_run_case& c = GetParam();
    const std::vector<int32_t> pcm = real_run::runner_wav(real_run::image_with(c.board, c.source), kFrames, kRate);
    ASSERT_GT(pcm.size(), kSkip + kRate / 2);
    EXPECT_GT(chip_kit::peak(chip_kit::centred(pcm, kSkip)), 500);
    EXPECT_NEAR(chip_kit::pitch(pcm, kRate, kSkip), c.pitch, c.pitch * 0.005);
    for (int other : c.other_boards) {
        SCOPED_TRACE(other);
        const std::vector<int32_t> quiet =
            real_run::runner_wav(real_run::image_with(other, c.source), kFrames, kRate);
        ASSERT_GT(quiet.size(), kSkip);
        EXPECT_LE(chip_kit::peak(chip_kit::centred(quiet, kSkip)), 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, SoundBoardsRealRun, ::testing::ValuesIn(chips()),
                         [](const ::testing::TestParamInfo<real_run_case>& info) { return std::string(info.param.chip); });

}  // namespace
