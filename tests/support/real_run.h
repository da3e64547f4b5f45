#pragma once
// Real runs: a 6502 program assembled with ca65 inside the test, and the built
// headless runner's WAV of an image, for "this chip sounds in a real game" tests.
//
//   const kit::bytes code = real_run::assemble(R"(
//       .segment "CODE"
//       reset: lda #$0F
//              ...
//       .segment "VECTORS"
//       .word reset, reset, reset
//   )", 0xE000, 0x2000);
//   // splice code into the image's last PRG page (or real_run::image_with), then:
//   const auto pcm = real_run::runner_wav(image, 60);
//   EXPECT_NEAR(chip_kit::pitch(pcm, 44100, 4410), want, want * 0.005);
#include <cstdint>
#include <string>
#include <vector>

#include "support/board_kit.h"

namespace real_run {

// ca65 source assembled to `size` bytes placed at CPU address `origin`: segment
// "CODE" from origin, and "VECTORS" at origin + size - 6 when the source defines
// it. Unused bytes are $FF. A failed assembly fails the calling test (empty result).
kit::bytes assemble(const std::string& source, uint16_t origin, size_t size);

// A 32 KB image of the mapper (the kit's tagged pages, 8 KB of CHR) with the program of
// `source` assembled into its last 8 KB, which every sound board maps at $E000 from
// reset. A failed assembly fails the calling test.
kit::bytes image_with(int mapper, const std::string& source);

// The headless runner's WAV (mono, `rate` Hz, 16-bit) of `frames` frames of the
// image, as samples. A failed run fails the calling test (empty result).
std::vector<int32_t> runner_wav(const kit::bytes& image, int frames, int rate = 44100);

}  // namespace real_run
