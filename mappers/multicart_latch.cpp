#include "mappers/multicart_latch.h"

#include "core/board_state.h"
#include "core/nes_ppu.h"

void multicart_game_switch::switch_game(bool whole_32k, uint32_t prg_bank, uint32_t chr_bank, nt_layout layout) {
    switch_prg(whole_32k, prg_bank);
    set_chr_8k_per_page(chr_bank);
    set_layout(layout);
}

void multicart_game_switch::switch_prg(bool whole_32k, uint32_t b) {
    if (whole_32k)
        set_prg_32k_per_page(b);
    else
        set_prg_16k_both(b);
}

void multicart_game_switch::reset_prg16_twice_chr() {
    set_prg_pages_8000(0, 1, 0, 1);
    set_chr_8k_group(0);
}

// ---- 15: four PRG modes at $8000-$8003; V bit 7 picks the odd 8 KB half
void cart_mapper_015::reset() { reset_prg32(); }
void cart_mapper_015::write_8000_ffff(uint16_t address, uint8_t value) {
    const uint32_t b = 2u * (value & 0x3F);
    const uint32_t h = value >> 7;
    const nt_layout layout = value & 0x40 ? layout_horizontal : layout_vertical;
    switch (address) {
    case 0x8000:
        set_prg_per_page(b + h, b + (1 ^ h), b + (2 ^ h), b + (3 ^ h));
        set_layout(layout);
        break;
    case 0x8001:
        set_prg_page_c000(b + h);
        set_prg_page_e000(b + (1 ^ h));
        break;
    case 0x8002:
        set_prg_per_page(b + h, b + h, b + h, b + h);
        break;
    case 0x8003:
        set_prg_page_c000(b + h);
        set_prg_page_e000(b + (1 ^ h));
        set_layout(layout);
        break;
    default:
        break;
    }
}

// ---- 41: outer register from the address at $6000-$67FF, inner CHR register at $8000-$FFFF
void cart_mapper_041::reset() { reset_prg32_chr_if_rom(); }
void cart_mapper_041::write_6000_7fff(uint16_t address, uint8_t) {
    if (address >= 0x6800) return;
    outer = static_cast<uint8_t>(address);
    set_prg_32k_per_page(outer & 7);
    set_layout(address & 0x20 ? layout_horizontal : layout_vertical);
}
void cart_mapper_041::write_8000_ffff(uint16_t, uint8_t value) {
    if (outer & 4) set_chr_8k_per_page((((outer >> 3) & 3u) << 2) | (value & 3u));
}
void cart_mapper_041::state_fields(board_state& s) { s.u8(outer); }

// ---- 46: outer banks at $6000-$7FFF, inner banks at $8000-$FFFF
void cart_mapper_046::reset() {
    prg_outer = chr_outer = prg_inner = chr_inner = 0;
    sync();
    set_layout(layout_vertical);
}
void cart_mapper_046::write_6000_7fff(uint16_t, uint8_t value) {
    prg_outer = value & 15;
    chr_outer = value >> 4;
    sync();
}
void cart_mapper_046::write_8000_ffff(uint16_t, uint8_t value) {
    prg_inner = value & 1;
    chr_inner = (value >> 4) & 7;
    sync();
}
void cart_mapper_046::state_fields(board_state& s) {
    s.u8(prg_outer, 0x0F);
    s.u8(chr_outer, 0x0F);
    s.u8(prg_inner, 1);
    s.u8(chr_inner, 7);
}
void cart_mapper_046::sync() {
    set_prg_32k_per_page(2u * prg_outer + prg_inner);
    set_chr_8k_per_page(8u * chr_outer + chr_inner);
}

// ---- 51: 32 KB block and mode; PRG ROM also at $6000; CHR is pattern RAM
void cart_mapper_051::reset() {
    mode = 1;
    bank = 0;
    sync();
    ppu->chr_is_rom = 0;
}
void cart_mapper_051::write_6000_7fff(uint16_t, uint8_t value) {
    mode = static_cast<uint8_t>(((value >> 4) & 1) * 2 + ((value >> 1) & 1));
    sync();
}
void cart_mapper_051::write_8000_ffff(uint16_t address, uint8_t value) {
    bank = static_cast<uint8_t>((value & 15) * 4);
    if (address >= 0xC000 && address <= 0xDFFF) mode = static_cast<uint8_t>((mode & 1) | (((value >> 4) & 1) << 1));
    sync();
}
void cart_mapper_051::state_fields(board_state& s) {
    s.u8(bank, 0x3C);  // (V AND 15) x 4
    s.u8(mode, 3);
}
void cart_mapper_051::sync() {
    // Pages OR-ed onto the block for $6000, $8000, $A000, $C000, $E000, by mode.
    static const uint8_t kPages[4][5] = {
        {0x2F, 0, 1, 0x0E, 0x0F},
        {0x23, 0, 1, 2, 3},
        {0x2F, 2, 3, 0x0E, 0x0F},
        {0x23, 0, 1, 2, 3},
    };
    const uint8_t* p = kPages[mode & 3];
    set_layout((mode & 3) == 3 ? layout_horizontal : layout_vertical);
    set_prg_page_6000(bank | p[0]);
    set_prg_per_page(bank | p[1], bank | p[2], bank | p[3], bank | p[4]);
}

// ---- 57: CHR addend at $8000-$8003, game register at $8800
void cart_mapper_057::reset() {
    reset_prg16_twice_chr();
    reg_8800 = 0;
}
void cart_mapper_057::write_8000_ffff(uint16_t address, uint8_t value) {
    // Bit 4 of the game register is CHR bank bit 3.
    const uint32_t chr_base = ((reg_8800 >> 1) & 8u) + (reg_8800 & 7u);
    if (address >= 0x8000 && address <= 0x8003) {
        // A sum: the addend may carry into bit 3.
        if (value & 0x40) set_chr_8k_per_page(chr_base + (value & 3u));
    } else if (address == 0x8800) {
        reg_8800 = value;
        const bool whole_32k = value & 0x80;
        switch_game(whole_32k, whole_32k ? value >> 6 : (value >> 5) & 3u, ((value >> 1) & 8u) + (value & 7u),
                    value & 0x08 ? layout_horizontal : layout_vertical);
    }
}

void cart_mapper_057::state_fields(board_state& s) { s.u8(reg_8800); }

// ---- 58: banks from the address, layout from the data
void cart_mapper_058::reset() { reset_prg16_twice_chr(); }
void cart_mapper_058::write_8000_ffff(uint16_t address, uint8_t value) {
    const bool whole_32k = !(address & 0x40);
    switch_game(whole_32k, whole_32k ? (address >> 1) & 3u : address & 7u, (address >> 3) & 7u,
                value & 0x02 ? layout_vertical : layout_horizontal);
}

// ---- 60: banks from the address, layout from the data
void cart_mapper_060::reset() { reset_prg32_chr(); }
void cart_mapper_060::write_8000_ffff(uint16_t address, uint8_t value) {
    const bool whole_32k = !(address & 0x80);
    switch_game(whole_32k, whole_32k ? (address >> 5) & 3u : (address >> 4) & 7u, address & 7u,
                value & 0x08 ? layout_horizontal : layout_vertical);
}

// ---- 242: 32 KB bank from the address, on writes with address bit 0 set
void cart_mapper_242::reset() { reset_prg32_chr_if_rom(); }
void cart_mapper_242::write_8000_ffff(uint16_t address, uint8_t) {
    if (address & 1) set_prg_32k_per_page((address >> 3) & 15u);
}
