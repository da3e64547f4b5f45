/*
 * Moves board fields to or from a state's bytes, little-endian. Every call advances the offset
 * even when nothing is copied, so measure passes and overlong lists still report their full size.
 */
#include "core/board_state.h"

#include <cstring>

bool board_state::transfer(uint32_t& raw, int width) {
    const size_t at = offset_;
    offset_ += static_cast<size_t>(width);
    if (mode_ == mode::measure || offset_ > capacity_) return false;
    if (mode_ == mode::save) {
        for (int i = 0; i < width; ++i) out_[at + i] = static_cast<uint8_t>(raw >> (8 * i));
        return false;
    }
    // Fields ending past the legacy limit are skipped and keep their reset values.
    if (offset_ > limit_) return false;
    raw = 0;
    for (int i = 0; i < width; ++i) raw |= uint32_t{in_[at + i]} << (8 * i);
    return true;
}

void board_state::bytes(uint8_t* p, size_t n) {
    const size_t at = offset_;
    offset_ += n;
    if (mode_ == mode::measure || offset_ > capacity_) return;
    if (mode_ == mode::save)
        std::memcpy(out_ + at, p, n);
    else if (offset_ <= limit_)
        std::memcpy(p, in_ + at, n);
}
