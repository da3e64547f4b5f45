// The Namco 163 and Sunsoft 5B chips in real runs: a program assembled here plays one
// note through the board's ports, and the headless runner's WAV of the image has the
// note's pitch; the same program on a board without that chip leaves the WAV silent.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/board_kit.h"
#include "support/chip_kit.h"
#include "support/real_run.h"

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 60;
constexpr size_t kSkip = kRate / 5;  // the program's set-up and the output's first blocks
constexpr double kCpuClock = chip_kit::kMasterClock / 12;

// A 32 KB image of the mapper with the program in its last 8 KB ($E000-$FFFF).
kit::bytes image_with(int mapper, const std::string& source) {
    const kit::bytes code = real_run::assemble(source, 0xE000, 0x2000);
    kit::bytes prg = kit::tagged_prg(4);
    if (code.size() == 0x2000) kit::put_code(prg, 3, 0xE000, code);
    kit::ines h;
    h.mapper = mapper;
    h.prg_16k = 2;
    h.chr_8k = 1;
    return kit::build_ines(h, &prg);
}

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

double n163_pitch() { return chip_kit::kMasterClock / 45 * 0x2A00 / (16 * 262144.0); }
double s5b_pitch() { return kCpuClock / (32.0 * 100); }

struct real_run_case {
    const char* chip;
    const char* source;
    int board;          // the chip's board
    double pitch;
    int other_boards[2];  // boards without this chip
};

class SoundBoardsRealRun : public ::testing::TestWithParam<real_run_case> {};

TEST_P(SoundBoardsRealRun, TheNoteHasItsPitchOnlyOnItsBoard) {
    const real_run_case& c = GetParam();
    const std::vector<int32_t> pcm = real_run::runner_wav(image_with(c.board, c.source), kFrames, kRate);
    ASSERT_GT(pcm.size(), kSkip + kRate / 2);
    EXPECT_GT(chip_kit::peak(chip_kit::centred(pcm, kSkip)), 500);
    EXPECT_NEAR(chip_kit::pitch(pcm, kRate, kSkip), c.pitch, c.pitch * 0.005);
    for (int other : c.other_boards) {
        SCOPED_TRACE(other);
        const std::vector<int32_t> quiet = real_run::runner_wav(image_with(other, c.source), kFrames, kRate);
        ASSERT_GT(quiet.size(), kSkip);
        EXPECT_LE(chip_kit::peak(chip_kit::centred(quiet, kSkip)), 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, SoundBoardsRealRun,
                         ::testing::Values(real_run_case{"n163", kN163Note, 19, n163_pitch(), {0, 69}},
                                           real_run_case{"s5b", kS5bNote, 69, s5b_pitch(), {0, 19}}),
                         [](const ::testing::TestParamInfo<real_run_case>& info) { return std::string(info.param.chip); });

}  // namespace
