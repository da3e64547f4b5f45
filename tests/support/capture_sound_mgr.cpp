/*
 * Stands in for an audio device: get_block hands out one reused frame-sized buffer, submit_block
 * appends that buffer to bytes, and levels() turns bytes back into 16-bit levels.
 */
#include "support/capture_sound_mgr.h"

#include <cstring>

capture_sound_mgr::capture_sound_mgr(int rate, int bits, int fps) : sound_mgr(rate, bits) {
    // At 44100 Hz, 16 bits and 60 fps this is 88200 / 60 = 1470 bytes, which is already even.
    uint32_t n = static_cast<uint32_t>((rate * bits / 8) / fps);
    if (n & 1) ++n;
    block_.assign(n, 0xCD);
}

bool capture_sound_mgr::get_block(int, uint8_t** data, uint32_t* length) {
    if (refuse_blocks) return false;
    // The block is refilled with 0xCD each time, so samples the caller never wrote show up in
    // bytes.
    std::memset(block_.data(), 0xCD, block_.size());
    *data = block_.data();
    *length = static_cast<uint32_t>(block_.size());
    return true;
}

int capture_sound_mgr::submit_block() {
    bytes.insert(bytes.end(), block_.begin(), block_.end());
    ++submits;
    return 0;
}

int capture_sound_mgr::get_position() {
    if (!hold_position) ++position_;
    return position_;
}

std::vector<int32_t> capture_sound_mgr::levels() const {
    std::vector<int32_t> out;
    if (sample_bits == 16) {
        out.reserve(bytes.size() / 2);
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            int16_t v;
            std::memcpy(&v, &bytes[i], 2);
            out.push_back(v);
        }
    } else {
        out.reserve(bytes.size());
        for (uint8_t b : bytes) out.push_back((static_cast<int32_t>(b) - 128) * 256);
    }
    return out;
}
