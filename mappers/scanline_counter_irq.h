#pragma once
// Boards whose IRQ counter steps once per rendered line: mappers 33, 48, 64, 67 and 91.
// A line counts while the board's enable byte is set, the line is visible (0-239; 0-240
// for mapper 91) and the PPU shows background or sprites. Each counter has its own
// direction, firing value and behaviour after firing.
#include <cstdint>

#include "core/cart_mapper.h"

// The bank registers mappers 33 and 48 share: 8 KB PRG at $8000 / $A000 ($8000, $8001),
// 2 KB CHR at $0000 / $0800 ($8002, $8003), 1 KB CHR at $1000-$1C00 ($A000-$A003).
class bank_regs_prg8_chr2_chr1 : public cart_mapper {
protected:
    // Handles a write to one of those registers (PRG values masked with prg_bits) and
    // returns true; any other address returns false and changes nothing.
    bool write_bank_register(uint16_t address, uint8_t value, uint8_t prg_bits);
};

// ---- 33: up-counter that fires at 0; a CRC-keyed variant sets the layout at $8000
class cart_mapper_033 : public bank_regs_prg8_chr2_chr1 {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t crc_variant;
    uint8_t irq_enabled;
    uint8_t irq_counter;
};

// ---- 48: up-counter that fires at 255; a write of $E000 takes the layout from $8000
class cart_mapper_048 : public bank_regs_prg8_chr2_chr1 {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    // The reset clears these three, in this order.
    uint8_t layout_locked;
    uint8_t irq_enabled;
    uint8_t irq_counter;
};

// ---- 64: a command register chooses the bank the next $8001 write loads; a reloading
// ---- down-counter
class cart_mapper_064 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t command;     // 0-15
    uint8_t prg_mode;    // bit 6 of the last $8000 write
    uint8_t chr_invert;  // bit 7 of the last $8000 write
    uint8_t irq_reload;
    uint8_t irq_counter;
    uint8_t irq_enabled;
};

// ---- 67: 2 KB CHR and 16 KB PRG registers, a down-counter that fires at 0xF6
class cart_mapper_067 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t irq_enabled;
    uint8_t irq_counter;
    uint8_t irq_reload;
};

// ---- 91: registers at $6000-$7FFF, a one-shot down-counter the reset leaves alone
class cart_mapper_091 : public cart_mapper {
public:
    void reset() override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t irq_counter;  // kept across resets
    uint8_t irq_enabled;  // kept across resets
};
