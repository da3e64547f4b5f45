#pragma once
// The MMC3 family: the pieces its boards share (the scanline counter with its fire
// rules, the PRG and CHR arrangements), the one MMC3 model its boards are built on
// (R0-R7, the raw registers, the counter, and their state fields), and mapper 4, the
// MMC3 itself: two switchable and two fixed 8 KB PRG windows, two 2 KB and four 1 KB CHR
// windows with an inversion bit, a mirroring register, the scanline IRQ counter and 8 KB
// of board RAM at $4000-$5FFF. Relatives that are no MMC3 inside keep their own
// registers and use the pieces.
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

// Where register reg (an address AND 0xE001) sits in the order $8000, $8001, $A000, $A001,
// $C000, $C001, $E000, $E001: always 0-7.
constexpr int mmc3_register_index(uint16_t reg) { return ((reg >> 12) & 6) | (reg & 1); }

// $A000 of the MMC3: bit 0 clear gives the vertical layout, set the horizontal one. A
// cartridge with four screens keeps its own name tables unless honour_four_screen is false.
void mmc3_set_mirroring(cart_mapper& board, uint8_t value, bool honour_four_screen = true);

// Stores a bank-select write and returns the bits it changed, for the boards that remap
// only on a change of bit 6 (the PRG arrangement) or bit 7 (the CHR arrangement).
inline uint8_t mmc3_store_select(uint8_t& bank_select, uint8_t value) {
    const uint8_t changed = bank_select ^ value;
    bank_select = value;
    return changed;
}

// $C000 (counter), $C001 (reload), $E000 (IRQ off) and $E001 (IRQ on) on a board's own
// IRQ bytes; reg is the address AND 0xE001 (or the exact address, for boards that decode
// no mirrors). False, and nothing changed, for any other reg.
bool mmc3_write_irq_register(uint16_t reg, uint8_t value, uint8_t& irq_enabled, uint8_t& irq_counter,
                             uint8_t& irq_reload);

// ---------------------------------------------------------------- the MMC3 model

// The MMC3 as the family keeps it: R0-R7, the raw register values and the scanline
// counter with its fire rule, with the decode the relatives share. Nothing here compares
// against the old value: a bank-select write runs sync_chr and then sync_prg, a bank-data
// write stores and maps at once, and R6 takes any value (mapper 4 differs on top). A
// board whose outer registers bound the banks overrides sync_prg / sync_chr; a relative
// lists its own state fields after these.
class mmc3_board : public cart_mapper {
public:
    // One line of the counter, by irq_variant's rule.
    void on_scanline(int line) override;
    // The registers and the counter's bytes (the rule is the reset's, by board and CRC).
    void state_fields(board_state& s) override;

    uint8_t irq_variant;   // an mmc3_fire_rule, set by the reset
    uint8_t regs[8];       // raw values of $8000, $8001, $A000, $A001, $C000, $C001, $E000, $E001
    uint32_t prg_bank[2];  // R6, R7
    uint32_t chr_bank[6];  // R0-R5 (R0, R1 even: 2 KB pairs)
    uint8_t irq_enabled;
    uint8_t irq_counter;
    uint8_t irq_reload;

protected:
    // True for the board whose older states held the first four fields of the list
    // (irq_counter, regs[4], irq_enabled, regs[0]) and nothing else.
    virtual bool older_states_hold_four_bytes() const { return false; }

    // The plain arrangements: PRG in one call with the last two pages fixed, CHR in one
    // call (which the base routine ignores on CHR RAM).
    virtual void sync_prg() { mmc3_sync_prg(regs[0], prg_bank[0], prg_bank[1]); }
    virtual void sync_chr() { set_chr_pages(chr_numbers()); }

    // Registers and counter as at power-up (regs 0, R6 = 0, R7 = 1, R0 = 0, IRQ bytes 0)
    // with the counter's fire rule; R1-R5 = 2, 4, 5, 6, 7 when with_chr_regs, else 0.
    // Maps nothing.
    void reset_registers(bool with_chr_regs, mmc3_fire_rule rule = mmc3_fire_old_zero);
    // reset_registers, then sync_prg and sync_chr: the usual power-up pages.
    void reset_and_map(bool with_chr_regs, mmc3_fire_rule rule = mmc3_fire_old_zero) {
        reset_registers(with_chr_regs, rule);
        sync_prg();
        sync_chr();
    }
    // Bank select and R0-R7 in the MMC3 arrangements.
    std::array<uint32_t, 4> prg_numbers(uint32_t second_last, uint32_t last) const {
        return mmc3_prg_arrangement(regs[0], prg_bank[0], prg_bank[1], second_last, last);
    }
    std::array<uint32_t, 8> chr_numbers() const { return mmc3_chr_arrangement(regs[0], chr_bank); }
    // The bank-select byte: stored, then sync_chr and sync_prg.
    void select_bank(uint8_t value);
    // $8001: loads the register regs[0] chooses (R0, R1 AND 0xFE) and maps it. A CHR
    // register is dropped without CHR ROM unless chr_without_rom.
    void load_bank(uint8_t value, bool chr_without_rom);
    // The eight registers by the address AND 0xE001, each also kept in regs.
    void write_register(uint16_t address, uint8_t value, bool chr_without_rom);
};

// ---------------------------------------------------------------- mapper 4

// The MMC3 itself, on the model with these differences: a register write remaps only
// when it changes something, R6 keeps bits 0-3 and 6 of a value above 0x4F, R0-R5 map
// pattern-RAM banks without CHR ROM, the fire rule comes from the game's CRC, and 8 KB
// of board RAM sit at $4000-$5FFF.
class cart_mapper_004 : public mmc3_board {
public:
    void reset() override;
    uint8_t read_4018_5fff(uint16_t address) override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;

    // Older states hold irq_counter, regs[4], irq_enabled and regs[0]; from those a
    // restore rebuilds R0-R7 from the pages the state put back.
    void state_restored(bool complete) override;
    void state_memory(board_state& s) override;
    // Recomputes R0-R7 from the current page pointers; remaps nothing.
    void rebuild_from_pages();

    uint8_t ram[8192];  // CPU $4000-$5FFF; kept across resets

protected:
    bool older_states_hold_four_bytes() const override { return true; }
    void sync_chr() override;
};
