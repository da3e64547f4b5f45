#pragma once
// MMC2 (mapper 9) and MMC4 (mapper 10): each 4 KB half of the pattern space shows
// one of two CHR banks, picked by a latch that the PPU flips when it fetches tile
// $FD or $FE of that half. The scanline-exact renderer reports those fetches.
#include <cstdint>

#include "core/cart_mapper.h"

// The registers and latch both boards share; they differ only in the PRG window.
class mmc2_latch_board : public cart_mapper {
public:
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_pattern_fetch(uint16_t pattern_address) override;

    // Older states hold latch[0], latch[1] and chr_regs[0..3]. A restore re-maps both halves.
    void state_fields(board_state& s) override;
    void state_restored(bool complete) override;

    // Members in this order.
    uint8_t prg_reg;      // $A000
    uint8_t chr_regs[4];  // $B000 low FD, $C000 low FE, $D000 high FD, $E000 high FE
    uint8_t mirroring_reg;
    uint8_t latch[2];     // last latched tile of the low and the high half

protected:
    // Registers and latches to their power-up values, then both halves mapped.
    void reset_chr();
    virtual void write_prg(uint8_t value) = 0;
};

class cart_mapper_009 : public mmc2_latch_board {
public:
    void reset() override;

protected:
    void write_prg(uint8_t value) override;  // 8 KB at $8000
};

class cart_mapper_010 : public mmc2_latch_board {
public:
    void reset() override;

protected:
    void write_prg(uint8_t value) override;  // 16 KB at $8000
};
