/*
 * Maps the PRG and CHR pages of five MMC3 multicart boards, each an mmc3_board whose outer
 * registers pick a game's block and hold the inner bank numbers to it. Bank data reaches the inner
 * model through write_register or mmc3_store_select. Each board's sync_prg and sync_chr then take
 * the inner page numbers, mask them to the block's size and add or OR in the block's base before
 * setting pages. Outer writes and resets store the outer value before calling sync_prg and
 * sync_chr, because both read it. Board 45 works differently: it keeps the pages it last computed
 * and remaps single windows.
 */
#include "mappers/mmc3_multicart.h"

#include <array>
#include <utility>

#include "core/board_state.h"
#include "core/rom_image.h"

namespace {

// True when the cartridge has CHR ROM pages; the boards that check it skip CHR mapping when it has
// none.
bool has_chr_rom(const cart_mapper& board) { return board.chr_page_count > 0; }

}  // namespace

// ---------------------------------------------------------------- 44

void cart_mapper_044::reset() {
    // Resetting the inner registers first means sync_prg and sync_chr below read the power-up bank
    // values, placed in block 0.
    reset_registers(has_chr_rom(*this));
    outer_block = 0;
    sync_prg();
    sync_chr();
}

void cart_mapper_044::write_8000_ffff(uint16_t address, uint8_t value) {
    // Only $A001 and its mirrors (address & $E001) load the block; every other register, $A000
    // included, goes to the inner model unchanged.
    if ((address & 0xE001) != 0xA001) {
        write_register(address, value, false);
        return;
    }
    outer_block = value & 7;
    // Value 7 is folded onto block 6, the 256 KB one, so outer_block stays within 0-6.
    if (outer_block == 7) outer_block = 6;
    // Both sides are remapped because the block moves PRG and CHR together.
    sync_prg();
    sync_chr();
}

void cart_mapper_044::state_fields(board_state& s) {
    mmc3_board::state_fields(s);
    s.upto(outer_block, 1, 6, 0);
}

void cart_mapper_044::sync_prg() {
    // Blocks 0-5 hold 16 pages, block 6 holds 32 from page 0x60 on.
    const uint32_t inner = outer_block == 6 ? 0x1F : 0x0F;
    // Example: block 2 gives base 32, the fixed values 14 and 15 become pages 46 and 47, and an R6
    // of 0x25 becomes (0x25 & 0x0F) | 32 = 37. Block 6 gives base 96 with a 5-bit mask, which is
    // pages 96-127.
    const uint32_t base = outer_block * 16;
    // The fixed last two values are passed inside the block's mask, so they land on the block's
    // final two pages.
    const auto p = prg_numbers(inner - 1, inner);
    set_prg_per_page((p[0] & inner) | base, (p[1] & inner) | base, (p[2] & inner) | base, (p[3] & inner) | base);
}

void cart_mapper_044::sync_chr() {
    if (!has_chr_rom(*this)) return;
    const uint32_t inner = outer_block == 6 ? 0xFF : 0x7F;
    // Each block holds 128 pattern pages starting at block*128, and block 6 holds 256 from page
    // 768. The inner value is masked to the block before the base is ORed in.
    const uint32_t base = outer_block * 128;
    const auto q = chr_numbers();
    for (int i = 0; i < 8; ++i) set_chr_page(i, (q[i] & inner) | base);
}


// ---------------------------------------------------------------- 45

namespace {

// The PRG values of 45's four windows: R6 and R7 in the MMC3 arrangement, with the
// fixed values of the last two windows.
std::array<uint32_t, 4> prg_values_045(const cart_mapper_045& b) {
    const uint32_t n = b.prg_page_count;
    // The three listed CRCs use 62 and 63 as the fixed values whatever the PRG size; the others
    // use the cartridge's own last two pages. The outer registers are applied later, in
    // map_prg_window.
    const uint32_t second_last = b.crc_variant ? 62 : n - 2, last = b.crc_variant ? 63 : n - 1;
    return mmc3_prg_arrangement(b.regs[0], b.prg_bank[0], b.prg_bank[1], second_last, last);
}

}  // namespace

void cart_mapper_045::reset() {
    // The CRC decides crc_variant before anything is mapped; with no ROM image the variant is 0.
    switch (rom ? rom->crc : 0) {
    case 0x58BCACF6:
    case 0x9103CFD6:
    case 0xC082E6D3: crc_variant = 1; break;
    default: crc_variant = 0; break;
    }
    reset_registers(true);
    // The power-up pages take no outer register.
    const auto p = prg_values_045(*this);
    set_prg_pages_8000(p[0], p[1], p[2], p[3]);
    // prg_page records the same numbers, so a later bank-select flip swaps the right pages.
    for (int w = 0; w < 4; ++w) prg_page[w] = p[w];
    set_chr_8k_group(0);
    for (uint32_t i = 0; i < 8; ++i) chr_page[i] = i;
    // The outer registers are cleared only after mapping, and the next $6000 write loads outer[0].
    for (uint8_t& o : outer) o = 0;
    outer_index = 0;
}

void cart_mapper_045::write_6000_7fff(uint16_t address, uint8_t value) {
    // Only $6000 itself loads; other addresses in $6000-$7FFF are ignored.
    if (address != 0x6000) return;
    outer[outer_index] = value;
    // The index wraps from 3 to 0, so four writes fill outer[0] to outer[3] in order and a fifth
    // starts over at outer[0].
    outer_index = (outer_index + 1) & 3;
    // Every window is recomputed with the new outer values, then the CHR pages.
    for (int w = 0; w < 4; ++w) map_prg_window(w);
    sync_chr();
}

void cart_mapper_045::state_fields(board_state& s) {
    mmc3_board::state_fields(s);
    s.u8s(outer);
    s.u8(outer_index, 3);
    s.u16s(prg_page);
    s.u16s(chr_page);
}

void cart_mapper_045::map_prg_window(int window) {
    // The PRG value loses the bits set in outer[3], is held to 6 bits, then takes outer[1]'s bits.
    // Example: value 0x25 with outer[3] 0x20 and outer[1] 0x40 gives 0x05 | 0x40 = 0x45.
    const uint32_t effective = ((prg_values_045(*this)[window] & ~uint32_t{outer[3]}) & 0x3F) | outer[1];
    prg_page[window] = effective;
    switch (window) {
    case 0: set_prg_page_8000(effective); break;
    case 1: set_prg_page_a000(effective); break;
    case 2: set_prg_page_c000(effective); break;
    default: set_prg_page_e000(effective); break;
    }
}

void cart_mapper_045::sync_chr() {
    // outer[2] bits 0-3 give how many low bits of a value pass: none below 8, then 1-8.
    const uint32_t size = outer[2] & 0x0F;
    // Example: size 8 passes 1 bit and size 15 passes 8 bits (mask 0xFF). Sizes 0-7 pass none, so
    // every page takes the base alone.
    const uint32_t pass = size < 8 ? 0 : (1u << (size - 7)) - 1;
    const uint32_t base_mask = crc_variant ? 0xC0 : 0xFF;
    const uint32_t high_mask = crc_variant ? 0x30 : 0x10;
    // Select 0 gives the non-inverted order, so chr_page stays in register order and the inversion
    // is applied only in map_chr_pages.
    const auto value = mmc3_chr_arrangement(0x00, chr_bank);  // register order
    // Each page is the passed low bits ORed with the base from outer[0], plus outer[2]'s high bits
    // times 16; for example, outer[2] bit 4 adds 0x100.
    for (int i = 0; i < 8; ++i)
        chr_page[i] = ((value[i] & pass) | (outer[0] & base_mask)) + (outer[2] & high_mask) * 16;
    map_chr_pages();
}

void cart_mapper_045::map_chr_pages() {
    const uint32_t* p = chr_page;
    // Bank-select bit 7 maps the second four recorded pages to the low pattern half.
    if (regs[0] & 0x80)
        set_chr_pages(p[4], p[5], p[6], p[7], p[0], p[1], p[2], p[3]);
    else
        set_chr_pages(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

void cart_mapper_045::write_8000_ffff(uint16_t address, uint8_t value) {
    const uint16_t reg = address & 0xE001;
    switch (reg) {
    case 0x8000: {
        // mmc3_store_select returns which select bits changed. A bit 6 change swaps the pages
        // already computed instead of recomputing them with the current outer values.
        const uint8_t changed = mmc3_store_select(regs[0], value);
        if (changed & 0x40) {
            // The two switchable windows trade places with the pages they show.
            std::swap(prg_page[0], prg_page[2]);
            set_prg_page_8000(prg_page[0]);
            set_prg_page_c000(prg_page[2]);
        }
        if (changed & 0x80) map_chr_pages();
        break;
    }
    case 0x8001: {
        const int target = regs[0] & 7;
        if (target < 6) {
            // R0 and R1 choose 2 KB pairs, so their low bit is cleared.
            chr_bank[target] = target < 2 ? (value & 0xFEu) : value;
            sync_chr();
        } else {
            prg_bank[target - 6] = value & 0x3Fu;
            // R7 always feeds $A000. R6 feeds $C000 when bank-select bit 6 is set, else $8000.
            // Only that one window is recomputed.
            map_prg_window(target == 7 ? 1 : (regs[0] & 0x40) ? 2 : 0);
        }
        break;
    }
    case 0xA000: mmc3_set_mirroring(*this, value, false); break;
    // The remaining registers, $A001 through $E001, go to the shared IRQ helper with this board's
    // counter fields.
    default: mmc3_write_irq_register(reg, value, irq_enabled, irq_counter, irq_reload); break;
    }
}

// ---------------------------------------------------------------- 47

void cart_mapper_047::reset() {
    // One CRC selects the four-game layout.
    crc_variant = (rom && rom->crc == 0x7EEF434C) ? 1 : 0;
    // This board's counter fires when the new count is 0.
    reset_registers(has_chr_rom(*this), mmc3_fire_new_zero);
    game = 0;
    sync_prg();
    sync_chr();
}

void cart_mapper_047::write_6000_7fff(uint16_t address, uint8_t value) {
    if (address != 0x6000) return;
    // The variant takes the game from bits 1-2 (0-3). The others take bit 0 as game 0 or 2, so
    // value 1 selects game 2.
    game = crc_variant ? (value >> 1) & 3u : (value & 1u) * 2;
    sync_prg();
    sync_chr();
}

void cart_mapper_047::state_fields(board_state& s) {
    mmc3_board::state_fields(s);
    s.upto(game, 1, 3, 0);
}

void cart_mapper_047::write_8000_ffff(uint16_t address, uint8_t value) { write_register(address, value, false); }

void cart_mapper_047::sync_prg() {
    const uint32_t base = game * 8;
    // Games of 64 KB end on pages 6-7 of their block; the 128 KB ones on pages 14-15.
    const uint32_t last = (crc_variant && game != 2) ? 7 : 15;
    const auto p = mmc3_prg_arrangement(regs[0], prg_bank[0] + base, prg_bank[1] + base, base + last - 1, base + last);
    set_prg_per_page(p[0], p[1], p[2], p[3]);
}

void cart_mapper_047::sync_chr() {
    if (!has_chr_rom(*this)) return;
    // Games 0-1 share CHR from page 0, and games 2-3 from page 128.
    const uint32_t base = (game & 2) * 64;
    const auto q = chr_numbers();
    for (int i = 0; i < 8; ++i) set_chr_page(i, q[i] + base);
}


// ---------------------------------------------------------------- 49

void cart_mapper_049::reset() {
    reset_registers(true);
    outer = 0;
    outer_enable = 0;
    reset_prg32();
    set_chr_8k_group(0);
}

void cart_mapper_049::write_6000_7fff(uint16_t /*address*/, uint8_t value) {
    // Writes are dropped unless the last $A001 value had bit 7 set; reset clears it, so the outer
    // register starts locked.
    if (!(outer_enable & 0x80)) return;
    outer = value;
    sync_prg();
    sync_chr();
}

void cart_mapper_049::state_fields(board_state& s) {
    mmc3_board::state_fields(s);
    s.u8(outer);
    s.u8(outer_enable);
}

void cart_mapper_049::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address & 0xE001) {
    case 0x8000: {
        const uint8_t changed = mmc3_store_select(regs[0], value);
        // Only a changed bit 6 remaps PRG, and only a changed bit 7 remaps CHR.
        if (changed & 0x40) sync_prg();
        if (changed & 0x80) sync_chr();
        break;
    }
    // $A001 only stores the enable; it is not passed to the inner model.
    case 0xA001: outer_enable = value; break;
    default: write_register(address, value, true); break;
    }
}

void cart_mapper_049::sync_prg() {
    // With outer bit 0 clear, a 32 KB bank from bits 4-6 replaces the MMC3 arrangement.
    if (!(outer & 1)) {
        set_prg_32k_per_page((outer >> 4) & 7u);
        return;
    }
    // Bits 6-7 pick a 16-page block: outer 0x81 gives block 0x20, which is pages 32-47.
    const uint32_t block = (outer >> 2) & 0x30u;
    const uint32_t n = prg_page_count;
    // The fixed values come from the cartridge's last page held to the block's 4 bits, then ORed
    // with the block. With 64 pages, 63 gives 14 and 15.
    const auto p = mmc3_prg_arrangement(regs[0], block | (prg_bank[0] & 0x0F), block | (prg_bank[1] & 0x0F),
                                        block | ((n - 1) & 0x0E), block | ((n - 1) & 0x0F));
    set_prg_per_page(p[0], p[1], p[2], p[3]);
}

void cart_mapper_049::sync_chr() {
    // Bits 6-7 become a base of 0, 0x80, 0x100 or 0x180. It is written into the stored bank values
    // themselves, so chr_numbers reads them already inside the block.
    const uint32_t block = (outer & 0xC0u) * 2;
    for (uint32_t& r : chr_bank) r = (r & 0x7F) | block;
    set_chr_pages(chr_numbers());
}


// ---------------------------------------------------------------- 52

void cart_mapper_052::reset() {
    reset_registers(has_chr_rom(*this));
    outer_locked = 0;
    outer = 0;
    sync_prg();
    // CHR is mapped only when there is CHR ROM.
    if (has_chr_rom(*this)) sync_chr();
}

void cart_mapper_052::write_6000_7fff(uint16_t /*address*/, uint8_t value) {
    // Once a write has landed, further writes are ignored until reset clears outer_locked.
    if (outer_locked) return;
    outer_locked = 1;
    outer = value;
    sync_chr();
    sync_prg();
}

void cart_mapper_052::state_fields(board_state& s) {
    mmc3_board::state_fields(s);
    s.flag(outer_locked);
    s.u8(outer);
}

void cart_mapper_052::write_8000_ffff(uint16_t address, uint8_t value) { write_register(address, value, false); }

void cart_mapper_052::sync_prg() {
    // Outer bit 3 halves the block to 128 KB.
    const uint32_t inner = (outer & 0x08) ? 0x0F : 0x1F;
    // Example: outer 0x0B gives base 48 and mask 0x0F, which is pages 48-63. Outer 0x03 gives base
    // 32 and mask 0x1F, which is pages 32-63.
    const uint32_t base = ((outer & 0x08) ? (outer & 7u) : (outer & 6u)) * 16;
    const uint32_t n = prg_page_count;
    // The cartridge's last two pages, masked into the block, become the block's last two pages.
    const auto p = prg_numbers(n - 2, n - 1);
    set_prg_pages_8000(base | (p[0] & inner), base | (p[1] & inner), base | (p[2] & inner), base | (p[3] & inner));
}

void cart_mapper_052::sync_chr() {
    const uint32_t inner = (outer & 0x40) ? 0x7F : 0xFF;
    // Bits 4 and 5 add 128 and 512. With bit 6 set, bit 2 adds 256 and the mask shrinks to 128
    // pages. Example: outer 0x74 gives base 896 with mask 0x7F.
    uint32_t base = 128 * ((outer >> 4) & 1u) + 512 * ((outer >> 5) & 1u);
    if (outer & 0x40) base += 256 * ((outer >> 2) & 1u);
    auto q = chr_numbers();
    for (uint32_t& v : q) v = base | (v & inner);
    set_chr_pages(q);
}

