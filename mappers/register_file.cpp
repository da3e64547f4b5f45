/*
 * Implements four boards whose registers each sit at fixed addresses. Boards 32 and 68 decode
 * writes in $8000-$FFFF by address bits, while 80 and 82 decode exact addresses in $7EF0-$7EFF.
 * Each write goes straight to a PRG, CHR, VRAM or layout setter. The few fields that are stored
 * change where later writes land: 32's prg_mode, 68's name-table registers and 82's chr_swap.
 * Boards 32 and 80 also take a wiring variant from the ROM checksum at reset.
 */
#include "mappers/register_file.h"

#include "core/board_state.h"
#include "core/rom_image.h"

// ---- 32: PRG at $8000/$9000/$A000, CHR at $B000-$B007 (address bits 0-2)
void cart_mapper_032::reset() {
    reset_prg_ends_chr_if_rom();
    // Cleared before the checksum test, so a reset with another ROM drops the variant.
    one_screen_variant = 0;
    if (rom->crc == 0xc0fed437) {
        set_layout(layout_one_screen_0);
        one_screen_variant = 1;
    }
    if (rom->crc == 0xfd3fc292) set_prg_pages_8000(30, 31, 30, 31);
    prg_mode = 0;
}
void cart_mapper_032::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address & 0xF000) {
    case 0x8000:
        // With prg_mode bit 1 set, the $8000 register loads the $C000 window instead.
        if (prg_mode & 2)
            set_prg_page_c000(value);
        else
            set_prg_page_8000(value);
        break;
    case 0x9000:
        set_layout(value & 1 ? layout_horizontal : layout_vertical);
        // The whole byte is kept, though only bit 1 is tested later.
        prg_mode = value;
        break;
    case 0xA000: set_prg_page_a000(value); break;
    default: break;
    }
    // Keeping address bits 0-2 lets all of $B000-$BFFF select pattern pages, and $8000-$AFFF
    // return here. Example: $B00D gives 0xB005, which is page 5.
    const uint32_t r = address & 0xF007u;
    if (r < 0xB000 || r > 0xB007) return;
    const bool variant_layout = one_screen_variant && (value & 0x40);
    // For the variant, $B006 with bit 6 maps the first three name tables to RAM bank 0 and the
    // fourth to bank 1, and $B007 with bit 6 goes back to one-screen 0; the CHR page below is set
    // in every case.
    if (r == 0xB006 && variant_layout) {
        set_vram_page(8, 0);
        set_vram_page(9, 0);
        set_vram_page(10, 0);
        set_vram_page(11, 1);
    } else if (r == 0xB007 && variant_layout) {
        set_layout(layout_one_screen_0);
    }
    set_chr_page(static_cast<int>(r & 7), value);
}

void cart_mapper_032::state_fields(board_state& s) { s.u8(prg_mode); }

// ---- 68: 2 KB CHR registers, name tables from name-table RAM or CHR ROM
void cart_mapper_068::reset() { reset_prg_ends_clear4(nt_from_chr, mirroring, nt_bank[0], nt_bank[1]); }
void cart_mapper_068::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address & 0xF000) {
    case 0x8000:
    case 0x9000:
    case 0xA000:
    // The top address nibble picks the 2 KB slot: $B000 gives 0xB - 8 = 3.
    case 0xB000: set_chr_2k((address >> 12) - 8, value); break;
    case 0xC000:
        nt_bank[0] = value;
        sync_nametables();
        break;
    case 0xD000:
        nt_bank[1] = value;
        sync_nametables();
        break;
    case 0xE000:
        nt_from_chr = (value >> 4) & 1;
        mirroring = value & 3;
        sync_nametables();
        break;
    default: set_prg_16k_8000(value); break;  // $F000
    }
}
void cart_mapper_068::sync_nametables() {
    if (!nt_from_chr) {
        // The mirroring value is used directly as the layout enum, in the order the header lists.
        set_layout(static_cast<nt_layout>(mirroring & 3));
        return;
    }
    // Which of the two registers each name table shows, by mirroring.
    static const uint8_t kRegister[4][4] = {{0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    // Example: mirroring 1 gives registers 0, 0, 1, 1, so with nt_bank {3, 7} the name tables show
    // CHR ROM pages 131, 131, 135, 135.
    for (int k = 0; k < 4; ++k) set_nametable_chr(k, nt_bank[kRegister[mirroring & 3][k]] + 128u);
}

// The name tables the registers chose are in the state already; the registers decide
// what the next name-table write shows.
void cart_mapper_068::state_fields(board_state& s) {
    s.flag(nt_from_chr);
    s.u8(mirroring, 3);
    s.u8s(nt_bank);
}

// ---- 80: register file at $7EF0-$7EFF
void cart_mapper_080::reset() {
    chr_nametables = rom->crc == 0x9832d15a ? 1 : 0;
    reset_prg_ends_chr_if_rom();
}
void cart_mapper_080::set_chr_pair(int k, int nt_page, uint8_t value) {
    // Bit 7 is not part of the CHR page. Example: value 0x85 maps pages 5 and 6 and, with
    // chr_nametables, puts RAM bank 1 in both name tables.
    const uint32_t first = value & 0x7Fu;
    set_chr_page(k, first);
    set_chr_page(k + 1, first + 1);
    if (!chr_nametables) return;
    set_vram_page(nt_page, value >> 7);
    set_vram_page(nt_page + 1, value >> 7);
}
void cart_mapper_080::write_6000_7fff(uint16_t address, uint8_t value) {
    switch (address) {
    case 0x7EF0: set_chr_pair(0, 8, value); break;
    case 0x7EF1: set_chr_pair(2, 10, value); break;
    case 0x7EF2:
    case 0x7EF3:
    case 0x7EF4:
    case 0x7EF5: set_chr_page(4 + (address - 0x7EF2), value); break;
    case 0x7EF6: set_layout(value & 1 ? layout_vertical : layout_horizontal); break;
    // Each PRG register answers at two addresses.
    case 0x7EFA:
    case 0x7EFB: set_prg_page_8000(value); break;
    case 0x7EFC:
    case 0x7EFD: set_prg_page_a000(value); break;
    case 0x7EFE:
    case 0x7EFF: set_prg_page_c000(value); break;
    default: break;
    }
}

// ---- 82: register file at $7EF0-$7EFC; chr_swap redirects the CHR registers
void cart_mapper_082::reset() {
    reset_prg_ends_chr_if_rom();
    set_layout(layout_vertical);
    chr_swap = 0;
}
void cart_mapper_082::write_6000_7fff(uint16_t address, uint8_t value) {
    // Exchanging the halves is an XOR of the pattern page number with 4.
    const int flip = chr_swap ? 4 : 0;
    switch (address) {
    // The 2 KB registers take value bits 1-7. With chr_swap set, $7EF0 loads slot (0 ^ 4) / 2 = 2.
    case 0x7EF0: set_chr_2k((0 ^ flip) / 2, value >> 1); break;
    case 0x7EF1: set_chr_2k((2 ^ flip) / 2, value >> 1); break;
    case 0x7EF2:
    case 0x7EF3:
    case 0x7EF4:
    // With chr_swap set, $7EF4 loads page (4 + 2) ^ 4 = 2.
    case 0x7EF5: set_chr_page((4 + (address - 0x7EF2)) ^ flip, value); break;
    case 0x7EF6:
        // Stored as 0 or 2. The swap affects only later CHR writes; pages already mapped stay
        // where they are.
        chr_swap = value & 2;
        set_layout(value & 1 ? layout_vertical : layout_horizontal);
        break;
    // The PRG registers use value bits 2-7.
    case 0x7EFA: set_prg_page_8000(value >> 2); break;
    case 0x7EFB: set_prg_page_a000(value >> 2); break;
    case 0x7EFC: set_prg_page_c000(value >> 2); break;
    default: break;
    }
}
void cart_mapper_082::state_fields(board_state& s) { s.u8(chr_swap, 2); }
