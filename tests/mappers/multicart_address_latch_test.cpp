// The address-latch multicarts: (image, address, value) -> PRG pages, CHR bank and
// layout; 233's three-screen layout; 255's RAM cells, kept through resets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/nes.h"
#include "mappers/multicart_address_latch.h"
#include "support/board_kit.h"
#include "support/board_table.h"

namespace {

using kit::kHorz;
using kit::kOne1;
using kit::kRamPages;
using kit::kVert;
using kit::R;

const std::string kThreeScreen = "N0 N0 N0 N1";

std::vector<kit::board_case> cases() {
    return {
        // ---- 225 (n = 128, c = 512): banks and layout from the address only
        {"m225_reset", 225, 64, 64, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m225_b0c5", 225, 64, 64, {{0xB0C5, 0x99}}, "P6 P7 P6 P7", R(40), kHorz, 0x01},
        {"m225_32k", 225, 64, 64, {{0x8280, 0x00}}, "P20 P21 P22 P23", R(0), kVert},
        {"m225_value_ignored", 225, 64, 64, {{0x8280, 0xFF}}, "P20 P21 P22 P23", R(0), kVert},
        {"m225_ffff", 225, 64, 64, {{0xFFFF, 0x00}}, "P126 P127 P126 P127", R(504), kHorz, 0x01},
        {"m225_bank_wraps", 225, 8, 16, {{0x8280, 0x00}}, "P4 P5 P6 P7", R(0), kVert},
        {"m225_chr_ram", 225, 64, 0, {{0xB0C5, 0x00}}, "P6 P7 P6 P7", kRamPages, kHorz, 0x01},
        {"m225_7fff_ignored", 225, 64, 64, {{0x7FFF, 0x00}}, "P0 P1 P2 P3", R(0), kHorz},
        // ---- 226 (n = 256): two value registers, A bit 0 picks one
        {"m226_reset", 226, 128, 0, {}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"m226_16k_half", 226, 128, 0, {{0x8000, 0x21}}, "P2 P3 P2 P3", kRamPages, kHorz, 0x01},
        {"m226_odd_register_bank_bit5", 226, 128, 0, {{0x8000, 0x21}, {0x8001, 0x01}}, "P130 P131 P130 P131",
         kRamPages, kHorz, 0x01},
        {"m226_odd_register_masked", 226, 64, 0, {{0x8000, 0x21}, {0x8001, 0x01}}, "P2 P3 P2 P3", kRamPages, kHorz,
         0x01},
        {"m226_32k_vertical", 226, 128, 0, {{0x8000, 0x46}}, "P12 P13 P14 P15", kRamPages, kVert},
        {"m226_bit7_is_bank_bit4", 226, 128, 0, {{0xFFFE, 0x80}}, "P64 P65 P66 P67", kRamPages, kHorz, 0x01},
        {"m226_odd_uses_bit0_only", 226, 128, 0, {{0x8003, 0xFE}}, "P0 P1 P2 P3", kRamPages, kHorz, 0x01},
        // ---- 227 (n = 128): 32 KB or 16 KB, upper half at its 128 KB block's ends
        {"m227_reset", 227, 64, 0, {}, "P0 P1 P0 P1", kRamPages, kHorz},
        {"m227_8208_last_16k", 227, 64, 0, {{0x8208, 0x00}}, "P4 P5 P14 P15", kRamPages, kVert},
        {"m227_8008_first_16k", 227, 64, 0, {{0x8008, 0x00}}, "P4 P5 P0 P1", kRamPages, kVert},
        {"m227_bit7_keeps_16k", 227, 64, 0, {{0x8088, 0x00}}, "P4 P5 P4 P5", kRamPages, kVert},
        {"m227_16k_odd_half", 227, 64, 0, {{0x808C, 0x00}}, "P6 P7 P6 P7", kRamPages, kVert},
        {"m227_32k", 227, 64, 0, {{0x8089, 0x00}}, "P4 P5 P6 P7", kRamPages, kVert},
        {"m227_32k_upper_replaced", 227, 64, 0, {{0x8009, 0x00}}, "P4 P5 P0 P1", kRamPages, kVert},
        {"m227_bit8_outer_block", 227, 64, 0, {{0x8300, 0x00}}, "P64 P65 P78 P79", kRamPages, kVert},
        {"m227_horizontal", 227, 64, 0, {{0x8082, 0x00}}, "P0 P1 P0 P1", kRamPages, kHorz, 0x01},
        // ---- 228 (n = 192, c = 512): chip from A bits 11-12, chip 2 reads as chip 0
        {"m228_reset", 228, 96, 64, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m228_8060", 228, 96, 64, {{0x8060, 0x00}}, "P2 P3 P2 P3", R(0), kVert},
        {"m228_8080", 228, 96, 64, {{0x8080, 0x00}}, "P4 P5 P6 P7", R(0), kVert},
        {"m228_chip2_is_chip0", 228, 96, 64, {{0x9000, 0x00}}, "P0 P1 P2 P3", R(0), kVert},
        {"m228_chip1", 228, 96, 64, {{0x8800, 0x00}}, "P64 P65 P66 P67", R(0), kVert},
        {"m228_chip3", 228, 96, 64, {{0x9880, 0x00}}, "P132 P133 P134 P135", R(0), kVert},
        {"m228_chr_low_bits_from_value", 228, 96, 64, {{0x8001, 0x03}}, "P0 P1 P2 P3", R(56), kVert},
        {"m228_chr_top", 228, 96, 64, {{0x800F, 0xFE}}, "P0 P1 P2 P3", R(496), kVert},
        {"m228_horizontal", 228, 96, 64, {{0xA000, 0x00}}, "P0 P1 P2 P3", R(0), kHorz, 0x01},
        // ---- 229 (n = 64, c = 512): the first game, or a 16 KB game with its CHR bank
        {"m229_reset", 229, 32, 64, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m229_8001_first_game", 229, 32, 64, {{0x8001, 0x00}}, "P0 P1 P2 P3", R(0), kVert},
        {"m229_8003", 229, 32, 64, {{0x8003, 0x00}}, "P6 P7 P6 P7", R(24), kVert},
        {"m229_8023", 229, 32, 64, {{0x8023, 0x00}}, "P6 P7 P6 P7", R(280), kHorz, 0x01},
        {"m229_chr_masked", 229, 32, 16, {{0x8023, 0x00}}, "P6 P7 P6 P7", R(24), kHorz, 0x01},
        {"m229_back_to_first", 229, 32, 64, {{0x8003, 0x00}, {0xC000, 0x00}}, "P0 P1 P2 P3", R(0), kVert},
        {"m229_9fff", 229, 32, 64, {{0x9FFF, 0x00}}, "P62 P63 P62 P63", R(504), kHorz, 0x01},
        // ---- 231 (n = 64): 32 KB bank, or its first 16 KB at both halves
        {"m231_reset", 231, 32, 1, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m231_8022", 231, 32, 1, {{0x8022, 0x00}}, "P4 P5 P6 P7", R(0), kVert},
        {"m231_8082", 231, 32, 1, {{0x8082, 0x00}}, "P4 P5 P4 P5", R(0), kHorz, 0x01},
        {"m231_top_32k", 231, 32, 1, {{0x803E, 0x00}}, "P60 P61 P62 P63", R(0), kVert},
        {"m231_top_16k", 231, 32, 1, {{0x801E, 0x00}}, "P60 P61 P60 P61", R(0), kVert},
        {"m231_chr_ram", 231, 32, 0, {{0x8022, 0x00}}, "P4 P5 P6 P7", kRamPages, kVert},
        // ---- 233 (n = 64): PRG and layout from the value
        {"m233_reset", 233, 32, 0, {}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"m233_three_screen", 233, 32, 0, {{0x8000, 0x25}}, "P10 P11 P10 P11", kRamPages, kThreeScreen},
        {"m233_one_screen_1", 233, 32, 0, {{0x8000, 0xC4}}, "P8 P9 P10 P11", kRamPages, kOne1},
        {"m233_vertical", 233, 32, 0, {{0x8000, 0x5E}}, "P60 P61 P62 P63", kRamPages, kVert},
        {"m233_horizontal", 233, 32, 0, {{0xFFFF, 0xBF}}, "P62 P63 P62 P63", kRamPages, kHorz, 0x01},
        {"m233_over_four_screen", 233, 32, 0, {{0x8000, 0x00}}, "P0 P1 P2 P3", kRamPages, kThreeScreen, 0x08},
        // ---- 236 (n = 128): bank bits from two ranges, mode from the second
        {"m236_reset", 236, 64, 0, {}, "P0 P1 P126 P127", kRamPages, kHorz},
        {"m236_mode_10", 236, 64, 0, {{0x8001, 0}, {0xC012, 0}}, "P36 P37 P46 P47", kRamPages, kVert},
        {"m236_then_mode_00", 236, 64, 0, {{0x8001, 0}, {0xC012, 0}, {0xC000, 0}}, "P48 P49 P62 P63", kRamPages,
         kVert},
        {"m236_mode_10_keeps_bit3_clear", 236, 64, 0, {{0x8003, 0}, {0xC010, 0}}, "P96 P97 P110 P111", kRamPages,
         kVert},
        {"m236_mode_00_sets_bit3", 236, 64, 0, {{0x8003, 0}, {0xC000, 0}}, "P112 P113 P126 P127", kRamPages, kVert},
        {"m236_mode_20_32k", 236, 64, 0, {{0xC025, 0}}, "P24 P25 P26 P27", kRamPages, kHorz, 0x01},
        {"m236_mode_30_16k_both", 236, 64, 0, {{0xC033, 0}}, "P22 P23 P22 P23", kRamPages, kHorz, 0x01},
        {"m236_bfff", 236, 64, 0, {{0xBFFF, 0}}, "P112 P113 P126 P127", kRamPages, kHorz, 0x01},
        // ---- 236 with CHR ROM (n = 32, c = 128): $8000-$BFFF picks the 8 KB CHR bank
        // ---- from A bits 0-3 in place of the outer PRG bits
        {"m236_chr_reset", 236, 16, 16, {}, "P0 P1 P30 P31", R(0), kHorz},
        {"m236_chr_bank", 236, 16, 16, {{0x800B, 0}}, "P16 P17 P30 P31", R(88), kVert},
        {"m236_chr_kept_by_c000", 236, 16, 16, {{0x802F, 0}, {0xC012, 0}}, "P4 P5 P14 P15", R(120), kVert},
        {"m236_chr_mode_20_32k", 236, 16, 16, {{0x8001, 0}, {0xC025, 0}}, "P24 P25 P26 P27", R(8), kHorz, 0x01},
        {"m236_chr_wraps", 236, 16, 4, {{0xBFFF, 0}}, "P16 P17 P30 P31", R(24), kHorz, 0x01},
        // ---- 255 (n = 256, c = 1024): banks from the address
        {"m255_reset", 255, 128, 128, {}, "P0 P1 P2 P3", R(0), kVert},
        {"m255_d0c0", 255, 128, 128, {{0xD0C0, 0x00}}, "P134 P135 P134 P135", R(512), kVert},
        {"m255_32k", 255, 128, 128, {{0x8080, 0x00}}, "P4 P5 P6 P7", R(0), kVert},
        {"m255_16k_low_half", 255, 128, 128, {{0x9080, 0x00}}, "P4 P5 P4 P5", R(0), kVert},
        {"m255_bit14", 255, 128, 128, {{0xC000, 0x00}}, "P128 P129 P130 P131", R(512), kVert},
        {"m255_horizontal_chr", 255, 128, 128, {{0xA03F, 0x00}}, "P0 P1 P2 P3", R(504), kHorz},
        {"m255_5fff_no_banking", 255, 128, 128, {{0x5FFF, 0xFF}, {0x6000, 0xFF}}, "P0 P1 P2 P3", R(0), kVert},
    };
}

KIT_BOARD_TABLE(MulticartAddressLatchBoard, cases());

// Four 4-bit cells at $5800-$5FFF (A AND 3); below $5800 reads are the open-bus high byte
// and writes do nothing; a reset keeps the cells.
TEST(MulticartAddressLatchBoards, Mapper255RamCellsSurviveReset) {
    kit::machine_rig rig(kit::board_image(255, 8, 8));
    NES& nes = rig.nes();
    auto& board = kit::board_as<cart_mapper_255>(rig);
    for (uint16_t a = 0x5800; a < 0x5804; ++a) EXPECT_EQ(nes.read_memory(a), 0) << std::hex << a;
    nes.write_memory(0x5800, 0x3F);
    EXPECT_EQ(board.ram_cells[0], 0x0F);
    EXPECT_EQ(nes.read_memory(0x5804), 0x0F);
    EXPECT_EQ(nes.read_memory(0x5FFC), 0x0F);
    nes.write_memory(0x5FFF, 0xA5);
    EXPECT_EQ(nes.read_memory(0x5803), 0x05);
    nes.write_memory(0x57FF, 0x0C);  // below the cells
    EXPECT_EQ(nes.read_memory(0x5000), 0x50);
    EXPECT_EQ(nes.read_memory(0x57FF), 0x57);
    EXPECT_EQ(board.ram_cells[3], 0x05);
    nes.write_memory(0xD0C0, 0);
    nes.reset();
    EXPECT_EQ(rig.prg(), "P0 P1 P2 P3");
    EXPECT_EQ(nes.read_memory(0x5800), 0x0F);
    EXPECT_EQ(nes.read_memory(0x5807), 0x05);
    EXPECT_EQ(nes.read_memory(0x5801), 0x00);
}

// The registers of 226 and 236 hold what the other range wrote: a write of one kind
// decodes together with the last write of the other.
TEST(MulticartAddressLatchBoards, RegistersCombineAcrossWrites) {
    {
        kit::board_rig r226(kit::board_image(226, 128, 0, 0x01));
        r226.write(0x8001, 0x01);  // bank bit 5 waits for the even register
        EXPECT_EQ(r226.prg(), "P128 P129 P130 P131");
        r226.write(0x8000, 0x02);
        EXPECT_EQ(r226.prg(), "P132 P133 P134 P135");
        r226.reset();
        EXPECT_EQ(r226.prg(), "P0 P1 P2 P3");
        r226.write(0x8000, 0x02);  // the reset cleared both registers
        EXPECT_EQ(r226.prg(), "P4 P5 P6 P7");
    }

    {
        kit::board_rig r236(kit::board_image(236, 64, 0));
        auto& b = kit::board_as<cart_mapper_236>(r236);
        r236.write(0xC035, 0);  // mode 0x30, bank 5 | 8
        EXPECT_EQ(b.mode, 0x30);
        EXPECT_EQ(b.bank, 0x0D);
        r236.write(0x8002, 0);  // bits 4-5 from here, the mode stays
        EXPECT_EQ(b.bank, 0x2D);
        EXPECT_EQ(r236.prg(), "P90 P91 P90 P91");
        r236.reset();
        EXPECT_EQ(b.bank, 0);
        EXPECT_EQ(b.mode, 0);
    }

    // With CHR ROM the CHR bank stays through $C000-$FFFF writes; a reset puts bank 0 back.
    kit::board_rig chr236(kit::board_image(236, 16, 16));
    chr236.write(0x8005, 0);
    chr236.write(0xC033, 0);
    EXPECT_EQ(chr236.chr(), R(40));
    EXPECT_EQ(chr236.prg(), "P22 P23 P22 P23");
    chr236.reset();
    EXPECT_EQ(chr236.chr(), R(0));
    chr236.write(0xC000, 0);  // the reset cleared the CHR bank too
    EXPECT_EQ(chr236.chr(), R(0));
}

TEST(MulticartAddressLatchBoards, ZippedImageOpensLikeThePlainOne) {
    kit::expect_mapping_plain_and_zipped(
        {"m233_zip", 233, 32, 0, {{0x8000, 0x25}}, "P10 P11 P10 P11", kRamPages, kThreeScreen});
    kit::expect_mapping_plain_and_zipped({"m228_zip", 228, 96, 64, {{0x9880, 0x03}}, "P132 P133 P134 P135", R(24), kVert});
}

}  // namespace
