#pragma once
// The 128 bytes a chip on the board keeps at the start of the battery RAM (NES::sram),
// so that the ".sav" holds them: the Bandai board's serial EEPROM and the sound RAM of
// the Namco 163 games that save there.
//
// The machine stores every CPU write of $6000-$7FFF in the battery RAM before the board
// sees it, so a write of $6000-$607F would land on the chip's bytes. The board keeps a
// copy and puts the chip's byte back after such a store. The battery RAM stays the one
// the chip reads; the copy follows it at every reset and state restore.
#include <cstdint>

class NES;

// The machine's battery RAM, or null without a machine.
uint8_t* battery_ram_of(NES* nes);

struct battery_chip_bytes {
    static constexpr uint32_t kSize = 128;

    // sram is the machine's battery RAM, or null without a machine (reads give 0 and
    // writes go nowhere).
    void take(const uint8_t* sram);                           // copy = sram[0..127]
    uint8_t read(const uint8_t* sram, uint32_t index) const;  // index & 0x7F
    void write(uint8_t* sram, uint32_t index, uint8_t value);
    // After the machine stored a CPU write of address ($6000-$7FFF): puts the chip's byte
    // back when the write fell on it.
    void keep(uint8_t* sram, uint16_t address) const;

    uint8_t copy[kSize];
};
