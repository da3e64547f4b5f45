#include "mappers/multicart_address_latch.h"

namespace {
constexpr cart_mapper::nt_layout horizontal_if(bool set) { return set ? cart_mapper::layout_horizontal : cart_mapper::layout_vertical; }
}  // namespace

// ---- 225: 32 KB or 16 KB bank, 8 KB CHR bank and layout from the address
void cart_mapper_225::reset() { reset_prg32_chr_if_rom(); }
void cart_mapper_225::write_8000_ffff(uint16_t address, uint8_t) {
    const bool whole_32k = !(address & 0x1000);
    switch_game(whole_32k, whole_32k ? (address >> 7) & 0x1Fu : (address >> 6) & 0x3Fu, address & 0x3Fu,
                horizontal_if(address & 0x2000));
}

// ---- 226: two value registers chosen by A bit 0, decoded together
void cart_mapper_226::reset() {
    set_prg_pages_8000(0, 1, 2, 3);
    regs[0] = regs[1] = 0;
}
void cart_mapper_226::write_8000_ffff(uint16_t address, uint8_t value) {
    regs[address & 1] = value;
    const uint8_t r0 = regs[0];
    set_layout(r0 & 0x40 ? layout_vertical : layout_horizontal);
    const uint32_t b = ((r0 >> 1) & 0x0Fu) | ((r0 >> 7) << 4) | ((regs[1] & 1u) << 5);
    if (r0 & 0x20)
        set_prg_16k_both(2 * b + (r0 & 1u));
    else
        set_prg_32k_per_page(b);
}

// ---- 227: 32 KB or 16 KB bank, and an upper half that can stick to its 128 KB block's ends
void cart_mapper_227::reset() { set_prg_pages_8000(0, 1, 0, 1); }
void cart_mapper_227::write_8000_ffff(uint16_t address, uint8_t) {
    const uint32_t b = ((address >> 3) & 0x0Fu) | (((address >> 8) & 1u) << 4);
    if (address & 1)
        set_prg_32k_per_page(b);
    else
        set_prg_16k_both(2 * b + ((address >> 2) & 1u));
    if (!(address & 0x80)) {
        // The first or the last 16 KB of the 128 KB block.
        const uint32_t c = 4 * (b & 0x1C) + ((address & 0x200) ? 14 : 0);
        set_prg_page_c000(c);
        set_prg_page_e000(c + 1);
    }
    set_layout(horizontal_if(address & 0x02));
}

// ---- 228: chip, bank and CHR from the address; CHR low bits from the value
void cart_mapper_228::reset() { reset_prg32_chr(); }
void cart_mapper_228::write_8000_ffff(uint16_t address, uint8_t value) {
    // Chip 2 is not fitted: it decodes as chip 0.
    static const uint8_t kChipBase[4] = {0x00, 0x10, 0x00, 0x20};
    const uint32_t p = ((address >> 7) & 0x0Fu) + kChipBase[(address >> 11) & 3];
    const bool whole_32k = !(address & 0x20);
    switch_game(whole_32k, whole_32k ? p : 2 * p + ((address >> 6) & 1u), ((address & 0x0Fu) << 2) | (value & 3u),
                horizontal_if(address & 0x2000));
}

// ---- 229: the first game (32 KB, CHR 0) or a 16 KB game with its CHR bank
void cart_mapper_229::reset() { reset_prg32_chr(); }
void cart_mapper_229::write_8000_ffff(uint16_t address, uint8_t) {
    set_layout(horizontal_if(address & 0x20));
    if ((address & 0x1E) == 0) {
        set_prg_pages_8000(0, 1, 2, 3);
        set_chr_8k_group(0);
    } else {
        set_prg_16k_both(address & 0x1Fu);
        set_chr_8k_per_page(address & 0xFFFu);
    }
}

// ---- 231: 32 KB bank, or its first 16 KB at both halves
void cart_mapper_231::reset() { reset_prg32_chr_if_rom(); }
void cart_mapper_231::write_8000_ffff(uint16_t address, uint8_t) {
    const uint32_t b = (address >> 1) & 0x0Fu;
    switch_prg(address & 0x20, (address & 0x20) ? b : 2 * b);
    set_layout(horizontal_if(address & 0x80));
}

// ---- 233: PRG and layout (three-screen among them) from the value
void cart_mapper_233::reset() { reset_prg32(); }
void cart_mapper_233::write_8000_ffff(uint16_t, uint8_t value) {
    const bool whole_32k = !(value & 0x20);
    switch_prg(whole_32k, whole_32k ? (value >> 1) & 0x0Fu : value & 0x1Fu);
    switch (value & 0xC0) {
    case 0x00:  // three-screen: banks 0, 0, 0, 1
        for (int page = 8; page < 11; ++page) set_vram_page(page, 0);
        set_vram_page(11, 1);
        break;
    case 0x40: set_layout(layout_vertical); break;
    case 0x80: set_layout(layout_horizontal); break;
    default: set_layout(layout_one_screen_1); break;
    }
}

// ---- 236: bank bits from two address ranges, four modes from the second; with CHR
// ---- ROM the first range picks the CHR bank instead of the outer PRG bits
void cart_mapper_236::reset() {
    reset_prg_ends_chr_if_rom();
    bank = 0;
    mode = 0;
    chr_bank = 0;
}
void cart_mapper_236::write_8000_ffff(uint16_t address, uint8_t) {
    if (address < 0xC000) {
        if (chr_page_count > 0) {
            chr_bank = static_cast<uint8_t>(address & 0x0F);
            set_chr_8k_per_page(chr_bank);
        } else {
            bank = static_cast<uint8_t>(((address & 3) << 4) | (bank & 7));
        }
    } else {
        mode = static_cast<uint8_t>(address & 0x30);
        bank = static_cast<uint8_t>((bank & 0x30) | (address & 7));
    }
    set_layout(horizontal_if(address & 0x20));
    bank = static_cast<uint8_t>(mode == 0x10 ? bank & 0x37 : bank | 8);
    const uint32_t lo = mode == 0x20 ? 2u * (bank & 0xFE) : 2u * bank;
    const uint32_t hi = mode == 0x20 ? lo + 2 : mode == 0x30 ? lo : 2u * (bank | 7u);
    set_prg_per_page(lo, lo + 1, hi, hi + 1);
}

// ---- 255: banks from the address; four 4-bit RAM cells at $5800-$5FFF
void cart_mapper_255::reset() { reset_prg32_chr_vertical(); }
uint8_t cart_mapper_255::read_4018_5fff(uint16_t address) {
    if (address >= 0x5800) return ram_cells[address & 3] & 0x0F;
    return cart_mapper::read_4018_5fff(address);
}
void cart_mapper_255::write_4018_5fff(uint16_t address, uint8_t value) {
    if (address >= 0x5800) ram_cells[address & 3] = value & 0x0F;
}
void cart_mapper_255::write_8000_ffff(uint16_t address, uint8_t) {
    const uint32_t high = (address >> 14) & 1u;
    const uint32_t b = ((address >> 7) & 0x1Fu) | (high << 5);
    const bool whole_32k = !(address & 0x1000);
    switch_game(whole_32k, whole_32k ? b : 2 * b + ((address >> 6) & 1u), (address & 0x3Fu) | (high << 6),
                horizontal_if(address & 0x2000));
}
