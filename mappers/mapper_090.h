#pragma once
// Mapper 90: an 8-bit multiplier at $5000/$5001, four PRG arrangements (one maps a PRG ROM
// page at $6000), four CHR granularities with 16-bit bank numbers, name tables that can
// come from CHR ROM, and a down-counter of rendered lines. Every register write stores the
// register and then rebuilds its whole mapping (PRG, CHR or name tables) from all of them.
#include <cstdint>

#include "core/cart_mapper.h"

class cart_mapper_090 : public cart_mapper {
public:
    void reset() override;
    uint8_t read_4018_5fff(uint16_t address) override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    void sync_prg();
    void sync_chr();
    void sync_name_tables();

    uint8_t prg_regs[4];
    uint8_t chr_low[8];
    uint8_t chr_high[8];
    uint8_t nt_low[4];
    uint8_t nt_high[4];
    // $D000 and $D001, and the multiplier operands: kept across resets.
    uint8_t prg_mode;             // 0-3
    uint8_t prg_at_6000;          // mode 2 maps prg_regs[3] at $6000
    uint8_t prg_last_switchable;  // mode 2 takes $E000 from prg_regs[3]
    uint8_t chr_mode;             // 0 8 KB, 1 4 KB, 2 2 KB, 3 1 KB
    uint8_t nt_from_chr;          // name tables from CHR ROM; sync_name_tables may clear it
    uint8_t mirroring;            // 0-3
    uint32_t multiplicand;
    uint32_t multiplier;
    uint8_t irq_enabled;
    uint8_t irq_counter;
    uint8_t irq_reload;
};
