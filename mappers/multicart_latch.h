#pragma once
// Multi-game cartridge boards and boards that take bank numbers from the address lines
// of the write: 15, 41, 46, 51, 57, 58, 60 and 242.
#include <cstdint>

#include "core/cart_mapper.h"

// The game switch of 57, 58 and 60: one 32 KB bank, or one 16 KB bank seen at both
// $8000 and $C000, with an 8 KB CHR bank and a layout; all per page.
class multicart_game_switch : public cart_mapper {
protected:
    void switch_game(bool whole_32k, uint32_t prg_bank, uint32_t chr_bank, nt_layout layout);
    // The PRG half of switch_game: 32 KB bank b, or 16 KB bank b at both halves.
    void switch_prg(bool whole_32k, uint32_t b);
    void set_prg_16k_both(uint32_t b) { set_prg_per_page(2 * b, 2 * b + 1, 2 * b, 2 * b + 1); }
    // PRG group (0, 1, 0, 1) and CHR group 0-7: the power-up game of 57 and 58.
    void reset_prg16_twice_chr();
};

class cart_mapper_015 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_041 : public cart_mapper {
public:
    void reset() override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    // Low byte of the last write address in $6000-$67FF; no reset clears it. Bits 0-2
    // 32 KB PRG bank, bit 2 enables the inner CHR register, bits 3-4 CHR bank bits 2-3,
    // bit 5 horizontal layout.
    uint8_t outer;
};

class cart_mapper_046 : public cart_mapper {
public:
    void reset() override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint8_t prg_outer;  // 0-15
    uint8_t chr_outer;  // 0-15
    uint8_t prg_inner;  // 0-1
    uint8_t chr_inner;  // 0-7

private:
    void sync();
};

class cart_mapper_051 : public cart_mapper {
public:
    void reset() override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint8_t bank;  // first 8 KB page of the selected 32 KB block
    uint8_t mode;  // 0-3

private:
    void sync();
};

class cart_mapper_057 : public multicart_game_switch {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint8_t reg_8800;
};

class cart_mapper_058 : public multicart_game_switch {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_060 : public multicart_game_switch {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_242 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};
