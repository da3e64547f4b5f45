#pragma once
// Boards whose IRQ counts CPU cycles: mappers 17, 18, 43, 65 and 183. With no per-cycle
// hook, each steps its counter by one line of CPU time (line_step::kLineCyclesRoundedDown,
// or RoundedUp on mapper 43) on every on_scanline call, on every line of the frame
// whether or not the PPU shows anything.
#include <cstdint>

#include "core/cart_mapper.h"

// ---- 17: registers at $42FE-$4517, up-counter loaded from a 16-bit latch
class cart_mapper_017 : public cart_mapper {
public:
    void reset() override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t irq_enabled;
    uint32_t irq_counter;
    uint32_t irq_latch;
};

// ---- 18: bank registers written a nibble at a time, down-counter with a 16-bit latch
class cart_mapper_018 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t crc_variant;  // one game's counter restarts at one step plus one after firing
    uint8_t prg_regs[3];
    uint8_t chr_regs[8];
    uint8_t irq_enabled;
    uint32_t irq_latch;
    uint32_t irq_counter;
};

// ---- 43: PRG ROM at $5000-$7FFF, a counter that runs from power-up and wraps at 4,096
class cart_mapper_043 : public cart_mapper {
public:
    void reset() override;
    uint8_t read_4018_5fff(uint16_t address) override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t irq_enabled;
    uint32_t irq_counter;
};

// ---- 65: 8 KB PRG and 1 KB CHR registers, two register layouts chosen by CRC
class cart_mapper_065 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t crc_variant;  // one game: other IRQ registers and a counter of lines
    uint8_t irq_enabled;
    uint32_t irq_counter;
    uint32_t irq_latch;  // kept across resets
};

// ---- 183: CHR registers written a nibble at a time, a down-counter that keeps firing
class cart_mapper_183 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    // The power-up banking, which a write of 1 to $9008 also brings back.
    void map_power_up();

    uint8_t chr_regs[8];
    uint8_t irq_control;  // bit 1 runs the counter
    uint32_t irq_counter;
};
