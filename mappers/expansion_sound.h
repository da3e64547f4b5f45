#pragma once
// The seam between a board and the machine's sound chip: the APU core when the board
// sits in a machine that has one (the bare test rig and a machine without sound have
// none, and then sound writes are dropped while the board's registers still act).
#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/cart_mapper.h"
#include "core/nes.h"

inline apu_core* expansion_core(const cart_mapper& board) {
    return board.nes && board.nes->apu ? board.nes->apu->core : nullptr;
}

// The board's reset: selects its chip for mixing.
inline void select_expansion(const cart_mapper& board, uint8_t kind) {
    if (apu_core* core = expansion_core(board)) core->ext_chip_flags = kind;
}

// One register write for the chip, stamped with the CPU's cycle count.
inline void forward_expansion(const cart_mapper& board, uint32_t address, uint8_t value) {
    if (expansion_core(board)) apu_queue_ext_write(address, value);
}
