/*
 * Decodes each write of the control register against the four values before it and advances the
 * exchange. Clock pulses clear or set the current bit of data, and the eighth bit goes to
 * bit_step, which either takes the byte as the address or stores it through battery_chip_bytes.
 * The read-enable step switches to the data phase on first use; after that, each use reads the
 * stored byte and presents one bit on out.
 */
#include "mappers/serial_eeprom.h"

#include "core/board_state.h"

namespace {

// The four previous values (oldest first) and the new one.
bool sequence(const uint8_t h[4], uint8_t v, uint8_t h3, uint8_t h2, uint8_t h1, uint8_t h0, uint8_t now) {
    return h[3] == h3 && h[2] == h2 && h[1] == h1 && h[0] == h0 && v == now;
}

// A bit mask holds one bit or none.
uint8_t one_bit_or_none(uint8_t mask) { return (mask & (mask - 1)) ? 0 : mask; }

}  // namespace

// Runs after each received bit. Starting from the mask 1 set by a start, the shifts go 1, 2, ...
// 0x80, so the eighth pulse completes the byte.
void serial_eeprom::bit_step(battery_chip_bytes& memory, uint8_t* sram) {
    if (bit == 0x80) {
        if (reading)
            memory.write(sram, address, data);
        else
            address = data & 0x7F;
        // With bit at 0, later pulses change nothing, because data & ~0 keeps data and 0 << 1
        // stays 0, until a start or a read-enable step sets the mask again.
        bit = 0;
    } else {
        bit = static_cast<uint8_t>(bit << 1);
    }
    // A received bit zeroes the send mask, so read-enable steps after it present 0.
    read_bit = 0;
}

bool serial_eeprom::control(uint8_t v, battery_chip_bytes& memory, uint8_t* sram) {
    bool output = false;
    if (v == 0x80) {
        address = 0;
        reading = 0;
        bit = 0;
        read_bit = 0;
    } else if (sequence(history, v, 0x00, 0x20, 0x60, 0x40, 0x00)) {
        // stop: nothing to do
    } else if (sequence(history, v, 0x00, 0x40, 0x60, 0x20, 0x00)) {
        // start
        data = 0;
        reading = 0;
        bit = 1;
        read_bit = 1;
    } else if (history[0] == 0x60 && v == 0xE0) {
        if (!reading) {
            data = 0;
            out = 0;
            bit = 1;
            read_bit = 1;
            reading = 1;
        } else {
            data = memory.read(sram, address);
            // For example, a stored 0x05 read with masks 1, 2 and 4 gives 0x10, 0 and 0x10.
            out = (data & read_bit) ? 0x10 : 0;
            bit = 0;
            read_bit = static_cast<uint8_t>(read_bit << 1);
        }
        output = true;
    } else if (history[1] == 0x00 && history[0] == 0x20 && v == 0x00) {
        data = static_cast<uint8_t>(data & ~bit);
        bit_step(memory, sram);
    } else if (sequence(history, v, 0x00, 0x40, 0x60, 0x40, 0x00)) {
        data = static_cast<uint8_t>(data | bit);
        bit_step(memory, sram);
    }
    // The shift comes after matching, so every pattern above compares against the values before
    // this write.
    history[3] = history[2];
    history[2] = history[1];
    history[1] = history[0];
    history[0] = v;
    return output;
}

void serial_eeprom::state_fields(board_state& s) {
    s.u8s(history);
    s.u8(out, 0x10);
    s.flag(reading);
    s.u8(address, 0x7F);
    s.u8(data);
    s.u8(bit);
    s.u8(read_bit);
    if (s.restoring()) {
        // A loaded mask such as 0x06 becomes 0, so the shifts keep stepping through single bits.
        bit = one_bit_or_none(bit);
        read_bit = one_bit_or_none(read_bit);
    }
}
