#pragma once
// Konami VRC6: mappers 24 and 26 (26 has CPU lines A0 and A1 exchanged on the way to the
// chip). 16 KB PRG at $8000, 8 KB at $C000, the last 8 KB fixed, eight 1 KB CHR banks,
// mirroring, an 8-bit line counter, and the sound chip: every write of $8000-$FFFF also
// goes to the APU's expansion queue, in the chip's own register layout.
#include <cstdint>

#include "core/cart_mapper.h"
#include "mappers/vrc_irq_counter.h"

class vrc6_board : public vrc_irq_board {
protected:
    // Power-up: the sound chip selected, PRG 0, 1, n-2, n-1, CHR 0-7 when there is ROM.
    void reset_vrc6();
    // The bank registers, at their addresses in the chip's layout ($8000, $C000,
    // $D000-$D003, $E000-$E003); false for any other address.
    bool write_bank(uint16_t chip_address, uint8_t value);
};

// ---- 24: registers at address AND 0xF003; the counter repeats until disabled
class cart_mapper_024 : public vrc6_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;

    // Older states hold irq_counter and irq_control, in that order.
    void state_fields(board_state& s) override { irq_state_fields(s, true); }
};

// ---- 26: exact addresses with A0/A1 exchanged; the counter fires once and stops
class cart_mapper_026 : public vrc6_board {
public:
    void reset() override;  // keeps irq_latch
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
};

// Address bits 0 and 1 exchanged: mapper 26's wiring, undone.
constexpr uint16_t vrc6_swap_a0_a1(uint16_t address) {
    return static_cast<uint16_t>((address & 0xFFFC) | ((address >> 1) & 1) | ((address & 1) << 1));
}
