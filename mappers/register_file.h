#pragma once
// Boards with a file of separately addressed registers: 32 and 68 at $8000-$FFFF,
// 80 and 82 at $7EF0-$7EFF in the work-RAM window.
#include <cstdint>

#include "core/cart_mapper.h"

class cart_mapper_032 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    // The variant is the cartridge's wiring, which the reset takes from the ROM again.
    void state_fields(board_state& s) override;

    uint8_t one_screen_variant;  // the one game whose CHR writes also pick the layout
    uint8_t prg_mode;            // bit 1 sends $8000 writes to the $C000 window
};

class cart_mapper_068 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void sync_nametables();
    void state_fields(board_state& s) override;

    uint8_t nt_from_chr;  // 1: the name tables come from CHR ROM
    uint8_t mirroring;    // 0 vertical, 1 horizontal, 2 one-screen 0, 3 one-screen 1
    uint8_t nt_bank[2];   // name table i shows CHR ROM page nt_bank[i] + 128
};

class cart_mapper_080 : public cart_mapper {
public:
    void reset() override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;

    uint8_t chr_nametables;  // the one game whose 2 KB CHR registers also pick name tables

private:
    // Pattern pages k, k + 1 = V & $7F and the page after it; with chr_nametables the
    // two name tables from nt_page on take name-table RAM bank V bit 7.
    void set_chr_pair(int k, int nt_page, uint8_t value);
};

class cart_mapper_082 : public cart_mapper {
public:
    void reset() override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint8_t chr_swap;  // 0 or 2: nonzero exchanges pattern pages 0-3 and 4-7 for later writes
};
