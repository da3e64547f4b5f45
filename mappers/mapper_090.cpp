/*
 * Keeps every bank, name-table and IRQ register as a plain byte and rebuilds a whole mapping from
 * the full set after each write: sync_prg for $8000-$8003, sync_chr for $9000-$A007 and
 * sync_name_tables for $B000-$B007. A $D000 write changes bits used by all three groups, so it
 * runs all three syncs. Reset maps PRG and CHR directly and seeds the registers to match, but it
 * neither reruns a sync nor clears the mode bits.
 */
#include "mappers/mapper_090.h"

#include "core/board_state.h"
#include "core/cpu_context.h"

namespace {

// The register pair k as one 16-bit bank number.
uint32_t bank16(uint8_t low, uint8_t high) { return low | (uint32_t{high} << 8); }

}  // namespace

void cart_mapper_090::reset() {
    const uint32_t n = prg_page_count;
    set_prg_per_page(n - 4, n - 3, n - 2, n - 1);
    set_chr_8k_group(0);
    irq_counter = irq_reload = irq_enabled = 0;
    // Seeded to the pages just mapped: with 32 pages the registers hold 28-31, so a later mode 2
    // sync with $E000 switchable repeats the reset layout.
    for (uint32_t i = 0; i < 4; ++i) prg_regs[i] = static_cast<uint8_t>(n - 4 + i);
    for (uint8_t k = 0; k < 8; ++k) chr_low[k] = k;
    for (uint8_t& r : chr_high) r = 0;
    for (uint8_t& r : nt_low) r = 0;
    for (uint8_t& r : nt_high) r = 0;
    // The name tables stay as the PPU's reset chose them from the header.
}

uint8_t cart_mapper_090::read_4018_5fff(uint16_t address) {
    // Only the low byte of the product is readable.
    if (address == 0x5000) return static_cast<uint8_t>(multiplicand * multiplier);
    // Any other address reads back its own high byte: $5800 reads $58.
    return static_cast<uint8_t>(address >> 8);
}

void cart_mapper_090::write_4018_5fff(uint16_t address, uint8_t value) {
    if (address == 0x5000) multiplicand = value;
    if (address == 0x5001) multiplier = value;
}

void cart_mapper_090::write_8000_ffff(uint16_t address, uint8_t value) {
    // $9003 splits into window $9000 and offset 3 and writes chr_low[3]; offsets past a group's
    // last register are dropped without a sync.
    const unsigned window = address & 0xF000;
    const unsigned offset = address & 0x0FFF;
    switch (window) {
    case 0x8000:
        if (offset > 3) return;
        prg_regs[offset] = value;
        sync_prg();
        return;
    case 0x9000:
    case 0xA000:
        if (offset > 7) return;
        (window == 0x9000 ? chr_low : chr_high)[offset] = value;
        sync_chr();
        return;
    case 0xB000:
        if (offset > 7) return;
        (offset < 4 ? nt_low : nt_high)[offset & 3] = value;
        sync_name_tables();
        return;
    default: break;
    }
    switch (address) {
    case 0xC002: irq_enabled = 0; break;
    case 0xC003:
    // Enabling while already enabled leaves the count running; only a fresh enable reloads it.
    case 0xC004:
        if (!irq_enabled) {
            irq_enabled = 1;
            irq_counter = irq_reload;
        }
        break;
    case 0xC005: irq_counter = irq_reload = value; break;
    case 0xD000:
        prg_mode = value & 3;
        prg_at_6000 = value & 0x80;
        prg_last_switchable = value & 4;
        chr_mode = (value >> 3) & 3;
        nt_from_chr = value & 0x20;
        sync_prg();
        sync_chr();
        sync_name_tables();
        break;
    case 0xD001:
        mirroring = value & 3;
        sync_name_tables();
        break;
    default: break;
    }
}

void cart_mapper_090::sync_prg() {
    const uint32_t n = prg_page_count;
    const uint8_t* r = prg_regs;
    switch (prg_mode) {
    case 0: set_prg_per_page(n - 4, n - 3, n - 2, n - 1); break;
    // 16 KB from register 1: with r[1] = 3, pages 6 and 7 sit at $8000, and the last two pages
    // stay fixed.
    case 1: set_prg_per_page(2u * r[1], 2u * r[1] + 1, n - 2, n - 1); break;
    case 2:
        if (prg_last_switchable) {
            set_prg_per_page(r[0], r[1], r[2], r[3]);
        } else {
            if (prg_at_6000) set_prg_page_6000(r[3]);
            set_prg_per_page(r[0], r[1], r[2], n - 1);
        }
        break;
    // Mode 3 takes the registers in reverse order, so r[3] maps $8000.
    default: set_prg_per_page(r[3], r[2], r[1], r[0]); break;
    }
}

void cart_mapper_090::sync_chr() {
    uint32_t b[8];
    for (int k = 0; k < 8; ++k) b[k] = bank16(chr_low[k], chr_high[k]);
    switch (chr_mode) {
    // Mode 0 uses register 0 alone; mode 2 uses the even registers 0, 2, 4 and 6.
    case 0: set_chr_8k_per_page(b[0]); break;
    case 1:
        set_chr_4k(0, b[0]);
        set_chr_4k(1, b[4]);
        break;
    case 2:
        for (int k = 0; k < 4; ++k) set_chr_2k(k, b[2 * k]);
        break;
    default:
        for (int i = 0; i < 8; ++i) set_chr_page(i, b[i]);
        break;
    }
}

void cart_mapper_090::sync_name_tables() {
    if (!nt_from_chr) {
        static const nt_layout layouts[4] = {layout_vertical, layout_horizontal, layout_one_screen_0,
                                             layout_one_screen_0};
        // Mirroring values 2 and 3 both give one-screen 0.
        set_layout(layouts[mirroring & 3]);
        return;
    }
    // A register that names its own index selects the console's name-table RAM for all
    // four: the flag drops here and the next sync applies the layout.
    for (uint8_t i = 0; i < 4; ++i)
        if (nt_high[i] == 0 && nt_low[i] == i) nt_from_chr = 0;
    if (!nt_from_chr) return;
    for (int i = 0; i < 4; ++i) set_nametable_chr(i, bank16(nt_low[i], nt_high[i]));
}

// Counts rendered lines whether or not the IRQ is enabled; running out clears the
// reload, so a later enable fires on the next counted line.
void cart_mapper_090::on_scanline(int line) {
    if (!line_is_rendered(line, 239)) return;
    if (irq_counter != 0) {
        --irq_counter;
        return;
    }
    // A reload of 2 counts 2, 1, 0 on the next counted lines and fires on the third.
    if (irq_enabled) cpu_irq();
    irq_reload = 0;
    irq_enabled = 0;
}

void cart_mapper_090::state_fields(board_state& s) {
    s.u8s(prg_regs);
    s.u8s(chr_low);
    s.u8s(chr_high);
    s.u8s(nt_low);
    s.u8s(nt_high);
    // Each value passed with a field is the bit mask that field was stored with in
    // write_8000_ffff: prg_at_6000 holds only 0 or $80.
    s.u8(prg_mode, 3);
    s.u8(prg_at_6000, 0x80);
    s.u8(prg_last_switchable, 4);
    s.u8(chr_mode, 3);
    s.u8(nt_from_chr, 0x20);
    s.u8(mirroring, 3);
    s.u8(multiplicand);
    s.u8(multiplier);
    s.flag(irq_enabled);
    s.u8(irq_counter);
    s.u8(irq_reload);
}
