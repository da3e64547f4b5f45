// The wave-out manager on SDL's disk audio driver: the demo's tune reaches the
// file in order and at its pitch, and the device paces the emulation.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/nes.h"
#include "core/settings.h"
#include "frontend/wince_sound_mgr.h"
#include "platform/backend.h"
#include "platform/sdl_backend.h"
#include "support/board_kit.h"
#include "support/capture_sound_mgr.h"
#include "support/hang_bound.h"

namespace {

using clock_type = std::chrono::steady_clock;

const char* kDemo = LUMIVEX_BINARY_DIR "/demo/lumivex-demo.nes";

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Power of one frequency in unsigned 8-bit samples (Goertzel).
double powerAt(const uint8_t* s, size_t n, double freq, double rate) {
    const double w = 2.0 * M_PI * freq / rate, c = 2.0 * std::cos(w);
    double q1 = 0, q2 = 0;
    for (size_t i = 0; i < n; ++i) {
        double q0 = c * q1 - q2 + (static_cast<double>(s[i]) - 128.0);
        q2 = q1;
        q1 = q0;
    }
    return q1 * q1 + q2 * q2 - c * q1 * q2;
}

class SoundMgrDisk : public ::testing::Test {
protected:
    void SetUp() override {
        g_settings = QXsettings();
        file = dir.path() + "/audio.raw";
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        auto b = plat::make_sdl_backend();
        ASSERT_NE(b, nullptr) << "SDL did not start";
        plat::use_backend(std::move(b));
    }
    void TearDown() override { plat::use_backend(nullptr); }

    kit::temp_dir dir;
    std::string file;
};

TEST_F(SoundMgrDisk, TheDemoTuneReachesTheFileInOrderAtItsPitchPacedByTheDevice) {
    constexpr int kFrames = 120, kRate = 22050, kBlocks = 20;
    // What the machine renders for those frames, caught without a device.
    std::vector<uint8_t> want;
    {
        kit::test_screen screen;
        capture_sound_mgr capture(kRate, 8);
        NES nes(kDemo, &screen, &capture);
        for (int i = 0; i < kFrames; ++i) nes.emulate_frame(1);
        want = capture.bytes;
    }
    ASSERT_EQ(want.size(), static_cast<size_t>(kFrames) * 368);

    double emulated_s = 0, played_s = 0;
    int paced = 0;  // frames that found no block free and went on only once the device handed one back
    std::vector<uint8_t> got;
    {
        wince_sound_mgr sound(kRate, 8, kBlocks, 60);
        ASSERT_EQ(sound.device()->driver(), "disk");
        sound.set_block_wait_ms(kit::kHangMs);  // stalled only by a device that stops
        kit::test_screen screen;
        NES nes(kDemo, &screen, &sound);
        const auto t0 = clock_type::now();
        for (int i = 0; i < kFrames; ++i) {
            const bool ring_full = sound.free_blocks() == 0;
            const int returned_before = i - sound.queued_count();
            nes.emulate_frame(1);
            ASSERT_FALSE(sound.stalled()) << "frame " << i;
            ASSERT_LE(sound.device()->queued(), static_cast<size_t>(kBlocks)) << "ran ahead of the device, frame " << i;
            const int returned = i + 1 - sound.queued_count();
            // The device plays nothing until the ring is full...
            if (i + 1 < kBlocks) {
                ASSERT_EQ(returned, 0) << "played before the ring was full, frame " << i;
            }
            // ...and a frame with no block free waits for the device to hand one back.
            if (ring_full) {
                ASSERT_GT(returned, returned_before) << "frame " << i << " went on without a block back";
                ++paced;
            }
        }
        const auto t1 = clock_type::now();
        emulated_s = std::chrono::duration<double>(t1 - t0).count();
        while (sound.queued_count() > 0 && clock_type::now() - t1 < std::chrono::milliseconds(kit::kHangMs))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        played_s = std::chrono::duration<double>(clock_type::now() - t0).count();
        EXPECT_EQ(sound.queued_count(), 0) << "the device did not play the last blocks";
        // The device runs dry and plays on: wait (a hang bound only) until the file
        // holds what it played after the last block.
        const auto past_last_block = [&] {
            got = readAll(file);
            auto at = std::search(got.begin(), got.end(), want.begin(), want.end());
            return at != got.end() && got.end() - (at + static_cast<std::ptrdiff_t>(want.size())) > 0;
        };
        while (!past_last_block() && clock_type::now() - t1 < std::chrono::milliseconds(kit::kHangMs))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // 120 frames of 368 bytes at 22050 Hz are two seconds of sound; the last
    // 20 are still queued when the emulation ends. The times are figures: a
    // busy machine stretches them. What the device played is in the file below.
    std::printf("120 frames: emulated in %.2f s, %d of them paced by the device; played in %.2f s\n", emulated_s,
                paced, played_s);
    // A lower bound, which a busy machine only moves away from: that the device
    // plays at the rate asked, which it tells nowhere else.
    EXPECT_GT(played_s, 1.8);

    got = readAll(file);  // closed: whole
    auto at = std::search(got.begin(), got.end(), want.begin(), want.end());
    ASSERT_NE(at, got.end()) << "the submitted blocks are not in the file in order (" << got.size() << " bytes)";
    // Before the ring was full, and after the last block, the device played silence.
    EXPECT_TRUE(std::all_of(got.begin(), at, [](uint8_t b) { return b == 0x80; }));
    auto tail = at + static_cast<std::ptrdiff_t>(want.size());
    EXPECT_GT(got.end() - tail, 0);
    EXPECT_TRUE(std::all_of(tail, got.end(), [](uint8_t b) { return b == 0x80; }));

    // The melody opens on E5: pulse period 169, 1789773 / (16 x 170) = 658 Hz.
    // Over the first 16 frames that tone stands far above its neighbours a
    // semitone away.
    const uint8_t* s = &*at;
    const size_t n = 16 * 368;
    const double e5 = powerAt(s, n, 658.0, kRate);
    EXPECT_GT(e5, 10 * powerAt(s, n, 621.0, kRate));
    EXPECT_GT(e5, 10 * powerAt(s, n, 697.0, kRate));
}

}  // namespace
