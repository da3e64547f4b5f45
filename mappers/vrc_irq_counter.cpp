// The Konami VRC line counter's step, which the VRC6 board of mapper 24 and the VRC7
// board of mapper 85 install as their scanline step (VRC2/VRC4 boards add their
// acknowledge rule around it). It steps on every line of the frame, whatever the PPU shows.
#include "mappers/vrc_irq_counter.h"

#include "core/cpu_context.h"

bool cart_mapper::vrc_irq_on_scanline(uint8_t irq_control, uint8_t& irq_counter, uint8_t irq_latch) {
    if (!(irq_control & 0x02)) return false;
    if (irq_counter != 0xFF) {
        ++irq_counter;
        return false;
    }
    irq_counter = irq_latch;
    cpu_irq();
    return true;
}
