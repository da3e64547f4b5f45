#pragma once
// The Konami VRC line counter of the VRC4, VRC6 and VRC7 boards. Its registers, as the
// boards decode them: a reload latch, a control register whose bit 1 counts (and reloads
// when written) and whose bit 0 is what bit 1 takes on an acknowledge. Its line step,
// cart_mapper::vrc_irq_on_scanline, keeps the name the machine gives it on cart_mapper,
// with its body beside these in vrc_irq_counter.cpp.
#include <cstdint>

#include "core/board_state.h"
#include "core/cart_mapper.h"

class vrc_irq_board : public cart_mapper {
public:
    // The counter's three registers; a board adds its own after them.
    void state_fields(board_state& s) override { irq_state_fields(s, false); }

    uint8_t irq_control;
    uint8_t irq_counter;
    uint8_t irq_latch;

protected:
    void write_irq_control(uint8_t value) {
        irq_control = value & 3;
        if (value & 2) irq_counter = irq_latch;
    }
    void acknowledge_irq() { irq_control = static_cast<uint8_t>((irq_control & 1) * 3); }
    void clear_irq() { irq_control = irq_counter = irq_latch = 0; }

    // The counter and control first, then the latch; older_layout marks the first two as
    // the layout older states hold (mapper 24's).
    void irq_state_fields(board_state& s, bool older_layout) {
        s.u8(irq_counter);
        s.u8(irq_control, 3);  // a two-bit register
        if (older_layout) s.legacy_end();
        s.u8(irq_latch);
    }
};
