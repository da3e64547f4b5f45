#pragma once
// The Bandai board's serial EEPROM as its control register drives it: bit 5 the clock,
// bit 6 the data, bit 7 the read enable. The last four values written (newest first)
// tell a start, a stop, a clock pulse with data low or high and the read-enable step
// apart. An exchange: start; eight bits, least significant first, give the byte address;
// the read-enable step; then eight bits more are stored at that address, or each further
// read-enable step presents the next bit of the stored byte, least significant first.
#include <cstdint>

#include "mappers/battery_chip_bytes.h"

class board_state;

struct serial_eeprom {
    // One write of the control register; the 128 bytes are memory over sram (see
    // battery_chip_bytes). True when the output bit may have changed.
    bool control(uint8_t value, battery_chip_bytes& memory, uint8_t* sram);

    // The exchange in a save state (its 128 bytes are battery RAM, not listed here).
    void state_fields(board_state& s);

    // Members in this order; none is set by a reset, so an exchange survives one.
    uint8_t history[4];  // the last four values written, newest first
    uint8_t out;         // the output bit, 0 or 0x10 (bit 4 of $6000)
    uint8_t reading;     // 0: a completed byte is the address; 1: it is data
    uint8_t address;     // 0-127
    uint8_t data;        // the byte being received or sent
    uint8_t bit;         // mask of the next bit to receive; 0 when no byte is received
    uint8_t read_bit;    // mask of the next bit to send

private:
    void bit_step(battery_chip_bytes& memory, uint8_t* sram);
};
