#pragma once
// The MMC1 serial-register boards: mapper 1 (with its 512 KB / 1 MB outer block
// and one game's two 8 KB RAM banks) and mapper 105 (a fixed-layout first
// 128 KB, an MMC1 second half and a frame-counted IRQ timer).
#include <cstdint>

#include "core/cart_mapper.h"

class cart_mapper_001 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;

    // Older states hold regs[0..3], shift_value and shift_count; from those a restore
    // rebuilds outer_block and prg_page from the PRG pages the state put back.
    void state_fields(board_state& s) override;
    void state_restored(bool complete) override;

    // Maps $8000-$E000 from prg_page and outer_block.
    void sync_prg_outer();

    // Members in this order.
    uint32_t shift_count;  // bits received since the port was emptied (0-4)
    uint8_t shift_value;
    uint8_t regs[4];       // control, CHR 0, CHR 1, PRG
    uint32_t last_address; // of the previous $8000-$FFFF write; survives resets
    uint8_t second_sram;   // 1: two 8 KB RAM banks of the board's own at $6000
    uint8_t sram_half;     // the bank page 3 maps while second_sram is 1
    uint8_t half_bits;
    uint8_t half_writes;
    uint8_t sram_banks[16384];
    uint32_t size_class;   // 0 ordinary, 1 512 KB, 2 1 MB
    uint32_t outer_block;  // 256 KB PRG block
    uint32_t outer_toggle; // size class 2: flips on the CHR writes carrying the block
    // Page numbers for $8000-$E000: within the 256 KB block in size classes 1 and 2,
    // whole-ROM numbers in size class 0.
    uint32_t prg_page[4];
    uint32_t last_pages[2];// the fixed 16 KB at $C000

private:
    void apply_mirroring();
    void map_sram_half();
    void chr_register_1();
    void chr_register_2();
    void prg_register();
};

class cart_mapper_105 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;
    void state_restored(bool complete) override;

    // Members in this order.
    uint8_t shift_count;
    uint8_t shift_value;
    uint8_t regs[4];       // control, board control, CHR 1 (stored only), second-half PRG
    uint8_t timer_running;
    uint32_t timer;
    uint8_t unlock_writes; // writes seen since reset, counted up to 2
};
