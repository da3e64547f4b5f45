#pragma once
// Boards that keep the MMC3's idea of a command register choosing which bank the next
// data write loads, with a smaller register set: mappers 76, 88, 95, 182, 189 and 245.
// None of them remaps only on a change: every data write maps at once. Each power-up
// maps PRG pages 0, 1, n-2 and n-1. Only 95 is the MMC3 model inside; the others keep
// registers of their own (189 with the MMC3's counter pieces).
#include <cstdint>

#include "core/cart_mapper.h"
#include "mappers/mmc3.h"

// ---- 76: four 2 KB CHR windows, name tables from the header
class cart_mapper_076 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint8_t command;  // kept across resets
};

// ---- 88: 1 KB windows offset by 64 into the CHR; single screen by $C000
class cart_mapper_088 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint8_t command;  // kept across resets
};

// ---- 95: the MMC3 model without its mirroring and counter; bit 5 of a CHR value picks
// ---- the single screen. regs[0] is the bank select, the other regs stay 0.
class cart_mapper_095 : public mmc3_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

// ---- 182: permuted registers; a one-shot counter that also counts line 240
class cart_mapper_182 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    // The reset clears these three, in this order.
    uint8_t command;  // 0-7
    uint8_t irq_enabled;
    uint8_t irq_counter;
};

// ---- 189: 32 KB PRG by $4100-$41FF, a counter that fires when it steps to 0
class cart_mapper_189 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t command;  // kept across resets
    uint8_t irq_counter;
    uint8_t irq_reload;
    uint8_t irq_enabled;
};

// ---- 245: PRG only; the pattern pages stay on pattern RAM
class cart_mapper_245 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint8_t command;
};
