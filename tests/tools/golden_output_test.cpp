// What the machine shows and plays, pinned: for each demo and a few test ROMs,
// under both renderers, CRC-32s of the picture after 600 frames, of every
// frame's picture on the way, and of the 600 frames of 44,100 Hz 16-bit sound.
// A change of any of them is a change of behaviour, and the commit that makes
// it says which.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

#include "core/apu_core.h"
#include "core/nes.h"
#include "tools/headless/runner.h"
#include "tools/headless/wav_capture.h"

namespace {

const std::string kRoms = LUMIVEX_TESTROMS_DIR;
constexpr int kFrames = 600;

struct hashes {
    uint32_t picture;  // the last frame's 256x240 RGB picture
    uint32_t frames;   // the visible palette indices of every frame, in order
    uint32_t sound;    // the whole run's PCM
};

struct golden_case {
    const char* file;
    hashes batched;
    hashes exact;
};

const golden_case kCases[] = {
    {"demos/8bitpeoples_-_deadline_console_invitro.nes",
     {0x7FA94FA5, 0x3BAF34DA, 0x9BF75B91},
     {0x7FA94FA5, 0x3CD8CBD9, 0x9BF75B91}},
    {"demos/Sayoonara!.NES",
     {0x02E509F4, 0x684DB186, 0x7F67F32A},
     {0x02E509F4, 0xEFA12F7F, 0x7F67F32A}},
    {"demos/high-hopes.nes",
     {0xAE641AE2, 0xC9B39E15, 0x0AB5D1E5},
     {0xAE641AE2, 0xC9B39E15, 0x0AB5D1E5}},
    {"demos/ny2011.nes",
     {0x4736C7A7, 0x80171821, 0xA364A2E6},
     {0x4736C7A7, 0x80171821, 0xA364A2E6}},
    {"demos/pulsar.nes",
     {0xA2A31C7E, 0xA9DB2F3D, 0xD8227B6A},
     {0xA2A31C7E, 0xA9DB2F3D, 0xD8227B6A}},
    {"demos/quantum_disco_brothers_by_wAMMA.nes",
     {0xD298EB83, 0x96D687B3, 0x0B3AC75E},
     {0xD298EB83, 0x96D687B3, 0x0B3AC75E}},
    {"nestest/nestest.nes",
     {0x542BBC27, 0xDC5D9A04, 0x0AB5D1E5},
     {0x542BBC27, 0xDC5D9A04, 0x0AB5D1E5}},
    {"ppu_tests_2005/palette_ram.nes",
     {0x82840BEA, 0xB1653526, 0xB00201F1},
     {0x82840BEA, 0xB1653526, 0xB00201F1}},
    {"sprite_hit_tests_2005/04.flip.nes",
     {0xD2BFEEEC, 0x7B0B1FF1, 0xA2C4A30E},
     {0xD2BFEEEC, 0x7B0B1FF1, 0xA2C4A30E}},
    {"sprite_hit_tests_2005/05.left_clip.nes",
     {0xB0F60890, 0x8BC848B8, 0x106C20D4},
     {0xB0F60890, 0x8BC848B8, 0x106C20D4}},
    {"sprite_hit_tests_2005/08.double_height.nes",
     {0x541217D4, 0x8D9D0E25, 0xB0DED6C9},
     {0x541217D4, 0x8D9D0E25, 0xB0DED6C9}},
};

uint32_t crc(uint32_t running, const uint8_t* data, size_t n) {
    return static_cast<uint32_t>(crc32(running, data, static_cast<uInt>(n)));
}

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

class GoldenOutput : public testing::TestWithParam<std::tuple<golden_case, bool>> {};

TEST_P(GoldenOutput, PictureFramesAndSoundAreUnchanged) {
    const golden_case& c = std::get<0>(GetParam());
    const bool exact = std::get<1>(GetParam());
    const hashes& want = exact ? c.exact : c.batched;

    // The sound's program-wide state outlives machines: start it as a fresh
    // program would, so the hashes do not depend on what ran before.
    apu_reset_shared_state();
    wav_capture_sound_mgr sound(44100, 16, 60);
    std::string why;
    auto m = headless_machine::open(kRoms + "/" + c.file, &why, &sound);
    ASSERT_TRUE(m) << why;
    ASSERT_EQ(std::ceil(m->nes().get_frame_rate()), 60.0) << "blocks are sized for 60 frames a second";
    if (exact) m->force_exact_renderer();

    uint32_t frames = crc(0, nullptr, 0);
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(m->run_frames(1), 1);
        const uint8_t* fb = m->screen().pixels();
        for (int y = 0; y < headless_screen_mgr::kHeight; ++y)
            frames = crc(frames, fb + y * headless_screen_mgr::kWidth + 8, 256);
    }
    const std::vector<uint8_t> rgb = m->screen().picture_rgb();
    const hashes got = {crc(crc(0, nullptr, 0), rgb.data(), rgb.size()), frames,
                        crc(crc(0, nullptr, 0), sound.pcm().data(), sound.pcm().size())};
    EXPECT_EQ(sound.pcm().size(), size_t{kFrames} * 735 * 2) << "735 16-bit samples a frame";

    const std::string row = std::string("{") + hex(got.picture) + ", " + hex(got.frames) + ", " + hex(got.sound) + "}";
    EXPECT_EQ(got.picture, want.picture) << c.file << " now gives " << row;
    EXPECT_EQ(got.frames, want.frames) << c.file << " now gives " << row;
    EXPECT_EQ(got.sound, want.sound) << c.file << " now gives " << row;
}

std::string case_name(const testing::TestParamInfo<std::tuple<golden_case, bool>>& i) {
    std::string n = std::get<0>(i.param).file;
    n = n.substr(n.find('/') + 1);
    n = n.substr(0, n.rfind('.'));
    std::string out;
    for (char ch : n) out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return out + (std::get<1>(i.param) ? "_exact" : "_batched");
}

INSTANTIATE_TEST_SUITE_P(Roms, GoldenOutput, testing::Combine(testing::ValuesIn(kCases), testing::Bool()),
                         case_name);

}  // namespace
