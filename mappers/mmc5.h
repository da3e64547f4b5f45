#pragma once
// The MMC5 (mapper 5): PRG modes 0-3 with ROM or work RAM in $6000-$DFFF, two CHR
// register sets (A for sprites, B for the background) chosen by the renderers'
// queries, ExRAM as name table or extended attributes, a fill-mode name table, a
// multiplier, a scanline-compare IRQ and two extra pulse channels in the APU.
//
// ExRAM is name-table RAM bank 2 and the fill table bank 3; banks 0 and 1 are the
// console's own name tables. The 64 KB of WRAM live here and are mirrored byte for
// byte into NES::sram, which the ".sav" file holds.
#include <cstdint>

#include "core/cart_mapper.h"

class cart_mapper_005 : public cart_mapper {
public:
    void reset() override;
    uint8_t read_4018_5fff(uint16_t address) override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    int mmc5_ppu_query(int mode, int offset) override;

    // The modes, protection, WRAM windows, CHR registers, IRQ and multiplier, so a
    // state brings back the WRAM windows and the CHR sets the next query maps.
    void state_fields(board_state& s) override;
    void state_restored(bool complete) override;

    static constexpr uint32_t kNoBank = 8;

    // Members in this order.
    uint32_t wram_bank[4];  // WRAM bank shown by CPU page 3-6 (index page - 3); kNoBank: none
    uint8_t wram[65536];    // eight 8 KB banks
    uint8_t wram_layout;    // 1: 8 KB, 2: two 8 KB chips, 3: 32 KB
    uint8_t chr_regs[16];   // 2k: set A register k; 2k + 1: set B register (k & 3)
    uint8_t irq_enable;     // bit 7 enables
    uint8_t irq_status;     // bit 7 compare line reached, bit 6 a line above 240 was seen
    uint32_t irq_line;
    uint32_t mul_a;         // kept over resets
    uint32_t mul_b;
    uint8_t wram_protect[2];  // $5102 & 3, $5103 & 3: writable only while {2, 1}
    uint8_t prg_mode;
    uint8_t chr_mode;
    uint8_t exram_mode;
    uint8_t split_control;  // held only
    uint8_t split_bank;     // held only

    void set_prg_reg(int r, uint8_t value);  // r = 4-7 for $5114-$5117
    void map_wram(int page, uint32_t bank);  // CPU page 3-6, bank 0-7 before folding
    void sync_chr(int set);                  // 0 = set A, 1 = set B

private:
    uint32_t fold_bank(uint32_t bank) const;  // the bank fitted, or kNoBank
    uint32_t banks_fitted() const;             // the banks folding can give: 1, 2 or 4
    uint32_t wram_shown(int page) const;       // the WRAM bank CPU page 3-6 points at, or kNoBank
    void show_wram(int page, uint32_t fitted_bank);  // CPU page 3-6 at a bank below banks_fitted()
    bool wram_writable() const { return wram_protect[0] == 2 && wram_protect[1] == 1; }
    void store_wram(uint32_t bank, uint16_t address, uint8_t value);
    uint8_t* nametable_ram(int bank) const;
};
