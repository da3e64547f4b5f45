// The real-run kit end to end: a program assembled here plays a note on the
// console's first pulse through the built runner, and the WAV holds its pitch.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/apu_fixture.h"
#include "support/board_kit.h"
#include "support/chip_kit.h"
#include "support/real_run.h"

namespace {

// Pulse 1 at timer 253, constant volume 15, then an idle loop.
const char kPulseNote[] = R"(
.segment "CODE"
reset:  sei
        ldx #$FF
        txs
        lda #$01
        sta $4015
        lda #$BF
        sta $4000
        lda #$00
        sta $4001
        lda #$FD
        sta $4002
        lda #$00
        sta $4003
idle:   jmp idle
nmi:    rti
.segment "VECTORS"
.word nmi, reset, nmi
)";

TEST(RealRun, AnAssembledProgramPlaysItsNoteThroughTheRunner) {
    const kit::bytes code = real_run::assemble(kPulseNote, 0xE000, 0x2000);
    ASSERT_EQ(code.size(), 0x2000u);
    EXPECT_EQ(code[0x1FFC], 0x00);  // reset vector low byte: "reset" is the first byte at $E000
    EXPECT_EQ(code[0x1FFD], 0xE0);

    const kit::bytes image = real_run::image_with(0, kPulseNote);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), kit::prg_of(image).begin() + 0x6000));
    const auto pcm = real_run::runner_wav(image, 30);
    ASSERT_GT(pcm.size(), 44100u / 3);
    const double want = apu_test::kCpuClock / (16 * 254);
    EXPECT_NEAR(chip_kit::pitch(pcm, 44100, 4410), want, want * 0.005);
}

TEST(RealRun, AProgramThatPlaysNothingIsSilent) {
    kit::bytes image = kit::board_image(0, 2, 1);
    const auto pcm = real_run::runner_wav(image, 10);
    ASSERT_FALSE(pcm.empty());
    EXPECT_LT(chip_kit::peak(chip_kit::centred(pcm, 2000)), 64);
}

}  // namespace
