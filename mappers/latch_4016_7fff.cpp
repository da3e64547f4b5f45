#include "mappers/latch_4016_7fff.h"

#include "core/board_state.h"

// ---- 34: 32 KB PRG at $7FFD and $8000-$FFFF, two 4 KB CHR registers at $7FFE/$7FFF
void cart_mapper_034::reset() { reset_prg_ends_chr_if_rom(); }
void cart_mapper_034::write_6000_7fff(uint16_t address, uint8_t value) {
    switch (address) {
    case 0x7FFD: set_prg_32k_group(value); break;
    case 0x7FFE: set_chr_4k(0, value); break;
    case 0x7FFF: set_chr_4k(1, value); break;
    default: break;
    }
}
void cart_mapper_034::write_8000_ffff(uint16_t, uint8_t value) { set_prg_32k_group(value); }

// ---- 79: latch wherever address bit 8 is set in $4018-$5FFF
void cart_mapper_079::reset() { reset_prg32_chr_if_rom(); }
void cart_mapper_079::write_4018_5fff(uint16_t address, uint8_t value) {
    if (address & 0x100) switch_banks((value >> 3) & 1, value & 7);
}

// ---- 86: latch at $6000 exactly; V bit 6 is CHR bank bit 2
void cart_mapper_086::reset() { reset_prg32_chr(); }
void cart_mapper_086::write_6000_7fff(uint16_t address, uint8_t value) {
    if (address != 0x6000) return;
    set_prg_32k_per_page((value >> 4) & 3);
    set_chr_8k_per_page((value & 3) | ((value >> 4) & 4));
}

// ---- 87: CHR latch at $6000 exactly
void cart_mapper_087::reset() { reset_prg32_chr_if_rom(); }
void cart_mapper_087::write_6000_7fff(uint16_t address, uint8_t value) {
    if (address == 0x6000) set_chr_8k_per_page((value >> 1) & 1);
}

// ---- 93: 16 KB at $8000 from $6000 exactly
void cart_mapper_093::reset() { reset_prg_ends_chr(); }
void cart_mapper_093::write_6000_7fff(uint16_t address, uint8_t value) {
    if (address == 0x6000) set_prg_16k_8000(value);
}

// ---- 99: CHR bank from bit 2 of the controller strobe
void cart_mapper_099::reset() { reset_prg_mirrored_chr_if_rom(); }
void cart_mapper_099::write_4000_4017_hook(uint16_t address, uint8_t value) {
    if (address == 0x4016) set_chr_8k_group(value & 4 ? 1 : 0);
}

// ---- 113: latch at six exact addresses; V bit 6 is CHR bit 3 on the 64 KB / 128 KB cart
void cart_mapper_113::reset() { reset_prg32_chr_if_rom(); }
void cart_mapper_113::write_4018_5fff(uint16_t address, uint8_t value) {
    if (address == 0x4100 || address == 0x4111 || address == 0x4120 || address == 0x4900) latch(value);
}
void cart_mapper_113::write_8000_ffff(uint16_t address, uint8_t value) {
    if (address == 0x8008 || address == 0x8009) latch(value);
}
void cart_mapper_113::latch(uint8_t value) {
    uint32_t chr = value & 7;
    if (prg_page_count <= 8 && chr_page_count == 128) chr |= (value >> 3) & 8;
    switch_banks(value >> 3, chr);
}

// ---- 122 and 184: two 4 KB CHR banks from anywhere in $6000-$7FFF
void cart_mapper_122::reset() { reset_prg32(); }
void cart_mapper_122::write_6000_7fff(uint16_t, uint8_t value) {
    set_chr_4k(0, value & 7);
    set_chr_4k(1, (value >> 4) & 7);
}

// ---- 181: latch at $4120 exactly
void cart_mapper_181::reset() { reset_prg32_chr(); }
void cart_mapper_181::write_4018_5fff(uint16_t address, uint8_t value) {
    if (address == 0x4120) switch_banks((value >> 3) & 1, value & 7);
}

// ---- 240: latch at $4100-$4FFF
void cart_mapper_240::reset() { reset_prg_ends_chr_if_rom(); }
void cart_mapper_240::write_4018_5fff(uint16_t address, uint8_t value) {
    if (address < 0x4100 || address > 0x4FFF) return;
    set_prg_32k_per_page(value >> 4);
    set_chr_8k_per_page(value & 15);
}

// ---- 243: index at (A & $4101) = $4100, data at $4101
void cart_mapper_243::reset() {
    set_prg_pages_8000(0, 1, 2, 3);
    if (chr_page_count > 32) set_chr_8k_group(3);
    set_layout(layout_horizontal);
    index = 0;
    prg_bank = 0;
    chr_bank = 3;
    vertical = 0;
}
void cart_mapper_243::write_4018_7fff(uint16_t address, uint8_t value) {
    switch (address & 0x4101) {
    case 0x4100:
        index = value;
        return;
    case 0x4101:
        break;
    default:
        return;
    }
    switch (index & 7) {
    case 0:
        prg_bank = 0;
        chr_bank = 3;
        break;
    case 4: chr_bank = static_cast<uint8_t>((chr_bank & 6) | (value & 1)); break;
    case 5: prg_bank = value & 1; break;
    case 6: chr_bank = static_cast<uint8_t>((chr_bank & 1) | ((value & 3) << 1)); break;
    case 7: vertical = value & 1; break;
    default: break;
    }
    sync();
}
// The index decides which register the next data write changes; the other three are
// what every data write maps again.
void cart_mapper_243::state_fields(board_state& s) {
    s.u8(index);
    s.u8(prg_bank, 1);
    s.u8(chr_bank, 7);
    s.flag(vertical);
}
// Every data write re-applies all three registers.
void cart_mapper_243::sync() {
    set_prg_32k_group(prg_bank);
    set_chr_8k_group(chr_bank);
    set_layout(vertical ? layout_vertical : layout_horizontal);
}

// ---- 246: four PRG and four 2 KB CHR registers at $6000-$6007
void cart_mapper_246::reset() { reset_prg_ends(); }
void cart_mapper_246::write_6000_7fff(uint16_t address, uint8_t value) {
    switch (address) {
    case 0x6000: set_prg_page_8000(value); break;
    case 0x6001: set_prg_page_a000(value); break;
    case 0x6002: set_prg_page_c000(value); break;
    case 0x6003: set_prg_page_e000(value); break;
    case 0x6004:
    case 0x6005:
    case 0x6006:
    case 0x6007: set_chr_2k(address - 0x6004, value); break;
    default: break;
    }
}
