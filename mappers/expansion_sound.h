#pragma once
// The seam between a board and the machine's sound chip, through cart_mapper::sound_core:
// the bare test rig and a machine without sound have no core, and then sound writes are
// dropped while the board's registers still act.
#include "core/apu_core.h"
#include "core/cart_mapper.h"

// The board's reset: selects its chip for mixing.
inline void select_expansion(const cart_mapper& board, uint8_t kind) {
    if (apu_core* core = board.sound_core()) core->ext_chip_flags = kind;
}

// One register write for the chip, stamped with the CPU's cycle count.
inline void forward_expansion(const cart_mapper& board, uint32_t address, uint8_t value) {
    if (board.sound_core()) apu_queue_ext_write(address, value);
}
