#pragma once
// Multi-game cartridges that keep state of their own beyond the last write: 230 (a game
// set that flips on every reset), 232 (outer block and inner bank), 234 (an outer register
// that locks at its first value), 235 (up to four PRG chips, absent ones read as 0xFF) and
// 237 (a mode that shows the PRG through fixed low address lines, built as a copy).
#include <cstdint>

#include "mappers/multicart_latch.h"

// Boards whose windows $8000, $A000, $C000, $E000 can show memory that is no PRG ROM page
// (the board's own, or nothing), which a state's page numbers cannot bring back.
class prg_window_multicart : public multicart_game_switch {
protected:
    // Bit i set: window i shows pages[i] (null stands for the unmapped page).
    static uint8_t windows_showing(const uint8_t* const (&pages)[4]);
    // Windows whose bit is set = pages[i] (8 KB each; null unmaps), through the CPU
    // context so a running program counter follows at once.
    static void map_windows(uint8_t mask, uint8_t* const (&pages)[4]);
};

class cart_mapper_230 : public prg_window_multicart {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    // A state keeps the game set (a reset between saving and loading flips it) and the
    // windows that were unmapped (the other set's reset may have mapped them).
    void state_fields(board_state& s) override;

    // 1: the first game set (16 KB banks 0-7); 0: the second (16 KB banks from 8 on).
    // Flipped by every reset and by nothing else.
    uint8_t game_set;
};

class cart_mapper_232 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint8_t outer_block;  // 16 KB bank offset of the 64 KB block: 0, 4, 8 or 12
    uint8_t inner_bank;   // 0-3

private:
    void sync();
};

class cart_mapper_234 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void read_6000_7fff_hook(uint16_t address) override;
    void state_fields(board_state& s) override;

    // First nonzero value written in $FF80-$FF9F since the reset: bits 0-3 32 KB bank,
    // bit 6 mode, bit 7 layout.
    uint8_t outer;
    // Last value written in $FFE8-$FFF7: bit 0 PRG, bits 4-6 CHR.
    uint8_t inner;

    void sync_banks();

private:
    void latch(uint16_t address, uint8_t value);
};

class cart_mapper_235 : public prg_window_multicart {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    // A state remembers the windows that showed the absent chip.
    void state_fields(board_state& s) override;

    // 0xFF bytes: what a chip that is not fitted reads as. Last, so it ends with the object.
    uint8_t absent_page[kPrgPageBytes];
};

class cart_mapper_237 : public prg_window_multicart {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    // A state remembers the windows that showed the copy, and its bank to build it again.
    void state_fields(board_state& s) override;

    uint8_t copy_bank;  // the 16 KB bank the copy was last built from (0-7)
    // PRG pages 2b, 2b+1, n-2 and n-1 with the low four address bits fixed at 1101.
    // Aligned so that it ends where the object ends, with no padding a stray read could hide in.
    alignas(8) uint8_t scrambled_prg[4 * kPrgPageBytes];

private:
    // Builds the copy of 16 KB bank b and the last 16 KB.
    void build_copy(uint32_t b);
    void show_copy(uint8_t mask);
};
