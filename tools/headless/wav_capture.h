#pragma once
// Sound for the headless runner: --wav FILE [--rate HZ --bits 8|16] keeps it,
// --bench --rate HZ --bits 8|16 renders it and drops it.
//
// For the runner's owner: this file and wav_capture.cpp are part of the
// runner's sources (picked up by the tools/headless/*.cpp glob). Use:
//     wav_capture_sound_mgr wav(rate, bits, frames_per_second);
//     auto m = headless_machine::open(rom, &error, &wav);   // wav outlives m
//     apu bridge then sizes its core for wav (not a null device)
//     ... run ...
//     m.reset();
//     if (!wav.write_wav(path, &error)) -> report error, exit 1
// Without --rate/--bits pass kDefaultRate and kDefaultBits: the rate and size
// the core uses with the silent manager. frames_per_second is the machine's
// frame rate rounded up (60 NTSC, 50 PAL), as for the device manager.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/sound_mgr.h"

// One-frame blocks of mono PCM that are rendered and then dropped: the sound
// path of a real device without one (--bench --rate HZ --bits 8|16).
class frame_block_sound_mgr : public sound_mgr {
public:
    static constexpr int kDefaultRate = 11025;
    static constexpr int kDefaultBits = 8;

    // Blocks of one frame of mono PCM: (rate x bits / 8) / fps bytes, made
    // even. bits other than 16 mean 8.
    frame_block_sound_mgr(int rate, int bits, int frames_per_second = 60);

    void spare1() override {}
    void pause() override {}
    void restart() override {}
    void reset() override {}
    bool get_block(int last_position, uint8_t** data, uint32_t* length) override;
    int submit_block() override { return 0; }
    int get_buffer_length() override { return static_cast<int>(block_.size()) * 2; }
    // Every block is accepted, so every frame renders.
    int get_position() override { return ++position_; }
    bool is_null_device() override { return false; }

protected:
    std::vector<uint8_t> block_;

private:
    int position_ = 0;
};

// The same blocks, kept for a WAV file.
class wav_capture_sound_mgr : public frame_block_sound_mgr {
public:
    using frame_block_sound_mgr::frame_block_sound_mgr;

    int submit_block() override;

    const std::vector<uint8_t>& pcm() const { return pcm_; }
    // The whole capture as a WAV file, as write_wav_file writes it.
    bool write_wav(const std::string& path, std::string* error) const;

private:
    std::vector<uint8_t> pcm_;
};

// Mono PCM WAV (8-bit unsigned or 16-bit signed little-endian samples),
// written whole or not at all (host/replacement_file.h). False with a reason
// when the data does not fit a WAV file, or a line naming the file and the
// reason when it cannot be written.
bool write_wav_file(const std::string& path, int rate, int bits, const uint8_t* data, size_t bytes,
                    std::string* error);
