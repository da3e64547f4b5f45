#pragma once
// Mapper 19, the Namco 163: three switchable 8 KB PRG windows before a fixed last page,
// pattern pages and name tables that each take a CHR ROM bank or a RAM bank, a 15-bit
// CPU-cycle IRQ counter, and the address ($F800) and data ($4800) ports of the wavetable
// sound chip, whose CPU reads go to the APU as read events so they stay in order with
// the writes. Five games keep save data in the chip's 128 bytes of RAM: for them the
// board also keeps those bytes in the battery RAM, where the ".sav" takes them from.
#include <cstdint>

#include "core/cart_mapper.h"
#include "mappers/battery_chip_bytes.h"

class cart_mapper_019 : public cart_mapper {
public:
    void reset() override;
    uint8_t read_4018_5fff(uint16_t address) override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    // The sound RAM is not in the list: the chip keeps it in the APU, and variant 2's
    // copy comes back with the state's battery RAM.
    void state_fields(board_state& s) override;
    void state_restored(bool complete) override;

    // Members in this order.
    uint8_t variant;        // 0; 1 another IRQ step; 2 the sound RAM kept in the battery RAM
    uint8_t chr_rom_low;    // 1: pattern pages 0-3 always map CHR ROM
    uint8_t chr_rom_high;   // 1: pattern pages 4-7 always map CHR ROM
    uint8_t sound_address;  // variant 2: bits 0-6 the byte, bit 7 auto-increment
    uint8_t irq_enable;
    uint32_t irq_counter;   // 15 bits (0x8000 at most, for one line, in variants 1 and 2)
    battery_chip_bytes sound_ram;  // variant 2

private:
    uint8_t* battery() const;
    // Variant 2: the byte a data-port access uses, then the auto-increment.
    uint32_t next_sound_byte();
};
