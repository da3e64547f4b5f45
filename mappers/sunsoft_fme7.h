#pragma once
// Mapper 69, the Sunsoft FME-7 (and its relative with the 5B sound chip): a command
// register at $8000 and a parameter register at $A000 that load eight 1 KB CHR banks, a
// PRG ROM page or the battery RAM at $6000, three 8 KB PRG windows before a fixed last
// page, the mirroring and a 16-bit CPU-cycle IRQ counter. Writes of $C000-$FFFF belong
// to the sound chip and go to the APU.
#include <cstdint>

#include "core/cart_mapper.h"

class cart_mapper_069 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    // Members in this order.
    uint8_t rom_at_6000_off;  // one game: command 8 never maps ROM
    uint8_t command;          // bits 0-3 select what $A000 loads; kept over resets
    uint8_t irq_control;      // nonzero: the counter runs
    uint32_t irq_counter;
    // What the machine's reset left at $6000 (its battery RAM), shown again when command 8
    // selects RAM after a ROM page was mapped there.
    uint8_t* battery_page;

private:
    void parameter(uint8_t value);
};
