#pragma once
// Multi-game cartridges whose one register is the CPU write itself: every write of
// $8000-$FFFF sets the PRG bank, the CHR bank and the layout again, decoded mostly from
// the address lines (bits above the inner bank pick the game): 225, 226, 227, 228, 229,
// 231, 233, 236 and 255.
#include <cstdint>

#include "mappers/multicart_latch.h"

class cart_mapper_225 : public multicart_game_switch {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_226 : public multicart_game_switch {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;

    uint8_t regs[2];  // last value written at an even / odd address
};

class cart_mapper_227 : public multicart_game_switch {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_228 : public multicart_game_switch {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_229 : public multicart_game_switch {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_231 : public multicart_game_switch {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_233 : public multicart_game_switch {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_236 : public multicart_game_switch {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;

    uint8_t bank;  // bits 0-2 from $C000-$FFFF, bits 4-5 from $8000-$BFFF, bit 3 by the mode
    uint8_t mode;  // A AND 0x30 of the last $C000-$FFFF write
    uint8_t chr_bank;  // with CHR ROM: the 8 KB bank, A AND 0x0F of the last $8000-$BFFF write
};

class cart_mapper_255 : public multicart_game_switch {
public:
    void reset() override;
    uint8_t read_4018_5fff(uint16_t address) override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;

    uint8_t ram_cells[4];  // four 4-bit cells at $5800-$5FFF; a reset keeps them
};
