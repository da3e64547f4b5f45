#pragma once
// Mapper 4, the MMC3: two switchable and two fixed 8 KB PRG windows, two 2 KB and
// four 1 KB CHR windows with an inversion bit, a mirroring register, a scanline
// IRQ counter and 8 KB of board RAM at $4000-$5FFF.
#include <cstdint>

#include "core/cart_mapper.h"

class cart_mapper_004 : public cart_mapper {
public:
    void reset() override;
    uint8_t read_4018_5fff(uint16_t address) override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;

    // Four bytes: irq_counter, regs[4], irq_enabled, regs[0]. A restore puts
    // them back and rebuilds R0-R7 from the pages the state restored.
    void save_state_bytes(uint8_t* data) const override;
    void restore_state_bytes(const uint8_t* data) override;

    // Map the PRG / CHR pages from the bank registers.
    void sync_prg();
    void sync_chr();
    // Recomputes R0-R7 from the current page pointers; remaps nothing.
    void rebuild_from_pages();

    // Members in this order.
    uint8_t irq_variant;   // 0: fire when the old count was 0; 1: new count 0; 2: new count 1
    uint8_t regs[8];       // last values of $8000, $8001, $A000, $A001, $C000, $C001, $E000, $E001
    uint32_t prg_bank[2];  // R6, R7
    uint32_t chr_bank[6];  // R0-R5 (R0, R1 even: 2 KB pairs)
    uint8_t irq_enabled;
    uint8_t irq_counter;
    uint8_t irq_reload;
    uint8_t ram[8192];     // CPU $4000-$5FFF; kept across resets
};
