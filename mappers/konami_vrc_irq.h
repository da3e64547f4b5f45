#pragma once
// The registers of the Konami VRC line counter as VRC4, VRC6 and VRC7 boards decode them:
// a reload latch, a control register whose bit 1 counts (and reloads when written) and
// whose bit 0 is what bit 1 takes on an acknowledge. The line step itself is
// cart_mapper::vrc_irq_on_scanline.
#include <cstdint>

#include "core/cart_mapper.h"

class vrc_irq_board : public cart_mapper {
public:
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
};
