/*
 * Each board's reset sets its power-on banks through the cart_mapper helpers, and its write
 * handler turns one byte (for mapper 92, only the address) into a PRG bank, a CHR bank and a
 * nametable layout. PRG page numbers count 8 KB pages, so the 16 KB bank v is pages 2v and 2v+1,
 * and n-2, n-1 are the last 16 KB.
 */
#include "mappers/single_latch.h"

#include "core/cpu_context.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"

// ---- 0: no register
void cart_mapper_000::reset() { reset_prg_mirrored_chr_if_rom(); }

// ---- 2: 16 KB at $8000, last 16 KB fixed
void cart_mapper_002::reset() { reset_prg_ends(); }
void cart_mapper_002::write_8000_ffff(uint16_t, uint8_t value) {
    const uint32_t n = prg_page_count;
    // For example, value 3 gives pages 6 and 7 at $8000, with the last two pages kept at $C000.
    const uint32_t v = value & ((n - 1) & 255);
    set_prg_pages_8000(2 * v, 2 * v + 1, n - 2, n - 1);
}

// ---- 3: 8 KB CHR
void cart_mapper_003::reset() {
    // A 16 KB image is mirrored into both halves; a larger one shows its first 32 KB.
    if (prg_page_count <= 2)
        set_prg_pages_8000(0, 1, 0, 1);
    else
        set_prg_pages_8000(0, 1, 2, 3);
    set_chr_8k_group(0);
}
void cart_mapper_003::write_8000_ffff(uint16_t, uint8_t value) {
    // The mask comes from half the CHR page count: 8 pages give mask 3, so a write of 6 selects
    // group 2.
    set_chr_8k_group(value & ((chr_page_count / 2 - 1) & 255));
}

// ---- 7: 32 KB PRG, one-screen select
void cart_mapper_007::reset() { reset_prg32(); }
void cart_mapper_007::write_8000_ffff(uint16_t, uint8_t value) {
    set_prg_32k_group(value & 7);
    // Bits 0-2 select the 32 KB bank and bit 4 selects the screen.
    set_layout(value & 0x10 ? layout_one_screen_1 : layout_one_screen_0);
}

// ---- 8
void cart_mapper_008::reset() { reset_prg32_chr(); }
void cart_mapper_008::write_8000_ffff(uint16_t, uint8_t value) {
    // Bits 3-7 select the 16 KB bank at $8000 and bits 0-2 the CHR bank.
    set_prg_16k_8000(value >> 3);
    set_chr_8k_per_page(value & 7);
}

// ---- 11
void cart_mapper_011::reset() { reset_prg32_chr_vertical(); }
void cart_mapper_011::write_8000_ffff(uint16_t, uint8_t value) {
    // Bit 0 selects the 32 KB PRG bank and bits 4-6 the CHR bank.
    set_prg_32k_per_page(value & 1);
    set_chr_8k_per_page((value >> 4) & 7);
}

// ---- 66: latch at $6000-$FFFF
void cart_mapper_066::reset() { reset_prg32_chr(); }
void cart_mapper_066::write_6000_ffff(uint16_t, uint8_t value) {
    // The high nibble selects PRG and the low nibble CHR; writes to $6000-$7FFF arrive here too,
    // through work_ram_and_rom_latch.
    set_prg_32k_per_page(value >> 4);
    set_chr_8k_per_page(value & 15);
}

// ---- 70
void cart_mapper_070::reset() {
    // A CRC match selects the horizontal/vertical reading of bit 7; every other ROM gets
    // one-screen.
    hv_mirroring = (rom->crc == 0xa59ca2ef || rom->crc == 0x10bb8f9a) ? 1 : 0;
    set_prg_pages_8000(0, 1, prg_page_count - 2, prg_page_count - 1);
}
void cart_mapper_070::write_8000_ffff(uint16_t, uint8_t value) {
    set_prg_16k_8000((value >> 4) & 7);
    set_chr_8k_per_page(value & 15);
    const bool bit7 = value & 0x80;
    if (hv_mirroring)
        set_layout(bit7 ? layout_horizontal : layout_vertical);
    else
        set_layout(bit7 ? layout_one_screen_1 : layout_one_screen_0);
}

// ---- 71: bank at $C000-$FFFF (and $6000-$7FFF), one-screen at $9000-$9FFF
void cart_mapper_071::reset() { reset_prg_ends(); }
// Makes the same call as a write at $C000-$FFFF.
void cart_mapper_071::write_6000_7fff(uint16_t, uint8_t value) { set_prg_16k_8000(value); }
void cart_mapper_071::write_8000_ffff(uint16_t address, uint8_t value) {
    // $8000-$8FFF and $A000-$BFFF are ignored.
    if (address >= 0xC000)
        set_prg_16k_8000(value);
    else if (address >= 0x9000 && address <= 0x9FFF)
        set_layout(value & 0x10 ? layout_one_screen_1 : layout_one_screen_0);
}

// ---- 72: PRG and CHR latched by their own strobe bits
void cart_mapper_072::reset() { reset_prg_ends_chr_if_rom(); }
void cart_mapper_072::write_8000_ffff(uint16_t, uint8_t value) {
    // Bit 7 strobes PRG and bit 6 strobes CHR, both from the low nibble. A write of 0xC3 loads PRG
    // pages 6 and 7 and CHR group 3.
    const uint32_t b = value & 15;
    const uint32_t n = prg_page_count;
    if (value & 0x80) set_prg_pages_8000(2 * b, 2 * b + 1, n - 2, n - 1);
    if (value & 0x40) set_chr_8k_group(b);
}

// ---- 77: 2 KB CHR ROM at $0000, pattern RAM above it
void cart_mapper_077::reset() {
    set_prg_pages_8000(0, 1, 2, 3);
    // Clears the PPU's chr_is_rom flag for this board.
    ppu->chr_is_rom = 0;
}
void cart_mapper_077::write_8000_ffff(uint16_t, uint8_t value) {
    set_prg_32k_per_page(value & 7);
    // Two consecutive CHR pages per value: 0x31 gives pages 6 and 7, with 32 KB PRG page 1.
    const uint32_t q = 2u * (value >> 4);
    set_chr_page_0(q);
    set_chr_page_1(q + 1);
}

// ---- 78
void cart_mapper_078::reset() { reset_prg_ends_chr_if_rom(); }
void cart_mapper_078::write_8000_ffff(uint16_t address, uint8_t value) {
    set_prg_16k_8000(value & 15);
    set_chr_8k_per_page(value >> 4);
    // Writes at $FE00-$FFFF still switch banks but leave the layout alone.
    if (address < 0xFE00) set_layout(value & 0x08 ? layout_one_screen_1 : layout_one_screen_0);
}

// ---- 89: register at $C000-$C0FF
void cart_mapper_089::reset() { reset_prg_ends_chr(); }
void cart_mapper_089::write_8000_ffff(uint16_t address, uint8_t value) {
    if (address < 0xC000 || address > 0xC0FF) return;
    set_prg_16k_8000((value >> 4) & 7);
    // Bit 7 becomes bit 3 of the CHR number: 0x85 gives CHR 13, PRG 0 and screen 0.
    set_chr_8k_per_page((value & 7) | ((value >> 4) & 8));
    set_layout(value & 0x08 ? layout_one_screen_1 : layout_one_screen_0);
}

// ---- 92: decoded from the address alone
void cart_mapper_092::reset() { reset_prg_ends_chr_if_rom(); }
void cart_mapper_092::write_8000_ffff(uint16_t address, uint8_t) {
    // Bits 4-7 of the address are compared with a key that depends on whether the address is below
    // $9000. For example, $90D5 matches the PRG key 0xD0 and maps pages 10 and 11 at $C000.
    const uint32_t b = address & 15;
    const uint32_t k = address & 0xF0;
    const uint32_t prg_key = address < 0x9000 ? 0xB0 : 0xD0;
    const uint32_t chr_key = address < 0x9000 ? 0x70 : 0xE0;
    if (k == prg_key)
        set_prg_pages_8000(0, 1, 2 * b, 2 * b + 1);
    else if (k == chr_key)
        set_chr_8k_group(b);
}

// ---- 94: register at $FF00-$FF0F
void cart_mapper_094::reset() { reset_prg_ends(); }
void cart_mapper_094::write_8000_ffff(uint16_t address, uint8_t value) {
    if (address < 0xFF00 || address > 0xFF0F) return;
    // Bits 2-4 select the 16 KB bank.
    set_prg_16k_8000((value >> 2) & 7);
}

// ---- 97: last 16 KB fixed at $8000, switchable at $C000
void cart_mapper_097::reset() {
    const uint32_t n = prg_page_count;
    set_prg_pages_8000(n - 2, n - 1, 0, 1);
    // CHR is set only when the image has CHR pages.
    if (chr_page_count > 0) set_chr_8k_group(0);
}
void cart_mapper_097::write_8000_ffff(uint16_t address, uint8_t value) {
    // Writes at $C000-$FFFF are ignored.
    if (address > 0xBFFF) return;
    set_prg_16k_c000(value & 15);
    set_layout(value & 0x80 ? layout_vertical : layout_horizontal);
}

// ---- 101: CHR latch at $6000-$FFFF
void cart_mapper_101::reset() { reset_prg32_chr(); }
void cart_mapper_101::write_6000_ffff(uint16_t, uint8_t value) { set_chr_8k_per_page(value & 3); }

// ---- 180: first 16 KB fixed, switchable at $C000
void cart_mapper_180::reset() {
    set_prg_pages_8000(0, 1, 2, 3);
    if (chr_page_count > 0) set_chr_8k_group(0);
    // One CRC gets a horizontal layout at reset; the others keep whatever layout is set.
    if (rom->crc == 0xc68363f6) set_layout(layout_horizontal);
}
void cart_mapper_180::write_8000_ffff(uint16_t, uint8_t value) { set_prg_16k_c000(value & 7); }

// ---- 185: one CHR bank, re-selected on every write
void cart_mapper_185::reset() {
    set_prg_pages_8000(0, 1, 2, 3);
    set_chr_8k_group(0);
}
// The value is ignored: every write selects group 0 again.
void cart_mapper_185::write_8000_ffff(uint16_t, uint8_t) { set_chr_8k_group(0); }

// ---- 188: board RAM at $6000
void cart_mapper_188::reset() {
    const uint32_t n = prg_page_count;
    // Up to 16 pages, the last two go at $C000; larger images fix pages 14 and 15 there.
    if (n <= 16)
        set_prg_pages_8000(0, 1, n - 2, n - 1);
    else
        set_prg_pages_8000(0, 1, 14, 15);
    // Reads the CPU context, points page 3 at the board's ram and writes the context back, so the
    // other pages stay as they were.
    cpu_context ctx;
    cpu_get_context(&ctx);
    ctx.page[3] = ram;
    cpu_set_context(&ctx);
    ram[0] = 3;
}
void cart_mapper_188::write_8000_ffff(uint16_t, uint8_t value) {
    uint32_t p;
    // Value 0 gives page 14 on a 16-page image and 16 otherwise. With bit 4 set, 0x12 gives pages
    // 4 and 5; without it, 3 gives pages 22 and 23.
    if (value == 0)
        p = prg_page_count == 16 ? 14 : 16;
    else if (value & 0x10)
        p = 2u * (value & 7);
    else
        p = 2u * value + 16;
    set_prg_page_8000(p);
    set_prg_page_a000(p + 1);
}
