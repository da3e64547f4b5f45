#pragma once
// Mapper 16, the Bandai FCG and LZ93D50 boards: sixteen registers repeated through
// $6000-$FFFF that load eight 1 KB CHR banks, a 16 KB PRG window before the fixed last
// 16 KB, the mirroring, a 16-bit CPU-cycle IRQ counter and the lines of a serial EEPROM,
// whose 128 bytes live at the start of the battery RAM so the ".sav" keeps them. $6000
// reads the EEPROM's output in bit 4. One game of 512 KB uses another register layout,
// without CHR registers or EEPROM, and keeps the battery RAM at $6000.
#include <cstdint>

#include "core/cart_mapper.h"
#include "mappers/battery_chip_bytes.h"
#include "mappers/serial_eeprom.h"

class cart_mapper_016 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;
    void state_restored(bool complete) override;

    // Default layout: register r (0-15).
    void write_reg(unsigned r, uint8_t value);
    // The 512 KB layout: exact addresses.
    void write_reg_alt(uint16_t address, uint8_t value);

    // Members in this order.
    uint8_t alt_layout;     // 1: the 512 KB game
    uint8_t outer_switch;   // alternative layout: 256 KB half of the switchable window
    uint8_t outer_fixed;    // alternative layout: 256 KB half of the fixed window
    uint8_t prg_reg;        // alternative layout: 16 KB bank of the switchable window
    uint8_t port_page[8192];  // default layout: CPU page 3; only byte 0 (the EEPROM bit) is written
    serial_eeprom eeprom;
    uint8_t irq_enable;
    uint32_t irq_counter;   // CPU cycles
    uint32_t irq_latch;
    battery_chip_bytes eeprom_bytes;

private:
    uint8_t* battery() const;
    void map_alt_switch();
    void map_alt_fixed();
};
