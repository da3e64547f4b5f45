#pragma once
// The MMC3 family: the pieces its boards share (the scanline counter with its fire
// rules, the PRG and CHR arrangements), and mapper 4, the MMC3 itself: two switchable
// and two fixed 8 KB PRG windows, two 2 KB and four 1 KB CHR windows with an inversion
// bit, a mirroring register, the scanline IRQ counter and 8 KB of board RAM at
// $4000-$5FFF. The relatives include this header and keep their own registers.
#include <array>
#include <cstdint>

#include "core/cart_mapper.h"

// ---------------------------------------------------------------- shared pieces

// When the scanline counter fires, as a board keeps it in its irq_variant byte.
enum mmc3_fire_rule : uint8_t {
    mmc3_fire_old_zero = 0,  // the count was 0 before the decrement
    mmc3_fire_new_zero = 1,  // the decrement made it 0
    mmc3_fire_new_one = 2,   // the decrement made it 1
};

// The rule mapper 4 uses for the game whose PRG has CRC-32 crc.
mmc3_fire_rule mmc3_fire_rule_for_crc(uint32_t crc);

// One on_scanline call of the MMC3 counter on a board's own fields. Only lines 0-239
// with background or sprites shown count, and only while irq_enabled is set; the count
// drops by one and, when `rule` fires, takes irq_reload and the board raises the IRQ
// (true). The IRQ is an edge: lost while the CPU's I flag is set.
bool mmc3_count_line(cart_mapper& board, int line, uint8_t irq_enabled, uint8_t& irq_counter,
                     uint8_t irq_reload, mmc3_fire_rule rule);

// PRG windows $8000, $A000, $C000, $E000 from R6, R7 and the two fixed pages:
// bank-select bit 6 clear: R6, R7, second_last, last; set: second_last, R7, R6, last.
std::array<uint32_t, 4> mmc3_prg_arrangement(uint8_t bank_select, uint32_t r6, uint32_t r7,
                                             uint32_t second_last, uint32_t last);

// Pattern pages 0-7 from R0-R5 (R0, R1 numbering 2 KB pairs by their first page):
// bank-select bit 7 clear: R0, R0+1, R1, R1+1, R2, R3, R4, R5; set: the halves swapped.
std::array<uint32_t, 8> mmc3_chr_arrangement(uint8_t bank_select, const uint32_t (&r)[6]);

// R0-R5 as the family powers up. With CHR ROM: 0, 2, 4, 5, 6, 7, which map pattern pages
// 0-7 in order once synced (true). With CHR RAM: all 0 and nothing to sync (false), so the
// pattern pages stay as the PPU's reset left them.
bool mmc3_power_up_chr_banks(uint32_t (&r)[6], bool chr_rom);

// ---------------------------------------------------------------- mapper 4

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
    uint8_t irq_variant;   // an mmc3_fire_rule, chosen by CRC at reset
    uint8_t regs[8];       // last values of $8000, $8001, $A000, $A001, $C000, $C001, $E000, $E001
    uint32_t prg_bank[2];  // R6, R7
    uint32_t chr_bank[6];  // R0-R5 (R0, R1 even: 2 KB pairs)
    uint8_t irq_enabled;
    uint8_t irq_counter;
    uint8_t irq_reload;
    uint8_t ram[8192];     // CPU $4000-$5FFF; kept across resets
};
