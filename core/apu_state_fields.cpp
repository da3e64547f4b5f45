/*
 * Turns field values into bytes and back, little-endian: a save appends the low bytes, a restore
 * assembles them and marks truncation.
 */
#include "core/apu_state_fields.h"

void apu_state_fields::put(uint64_t raw, size_t width) {
    for (size_t i = 0; i < width; ++i) out_->push_back(static_cast<uint8_t>(raw >> (8 * i)));
    offset_ += width;
}

bool apu_state_fields::take_raw(uint64_t& raw, size_t width, const char* name) {
    // Subtracting keeps the check from overflowing; offset_ only grows after it passes, so it
    // never exceeds size_.
    if (size_ - offset_ < width) {
        truncated_ = true;
        fail(name);
        return false;
    }
    raw = 0;
    for (size_t i = 0; i < width; ++i) raw |= uint64_t{in_[offset_ + i]} << (8 * i);
    offset_ += width;
    return true;
}
