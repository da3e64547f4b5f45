// The twenty single-latch boards: (image, writes) -> PRG, CHR and name-table mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cart_mapper.h"
#include "core/cpu_context.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "mappers/single_latch.h"
#include "support/board_kit.h"
#include "support/board_table.h"

namespace {

using kit::R;
using kit::kRamPages;
using kit::kHorz;
using kit::kVert;
using kit::kOne0;
using kit::kOne1;

std::vector<kit::board_case> cases() {
    // A new vector is built on each call, so the board table and the reset test below each get
    // their own copy.
    return {
        // ---- 0
        {"m0_16k_mirrored", 0, 1, 1, {}, "P0 P1 P0 P1", R(0), kHorz},
        {"m0_32k_writes_ignored", 0, 2, 1, {{0x8000, 0xFF}, {0xFFFF, 3}, {0x6000, 1}}, "P0 P1 P2 P3", R(0), kHorz},
        {"m0_chr_ram", 0, 2, 0, {}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"m0_vertical", 0, 1, 1, {}, "P0 P1 P0 P1", R(0), kVert, 0x01},
        {"m0_four_screen", 0, 1, 1, {}, "P0 P1 P0 P1", R(0), "N0 N1 N2 N3", 0x08},
        // ---- 2 (n = 16)
        {"m2_reset", 2, 8, 0, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"m2_bank3", 2, 8, 0, {{0x8000, 3}}, "P6 P7 P14 P15", kRamPages, kHorz},
        {"m2_bank9_wraps", 2, 8, 0, {{0xFFFF, 9}}, "P2 P3 P14 P15", kRamPages, kHorz},
        {"m2_7fff_not_decoded", 2, 8, 0, {{0x7FFF, 3}}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"m2_48k_bank1", 2, 3, 0, {{0x8000, 1}}, "P2 P3 P4 P5", kRamPages, kHorz},
        {"m2_48k_value_masked_by_n_minus_1", 2, 3, 0, {{0x8000, 3}}, "P2 P3 P4 P5", kRamPages, kHorz},
        // ---- 3 (c = 32)
        {"m3_reset_16k", 3, 1, 4, {}, "P0 P1 P0 P1", R(0), kHorz},
        {"m3_reset_32k", 3, 2, 4, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m3_bank3", 3, 1, 4, {{0x8000, 3}}, "P0 P1 P0 P1", R(24), kHorz},
        {"m3_bank5_wraps", 3, 1, 4, {{0xFFFF, 5}}, "P0 P1 P0 P1", R(8), kHorz},
        {"m3_24k_group_out_of_range", 3, 1, 3, {{0x8000, 2}, {0x8000, 3}}, "P0 P1 P0 P1", R(16), kHorz},
        // ---- 7 (n = 16)
        {"m7_reset", 7, 8, 0, {}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"m7_bank3_screen1", 7, 8, 0, {{0x8000, 0x13}}, "P12 P13 P14 P15", kRamPages, kOne1},
        {"m7_bank2_screen0", 7, 8, 0, {{0x8000, 0x13}, {0xFFFF, 0x02}}, "P8 P9 P10 P11", kRamPages, kOne0},
        {"m7_48k_group_refused", 7, 3, 0, {{0x8000, 0x11}}, "P0 P1 P2 P3", kRamPages, kOne1},
        // ---- 8 (n = 8, c = 32)
        {"m8_reset", 8, 4, 4, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m8_prg2_chr3", 8, 4, 4, {{0x8000, 0x13}}, "P4 P5 P2 P3", R(24), kHorz},
        {"m8_wraps", 8, 4, 4, {{0x8000, 0xFF}}, "P6 P7 P2 P3", R(24), kHorz},
        // ---- 11 (n = 8, c = 64)
        {"m11_reset_vertical", 11, 4, 8, {}, "P0 P1 P2 P3", R(0), kVert},
        {"m11_prg1_chr3", 11, 4, 8, {{0x8000, 0x31}}, "P4 P5 P6 P7", R(24), kVert},
        {"m11_48k_per_page", 11, 3, 8, {{0x8000, 0x71}}, "P4 P5 P2 P3", R(56), kVert},
        // ---- 66 (n = 16, c = 32), latch at $6000-$FFFF
        {"m66_reset", 66, 8, 4, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m66_8000", 66, 8, 4, {{0x8000, 0x31}}, "P12 P13 P14 P15", R(8), kHorz},
        {"m66_6000", 66, 8, 4, {{0x6000, 0x12}}, "P4 P5 P6 P7", R(16), kHorz},
        {"m66_5fff_not_decoded", 66, 8, 4, {{0x5FFF, 0x12}}, "P0 P1 P2 P3", R(0), kHorz},
        {"m66_48k_per_page", 66, 3, 4, {{0x8000, 0x10}}, "P4 P5 P2 P3", R(0), kHorz},
        // ---- 70 (n = 16, c = 128); CHR stays on pattern RAM until the first write
        {"m70_reset", 70, 8, 16, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"m70_screen0", 70, 8, 16, {{0x8000, 0x25}}, "P4 P5 P14 P15", R(40), kOne0},
        {"m70_screen1", 70, 8, 16, {{0x8000, 0xA5}}, "P4 P5 P14 P15", R(40), kOne1},
        {"m70_hv_horizontal", 70, 8, 16, {{0x8000, 0x80}}, "P0 P1 P14 P15", R(0), kHorz, 0x01, 0xa59ca2ef},
        {"m70_hv_vertical", 70, 8, 16, {{0x8000, 0x00}}, "P0 P1 P14 P15", R(0), kVert, 0x00, 0x10bb8f9a},
        // ---- 71 (n = 16)
        {"m71_reset", 71, 8, 0, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"m71_c000", 71, 8, 0, {{0xC000, 3}}, "P6 P7 P14 P15", kRamPages, kHorz},
        {"m71_ffff", 71, 8, 0, {{0xFFFF, 5}}, "P10 P11 P14 P15", kRamPages, kHorz},
        {"m71_6000", 71, 8, 0, {{0x6000, 2}}, "P4 P5 P14 P15", kRamPages, kHorz},
        {"m71_7fff", 71, 8, 0, {{0x7FFF, 7}}, "P14 P15 P14 P15", kRamPages, kHorz},
        {"m71_5fff_not_decoded", 71, 8, 0, {{0x5FFF, 7}}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"m71_9000_screen1", 71, 8, 0, {{0x9000, 0x13}}, "P0 P1 P14 P15", kRamPages, kOne1},
        {"m71_9fff_screen0", 71, 8, 0, {{0x9000, 0x10}, {0x9FFF, 0x03}}, "P0 P1 P14 P15", kRamPages, kOne0},
        {"m71_ignored_windows", 71, 8, 0, {{0x8000, 3}, {0x8FFF, 0x10}, {0xA000, 0x13}, {0xBFFF, 0x13}},
         "P0 P1 P14 P15", kRamPages, kHorz},
        // ---- 72 (n = 16, c = 128)
        {"m72_reset", 72, 8, 16, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"m72_both", 72, 8, 16, {{0x8000, 0xC2}}, "P4 P5 P14 P15", R(16), kHorz},
        {"m72_neither", 72, 8, 16, {{0x8000, 0x02}}, "P0 P1 P14 P15", R(0), kHorz},
        {"m72_chr_only", 72, 8, 16, {{0x8000, 0x43}}, "P0 P1 P14 P15", R(24), kHorz},
        {"m72_48k_group_refused", 72, 3, 16, {{0x8000, 0x83}}, "P0 P1 P4 P5", R(0), kHorz},
        {"m72_chr_ram", 72, 8, 0, {{0x8000, 0xC3}}, "P6 P7 P14 P15", kRamPages, kHorz},
        // ---- 77 (n = 8, c = 32): 2 KB of CHR ROM at $0000, pattern RAM above
        {"m77_reset", 77, 4, 4, {}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"m77_write", 77, 4, 4, {{0x8000, 0x31}}, "P4 P5 P6 P7", "R6 R7 V2 V3 V4 V5 V6 V7", kHorz},
        {"m77_top_bank", 77, 4, 4, {{0x8000, 0xF0}}, "P0 P1 P2 P3", "R30 R31 V2 V3 V4 V5 V6 V7", kHorz},
        {"m77_48k_per_page", 77, 3, 4, {{0x8000, 0x01}}, "P4 P5 P2 P3", "R0 R1 V2 V3 V4 V5 V6 V7", kHorz},
        // ---- 78 (n = 16, c = 128)
        {"m78_reset", 78, 8, 16, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"m78_8000", 78, 8, 16, {{0x8000, 0x2B}}, "P6 P7 P14 P15", R(16), kOne1},
        {"m78_fdff_sets_layout", 78, 8, 16, {{0xFDFF, 0x08}}, "P0 P1 P14 P15", R(0), kOne1},
        {"m78_fe00_keeps_layout", 78, 8, 16, {{0xFE00, 0x08}}, "P0 P1 P14 P15", R(0), kHorz},
        {"m78_ffff_switches", 78, 8, 16, {{0xFFFF, 0x1A}}, "P4 P5 P14 P15", R(8), kHorz},
        // ---- 89 (n = 16, c = 128), register at $C000-$C0FF
        {"m89_reset", 89, 8, 16, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"m89_bit7_to_chr_bit3", 89, 8, 16, {{0xC000, 0x8B}}, "P0 P1 P14 P15", R(88), kOne1},
        {"m89_c0ff", 89, 8, 16, {{0xC0FF, 0x25}}, "P4 P5 P14 P15", R(40), kOne0},
        {"m89_outside_window", 89, 8, 16, {{0xBFFF, 0x25}, {0xC100, 0x25}, {0x8000, 0x25}}, "P0 P1 P14 P15",
         R(0), kHorz},
        // ---- 92 (n = 32, c = 128), decoded from the address only
        {"m92_reset", 92, 16, 16, {}, "P0 P1 P30 P31", R(0), kHorz},
        {"m92_8035_nothing", 92, 16, 16, {{0x8035, 0xFF}}, "P0 P1 P30 P31", R(0), kHorz},
        {"m92_80b3_prg", 92, 16, 16, {{0x80B3, 0x00}}, "P0 P1 P6 P7", R(0), kHorz},
        {"m92_8075_chr", 92, 16, 16, {{0x8075, 0x00}}, "P0 P1 P30 P31", R(40), kHorz},
        {"m92_90d4_prg", 92, 16, 16, {{0x90D4, 0x00}}, "P0 P1 P8 P9", R(0), kHorz},
        {"m92_ffe2_chr", 92, 16, 16, {{0xFFE2, 0x00}}, "P0 P1 P30 P31", R(16), kHorz},
        {"m92_wrong_half", 92, 16, 16, {{0x90B3, 0}, {0x8FD4, 0}, {0x9075, 0}, {0x8FE2, 0}}, "P0 P1 P30 P31",
         R(0), kHorz},
        // ---- 94 (n = 16), register at $FF00-$FF0F
        {"m94_reset", 94, 8, 0, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"m94_ff00", 94, 8, 0, {{0xFF00, 0x0C}}, "P6 P7 P14 P15", kRamPages, kHorz},
        {"m94_ff0f", 94, 8, 0, {{0xFF0F, 0x1C}}, "P14 P15 P14 P15", kRamPages, kHorz},
        {"m94_outside_window", 94, 8, 0, {{0xFEFF, 0x0C}, {0xFF10, 0x0C}, {0x8000, 0x0C}}, "P0 P1 P14 P15",
         kRamPages, kHorz},
        // ---- 97 (n = 16)
        {"m97_reset", 97, 8, 1, {}, "P14 P15 P0 P1", R(0), kHorz},
        {"m97_8000_vertical", 97, 8, 1, {{0x8000, 0x83}}, "P14 P15 P6 P7", R(0), kVert},
        {"m97_bfff_horizontal", 97, 8, 1, {{0x8000, 0x83}, {0xBFFF, 0x05}}, "P14 P15 P10 P11", R(0), kHorz},
        {"m97_c000_ignored", 97, 8, 1, {{0xC000, 0x83}, {0xFFFF, 0x83}}, "P14 P15 P0 P1", R(0), kHorz},
        {"m97_chr_ram", 97, 8, 0, {}, "P14 P15 P0 P1", kRamPages, kHorz},
        // ---- 101 (c = 32), latch at $6000-$FFFF
        {"m101_reset", 101, 2, 4, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m101_6000", 101, 2, 4, {{0x6000, 2}}, "P0 P1 P2 P3", R(16), kHorz},
        {"m101_7fff", 101, 2, 4, {{0x7FFF, 1}}, "P0 P1 P2 P3", R(8), kHorz},
        {"m101_ffff_masked", 101, 2, 4, {{0xFFFF, 0xFF}}, "P0 P1 P2 P3", R(24), kHorz},
        {"m101_24k_out_of_range", 101, 2, 3, {{0x8000, 3}}, "P0 P1 P2 P3", R(0), kHorz},
        // ---- 180 (n = 16)
        {"m180_reset", 180, 8, 1, {}, "P0 P1 P2 P3", R(0), kVert, 0x01},
        {"m180_c000", 180, 8, 1, {{0x8000, 5}}, "P0 P1 P10 P11", R(0), kHorz},
        {"m180_masked", 180, 8, 1, {{0xFFFF, 0xFF}}, "P0 P1 P14 P15", R(0), kHorz},
        {"m180_crc_horizontal", 180, 8, 1, {}, "P0 P1 P2 P3", R(0), kHorz, 0x01, 0xc68363f6},
        {"m180_chr_ram", 180, 8, 0, {}, "P0 P1 P2 P3", kRamPages, kHorz},
        // ---- 185
        {"m185_reset", 185, 2, 1, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m185_write", 185, 2, 2, {{0x8000, 0xFF}}, "P0 P1 P2 P3", R(0), kHorz},
        // ---- 188
        {"m188_256k_reset", 188, 16, 0, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"m188_256k_v0", 188, 16, 0, {{0x8000, 0x00}}, "P16 P17 P14 P15", kRamPages, kHorz},
        {"m188_256k_v12", 188, 16, 0, {{0x8000, 0x12}}, "P4 P5 P14 P15", kRamPages, kHorz},
        {"m188_256k_v02", 188, 16, 0, {{0x8000, 0x02}}, "P20 P21 P14 P15", kRamPages, kHorz},
        {"m188_128k_v0", 188, 8, 0, {{0x8000, 0x00}}, "P14 P15 P14 P15", kRamPages, kHorz},
        {"m188_64k_reset", 188, 4, 0, {}, "P0 P1 P6 P7", kRamPages, kHorz},
        {"m188_64k_v0_wraps", 188, 4, 0, {{0x8000, 0x01}, {0x8000, 0x00}}, "P0 P1 P6 P7", kRamPages, kHorz},
    };
}

// The whole case list goes to the board-table macro under the SingleLatchBoard name.
KIT_BOARD_TABLE(SingleLatchBoard, cases());

// Reset restores the power-up mapping after any writes.
TEST(SingleLatchReset, RestoresPowerUpMapping) {
    // Only cases without writes are reused, because their expected mapping is the power-up one
    // that a reset must bring back.
    for (const kit::board_case& c : cases()) {
        if (!c.writes.empty()) continue;
        kit::board_rig rig(kit::board_image(c.mapper, c.prg_16k, c.chr_8k, c.flags6, c.crc));
        // The address is 32-bit so the loop can end: the first step past $FFFF stops it, where a
        // 16-bit counter would wrap to $0000. Stepping by $F3 reaches many different low bytes
        // across $6000-$FFFF. The value changes with the address, so no single data pattern is
        // favoured.
        for (uint32_t a = 0x6000; a <= 0xFFFF; a += 0x0F3) rig.write(static_cast<uint16_t>(a), 0xA5 ^ (a >> 4));
        // Without this reset the writes above would leave banks switched and the checks would fail
        // for most boards.
        rig.reset();
        EXPECT_EQ(rig.prg(), c.prg) << c.label;
        EXPECT_EQ(rig.chr(), c.chr) << c.label;
        EXPECT_EQ(rig.nt(), c.nt) << c.label;
    }
}

// Mapper 77 starts with CHR entirely on pattern RAM. After a latch write, only the low 2 KB become
// ROM, and the upper 6 KB stay writable through the PPU data port.
TEST(SingleLatchBoards, Mapper77AcceptsPatternWrites) {
    kit::board_rig rig(kit::board_image(77, 2, 1));
    EXPECT_EQ(rig.ppu().chr_is_rom, 0);
    // The upper nibble picks a 2 KB CHR bank. Here 0x10 gives bank 1, which is 1 KB pages 2 and 3,
    // just as 0x31 gives R6 R7 in m77_write.
    rig.write(0x8000, 0x10);  // CHR ROM pages 2, 3 at $0000-$07FF; RAM above
    NES_PPU& ppu = rig.ppu();
    // With $2000 cleared, the data port steps by one, so the single write below lands on exactly
    // one address.
    ppu.write_register(0x2000, 0x00);
    // The high byte goes first and the low byte second, which sets the PPU address to $0810.
    ppu.write_register(0x2006, 0x08);
    ppu.write_register(0x2006, 0x10);
    ppu.write_register(0x2007, 0xFF);  // pattern RAM bank 2, low plane of tile 1 row 0
    // The raw byte lands at the same offset in vram as its PPU address, so the RAM above $0800 is
    // mapped straight onto vram.
    EXPECT_EQ(ppu.vram[0x0810], 0xFF);
    // The write also refreshes the decoded copy kept alongside the raw pattern RAM. Without that,
    // rendering would go on showing the old tile.
    EXPECT_EQ(ppu.decoded_vram[0x0810], 0x55);
    // Writing pattern RAM leaves the bank mapping as it was.
    EXPECT_EQ(rig.chr(), "R2 R3 V2 V3 V4 V5 V6 V7");
}

TEST(SingleLatchBoards, Mapper188RamAtPage3) {
    // 16 banks of 16 KB with pattern RAM, matching the m188_256k cases.
    kit::board_rig rig(kit::board_image(188, 16, 0));
    auto& board = kit::board_as<cart_mapper_188>(rig);
    // The leading B shows that the board's own RAM, not the machine's sram, is read at $6000.
    EXPECT_EQ(rig.prg6(board.ram), "B P0 P1 P14 P15");
    // The value 3 comes from ram[0], which the board's reset sets.
    EXPECT_EQ(rig.read(0x6000), 3);
    EXPECT_EQ(rig.read(0x6001), 0);  // value-initialised board
    // Writes land in the machine's sram, the board RAM never changes.
    rig.write(0x6001, 0x77);
    rig.write(0x6000, 0x55);
    EXPECT_EQ(rig.read(0x6001), 0);
    EXPECT_EQ(rig.read(0x6000), 3);
    // sram index 1 matches $6001, so sram is indexed from $6000.
    EXPECT_EQ(rig.sram()[1], 0x77);
    // A reset rewrites only ram[0].
    board.ram[5] = 0x99;
    board.ram[0] = 0;
    rig.reset();
    EXPECT_EQ(rig.read(0x6000), 3);
    EXPECT_EQ(rig.read(0x6005), 0x99);
}

TEST(SingleLatchBoards, Mapper70ModeFollowsCrcAcrossResets) {
    // This CRC makes the board pick its H/V mirroring mode, the same image that m70_hv_horizontal
    // expects to map horizontally.
    kit::board_rig rig(kit::board_image(70, 8, 16, 0, 0xa59ca2ef));
    auto& board = kit::board_as<cart_mapper_070>(rig);
    EXPECT_EQ(board.hv_mirroring, 1);
    // Clearing the field by hand and then resetting shows that the reset sets the mode again from
    // the image, not from the field's last value.
    board.hv_mirroring = 0;
    rig.reset();
    EXPECT_EQ(board.hv_mirroring, 1);
}

// Decoded CHR moves with the raw pages: a tile read through decoded_page matches
// the decode of the raw tile the page shows.
TEST(SingleLatchBoards, DecodedPagesFollowRawPages) {
    kit::ines s;
    s.mapper = 3;
    s.prg_16k = 1;
    // 4 banks of 8 KB give 32 1 KB pages of CHR, which tagged_chr(32) fills.
    s.chr_8k = 4;
    kit::bytes chr = kit::tagged_chr(32);
    // Mixing in the index and its 1 KB page number gives each page different tile bytes, so a
    // decoded page taken from the wrong place would not compare equal.
    for (size_t i = 0; i < chr.size(); ++i) chr[i] ^= static_cast<uint8_t>(i * 7 + (i >> 10));
    kit::board_rig rig(kit::build_ines(s, nullptr, &chr));
    // CHR bank 2 maps 1 KB pages 16 to 23 into the eight PPU slots.
    rig.write(0x8000, 2);
    uint8_t expect[16];
    for (int k = 0; k < 8; ++k) {
        // Tile 4 (offset $40, 16 bytes per tile) is decoded straight from the raw page the slot
        // points at. This gives the expected decode to compare against.
        decode_chr_tiles(1, rig.ppu().page[k] + 0x40, expect);
        EXPECT_EQ(0, memcmp(expect, rig.ppu().decoded_page[k] + 0x40, 16)) << k;
        // Slot k must point at ROM page 16 + k, which is bank 2 x 8 pages + k, so the decoded
        // check above is made against the switched bank and not the power-up one.
        EXPECT_EQ(rig.ppu().page[k], rig.rom().chr + (16 + k) * 0x400);
    }
}

}  // namespace
