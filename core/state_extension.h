#pragma once
// What this program keeps past the standard data of a state's BASR, SRAM, MPRD and
// SOUN blocks: the marker "LMVX", a version byte, then the block's payload. Other
// readers skip such bytes as they skip any longer block; bytes past a block that do
// not start so came from another program and are left alone, as is a version this
// program does not know (written by a later one).
//
// Payloads are field lists (core/board_state.h), so one list serves save and restore.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/board_state.h"

constexpr uint8_t kStateExtensionVersion = 1;

// Marker, version and payload.
std::vector<uint8_t> state_extension_wrap(const std::vector<uint8_t>& payload);
// The payload of bytes this program wrote; none when they are not that (no
// marker, another version, nothing there).
std::optional<std::span<const uint8_t>> state_extension_payload(const std::vector<uint8_t>& extension);

// How many bytes a field list takes.
template <class List>
size_t state_fields_size(List&& list) {
    board_state measure = board_state::for_measure(SIZE_MAX);
    list(measure);
    return measure.size();
}

// The bytes of a field list: list(s) is called on a board_state in measure, then
// save mode.
template <class List>
std::vector<uint8_t> state_fields_save(List&& list) {
    std::vector<uint8_t> out(state_fields_size(list));
    board_state save = board_state::for_save(out.data(), out.size());
    list(save);
    return out;
}

// Reads a field list back from exactly as many bytes as it takes; false (and
// nothing read) for any other length.
template <class List>
bool state_fields_restore(std::span<const uint8_t> data, List&& list) {
    if (state_fields_size(list) != data.size()) return false;
    board_state restore = board_state::for_restore(data.data(), data.size(), data.size());
    list(restore);
    return true;
}
