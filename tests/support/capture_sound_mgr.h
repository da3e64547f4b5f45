#pragma once
// A sound manager for tests: hands out one frame-sized block at a time and keeps
// everything submitted. Like the device manager, a block is one frame of mono
// PCM: (rate x bits / 8) / fps bytes, made even.
#include <cstdint>
#include <vector>

#include "core/sound_mgr.h"

class capture_sound_mgr : public sound_mgr {
public:
    capture_sound_mgr(int rate, int bits, int fps = 60);

    void spare1() override {}
    void pause() override {}
    void restart() override {}
    void reset() override { ++resets; }
    bool get_block(int last_position, uint8_t** data, uint32_t* length) override;
    int submit_block() override;
    int get_buffer_length() override { return static_cast<int>(block_.size()) * 2; }
    int get_position() override;
    bool is_null_device() override { return false; }

    uint32_t block_bytes() const { return static_cast<uint32_t>(block_.size()); }
    // Every submitted sample as a signed 16-bit level (8-bit samples are
    // re-centred and scaled by 256).
    std::vector<int32_t> levels() const;
    void clear() { bytes.clear(); }

    std::vector<uint8_t> bytes;     // everything submitted, in order
    int submits = 0;
    int resets = 0;
    bool refuse_blocks = false;     // get_block returns false
    bool hold_position = false;     // get_position stops changing

private:
    std::vector<uint8_t> block_;
    int position_ = 0;
};
