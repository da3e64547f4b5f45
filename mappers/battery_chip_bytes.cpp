/*
 * Mirrors a chip's 128 bytes between a private copy and the start of the battery RAM; keep puts
 * back a byte that a machine store at $6000-$607F overwrote.
 */
#include "mappers/battery_chip_bytes.h"

#include <cstring>

#include "core/nes.h"

uint8_t* battery_ram_of(NES* nes) { return nes ? nes->sram : nullptr; }

void battery_chip_bytes::take(const uint8_t* sram) {
    if (sram) std::memcpy(copy, sram, kSize);
}

uint8_t battery_chip_bytes::read(const uint8_t* sram, uint32_t index) const {
    return sram ? sram[index & (kSize - 1)] : 0;
}

void battery_chip_bytes::write(uint8_t* sram, uint32_t index, uint8_t value) {
    copy[index & (kSize - 1)] = value;
    if (sram) sram[index & (kSize - 1)] = value;
}

void battery_chip_bytes::keep(uint8_t* sram, uint16_t address) const {
    // Below $6000 the unsigned offset wraps to a huge value, so the size check rejects it too.
    const uint32_t offset = uint32_t{address} - 0x6000u;
    if (sram && offset < kSize) sram[offset] = copy[offset];
}
