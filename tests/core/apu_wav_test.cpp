// The headless runner's --wav output, end to end: a ROM built here plays a
// scripted sequence and the file holds it at the chosen rate and size.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/apu_fixture.h"
#include "tests/core/nes_fixture.h"

namespace {

const std::string kRunner = std::string(LUMIVEX_BINARY_DIR) + "/tools/headless/lumivex-headless";

struct wav_file {
    int rate = 0;
    int bits = 0;
    int channels = 0;
    std::vector<int32_t> samples;  // 16-bit levels (8-bit re-centred, x 256)
};

// Reads `bytes` bytes from offset `at` as little-endian, starting at the top byte so that `d[at]`
// ends up lowest; `at()` throws if the read runs past the end. For example, AC 44 00 00 gives
// 44100.
uint32_t le(const std::vector<uint8_t>& d, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | d.at(at + i);
    return v;
}

bool read_wav(const std::string& path, wav_file& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> d;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
    std::fclose(f);
    // Only the fixed 44-byte layout is accepted: RIFF, then WAVE with its fmt chunk at offset 12
    // and data at offset 36.
    if (d.size() < 44 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVEfmt ", 8)) return false;
    // The RIFF size must be the file length minus 8, and the format tag must be 1 (PCM).
    if (le(d, 4, 4) != d.size() - 8 || le(d, 20, 2) != 1) return false;
    out.channels = static_cast<int>(le(d, 22, 2));
    out.rate = static_cast<int>(le(d, 24, 4));
    out.bits = static_cast<int>(le(d, 34, 2));
    if (std::memcmp(d.data() + 36, "data", 4)) return false;
    const size_t bytes = le(d, 40, 4);
    if (44 + bytes > d.size()) return false;
    // Steps by the sample width. 8-bit samples are unsigned around 128 and are scaled by 256, so
    // both widths share the 16-bit thresholds used later.
    for (size_t i = 44; i < 44 + bytes; i += out.bits / 8) {
        out.samples.push_back(out.bits == 16 ? static_cast<int16_t>(le(d, i, 2))
                                             : (static_cast<int32_t>(d[i]) - 128) * 256);
    }
    return true;
}

// Pulse 1 at 440.4 Hz from reset; the 30th NMI switches it to 880.8 Hz, the
// 60th silences it.
std::vector<uint8_t> tone_prg() {
    nes_test::prg32 p;
    p.put(0x8000, {0x78, 0xA2, 0xFF, 0x9A, 0xA9, 0x01, 0x8D, 0x15, 0x40, 0xA9, 0xBF, 0x8D, 0x00, 0x40, 0xA9, 0xFD,
                   0x8D, 0x02, 0x40, 0xA9, 0x00, 0x8D, 0x03, 0x40, 0xA9, 0x80, 0x8D, 0x00, 0x20, 0x4C, 0x1D, 0x80});
    p.put(0x9000, {0xE6, 0x10, 0xA5, 0x10, 0xC9, 0x1E, 0xD0, 0x05, 0xA9, 0x7E, 0x8D, 0x02,
                   0x40, 0xC9, 0x3C, 0xD0, 0x05, 0xA9, 0x00, 0x8D, 0x15, 0x40, 0x40});
    p.put(0x9100, {0x40});
    p.vectors(0x9000, 0x8000, 0x9100);
    return p.bytes;
}

TEST(ApuRunnerWav, ScriptedToneHasItsPitchAndDuration) {
    struct stat st;
    if (stat(kRunner.c_str(), &st) != 0) GTEST_SKIP() << "runner not built: " << kRunner;
    nes_test::temp_dir dir;
    kit::ines rom = nes_test::program_image();
    rom.prg = tone_prg();
    const std::string path = dir.write("tone.nes", kit::build_ines(rom));

    struct Case {
        const char* args;
        int rate, bits;
    };
    // The empty argument string checks the runner's defaults of 11025 Hz and 8 bits.
    const Case cases[] = {{"", 11025, 8}, {"--rate 44100 --bits 16", 44100, 16}, {"--rate 22050 --bits 8", 22050, 8}};
    for (const Case& c : cases) {
        const std::string wav = dir.file("out.wav");
        // Every path is single-quoted so the shell keeps spaces intact, and the runner's output is
        // discarded.
        const std::string cmd = "'" + kRunner + "' '" + path + "' --frames 70 --wav '" + wav + "' " + c.args +
                                " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        wav_file w;
        ASSERT_TRUE(read_wav(wav, w)) << c.args;
        EXPECT_EQ(w.rate, c.rate);
        EXPECT_EQ(w.bits, c.bits);
        EXPECT_EQ(w.channels, 1);

        // One block of (rate x bits / 8) / 60 bytes, made even, per frame.
        int block = c.rate * c.bits / 8 / 60;
        // For example, 11025 gives 183 bytes, which rounds up to 184 (184 samples per frame).
        // 22050 gives 368, and 44100 at 16 bits gives 1470 bytes, or 735 samples.
        block += block & 1;
        const size_t per_frame = static_cast<size_t>(block / (c.bits / 8));
        ASSERT_EQ(w.samples.size(), 70 * per_frame) << c.args;
        const std::vector<int32_t>& s = w.samples;
        // Frame 0 and the frames next to the 30th and 60th NMI are left out, so the pitch changes
        // fall outside both windows.
        const std::vector<int32_t> first(s.begin() + per_frame, s.begin() + 29 * per_frame);
        const std::vector<int32_t> second(s.begin() + 31 * per_frame, s.begin() + 59 * per_frame);
        EXPECT_NEAR(apu_test::crossing_frequency(first, c.rate, 0), 440.4, 440.4 * 0.005) << c.args;
        EXPECT_NEAR(apu_test::crossing_frequency(second, c.rate, 0), 880.8, 880.8 * 0.005) << c.args;

        size_t last = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            // Finds the last sample whose level is at least 15 × 256, in either direction.
            if (std::abs(s[i]) >= 15 * 256) last = i;
        }
        const double stop = (59 + 241.0 / 262.0) * per_frame;
        // The last loud sample must fall within 5% of a frame of `stop`.
        EXPECT_NEAR(static_cast<double>(last), stop, per_frame * 0.05) << c.args;
    }
}

}  // namespace
