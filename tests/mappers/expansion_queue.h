#pragma once
// What boards with a sound chip put on the APU's expansion queue.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/apu_core.h"

namespace expansion_queue {

// The ring's entries from index `from` to its write index, as (address, value).
inline std::vector<std::pair<uint32_t, uint8_t>> since(const apu_ring& ring, uint32_t from) {
    std::vector<std::pair<uint32_t, uint8_t>> out;
    for (uint32_t i = from; i != ring.write_index; i = (i + 1) & kApuRingMask)
        out.emplace_back(ring.entries[i].address, ring.entries[i].value);
    return out;
}

}  // namespace expansion_queue
