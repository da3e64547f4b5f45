// The register-file boards: (image, writes) -> PRG, CHR and name-table mapping, the
// CRC-keyed variants of 32 and 80, 82's exchanged CHR halves, and a frame drawn from
// 68's name tables in CHR ROM, which $2007 writes never change; the registers through
// a state.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "mappers/register_file.h"
#include "support/board_kit.h"
#include "support/board_table.h"

namespace {

using kit::cat;
using kit::kHorz;
using kit::kOne0;
using kit::kOne1;
using kit::kRamPages;
using kit::kVert;
using kit::R;

// With this CRC the board runs as a variant: the reset layout is one-screen 0 even from a vertical
// header. $B006 and $B007 still load their whole value as CHR pages, and with bit 6 set they also
// change the name tables: 0x41 at $B006 gives N0 N0 N0 N1, and 0x40 at $B007 overrides a
// horizontal $9000 write with one-screen 0.
constexpr uint32_t kCrc32OneScreen = 0xc0fed437;
// With this CRC a 32-page image resets with its last two 8K pages in both halves (P30 P31 P30
// P31), where the other images keep P0 P1 at $8000.
constexpr uint32_t kCrc32LastPages = 0xfd3fc292;
// With this CRC the board's chr_nametables flag is set, so bit 7 of $7EF0 and $7EF1 picks name
// table 0 or 1 for slots 0-1 and 2-3: 0x85 at $7EF0 gives N1 N1 over a vertical header's N0 N1. A
// later $7EF6 write still sets plain vertical or horizontal.
constexpr uint32_t kCrc80Nametables = 0x9832d15a;

// Each row holds a name, the mapper, the PRG size in 16K units and the CHR size in 8K units, then
// the writes. Next come the expected 8K PRG pages at $8000/$A000/$C000/$E000, the eight 1K CHR
// pages and the four name tables, and optionally a header byte and a CRC. With 8 and 16 that gives
// n = 16 PRG pages and c = 128 CHR pages.
std::vector<kit::board_case> cases() {
    // For 32, bit 1 of $9000-$9FFF moves the $8000 register to the $C000 window, and bit 0 picks
    // horizontal (1) or vertical (0). $B000-$BFFF select the CHR register by address bits 0-2, so
    // $B00A loads register 2. For 68, $C000/$D000 plus 128 give name-table pages: 0xFF + 128 = 383
    // lands on page 127 of 256, 1 + 128 on page 1 of 128, and 0x18 + 128 falls past a 24-page CHR,
    // so that slot keeps RAM. For 82, $7EFA 0x0B gives P2, because 11 >> 2 = 2.
    return {
        // ---- 32 (n = 16, c = 128)
        {"m32_reset", 32, 8, 16, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"m32_8000", 32, 8, 16, {{0x8000, 5}}, "P5 P1 P14 P15", R(0), kHorz},
        {"m32_8fff", 32, 8, 16, {{0x8FFF, 6}}, "P6 P1 P14 P15", R(0), kHorz},
        {"m32_mode_sends_8000_to_c000", 32, 8, 16, {{0x9000, 2}, {0x8000, 5}}, "P0 P1 P5 P15", R(0), kVert},
        {"m32_mode_bit1_clear", 32, 8, 16, {{0x9000, 2}, {0x9FFF, 1}, {0x8000, 5}}, "P5 P1 P14 P15", R(0), kHorz,
         0x01},
        {"m32_a000", 32, 8, 16, {{0xA000, 7}, {0xAFFF, 8}}, "P0 P8 P14 P15", R(0), kHorz},
        {"m32_chr", 32, 8, 16,
         {{0xB000, 10}, {0xB001, 11}, {0xB002, 12}, {0xB003, 13}, {0xB004, 14}, {0xB005, 15}, {0xB006, 16},
          {0xB007, 17}},
         "P0 P1 P14 P15", R(10), kHorz},
        {"m32_b00a_acts_as_b002", 32, 8, 16, {{0xB00A, 9}}, "P0 P1 P14 P15", "R0 R1 R9 R3 R4 R5 R6 R7", kHorz},
        {"m32_bfff_acts_as_b007", 32, 8, 16, {{0xBFFF, 100}}, "P0 P1 P14 P15", cat(R(0, 7), R({100})), kHorz},
        {"m32_other_addresses", 32, 8, 16, {{0xC000, 5}, {0xFFFF, 5}, {0x7FFF, 5}}, "P0 P1 P14 P15", R(0), kHorz},
        {"m32_b006_bit6_plain_game", 32, 8, 16, {{0xB006, 0x40}}, "P0 P1 P14 P15", cat(R(0, 6), R({64, 7})), kHorz},
        {"m32_crc_last_pages", 32, 16, 16, {}, "P30 P31 P30 P31", R(0), kHorz, 0, kCrc32LastPages},
        {"m32_crc_one_screen", 32, 8, 16, {}, "P0 P1 P14 P15", R(0), kOne0, 0x01, kCrc32OneScreen},
        {"m32_variant_b007", 32, 8, 16, {{0x9000, 1}, {0xB007, 0x40}}, "P0 P1 P14 P15", cat(R(0, 7), R({64})), kOne0,
         0, kCrc32OneScreen},
        {"m32_variant_b006", 32, 8, 16, {{0xB006, 0x41}}, "P0 P1 P14 P15", cat(R(0, 6), R({65, 7})), "N0 N0 N0 N1",
         0, kCrc32OneScreen},
        {"m32_variant_bit6_clear", 32, 8, 16, {{0x9000, 1}, {0xB007, 0x01}, {0xB006, 0x02}}, "P0 P1 P14 P15",
         cat(R(0, 6), R({2, 1})), kHorz, 0, kCrc32OneScreen},
        // ---- 68 (n = 16, c = 256): no CHR and the header's layout at reset
        {"m68_reset", 68, 8, 32, {}, "P0 P1 P14 P15", kRamPages, kVert, 0x01},
        {"m68_chr_2k", 68, 8, 32, {{0x8000, 1}, {0x9FFF, 2}, {0xA000, 3}, {0xBFFF, 0x7F}}, "P0 P1 P14 P15",
         "R2 R3 R4 R5 R6 R7 R254 R255", kHorz},
        {"m68_prg_f000", 68, 8, 32, {{0xF000, 3}, {0xFFFF, 5}}, "P10 P11 P14 P15", kRamPages, kHorz},
        {"m68_nt_vertical_from_chr", 68, 8, 32, {{0xC000, 0}, {0xD000, 1}, {0xE000, 0x10}}, "P0 P1 P14 P15",
         kRamPages, "R128 R129 R128 R129"},
        {"m68_nt_horizontal_from_chr", 68, 8, 32, {{0xC000, 2}, {0xDFFF, 3}, {0xE000, 0x11}}, "P0 P1 P14 P15",
         kRamPages, "R130 R130 R131 R131"},
        {"m68_nt_one0_from_chr", 68, 8, 32, {{0xC000, 4}, {0xD000, 5}, {0xE000, 0x12}}, "P0 P1 P14 P15", kRamPages,
         "R132 R132 R132 R132"},
        {"m68_nt_one1_from_chr", 68, 8, 32, {{0xC000, 4}, {0xD000, 5}, {0xEFFF, 0x13}}, "P0 P1 P14 P15", kRamPages,
         "R133 R133 R133 R133"},
        {"m68_nt_sum_before_mask", 68, 8, 32, {{0xC000, 0xFF}, {0xE000, 0x12}}, "P0 P1 P14 P15", kRamPages,
         "R127 R127 R127 R127"},
        {"m68_nt_bank_follows_register", 68, 8, 32, {{0xE000, 0x12}, {0xC000, 6}}, "P0 P1 P14 P15", kRamPages,
         "R134 R134 R134 R134"},
        {"m68_nt_128k_wraps", 68, 8, 16, {{0xD000, 1}, {0xE000, 0x10}}, "P0 P1 P14 P15", kRamPages, "R0 R1 R0 R1"},
        {"m68_nt_page_past_chr_skipped", 68, 8, 3, {{0xC000, 0x18}, {0xD000, 1}, {0xE000, 0x10}}, "P0 P1 P14 P15",
         kRamPages, "N0 R1 N0 R1"},
        {"m68_back_to_ram_one0", 68, 8, 32, {{0xE000, 0x10}, {0xE000, 0x02}}, "P0 P1 P14 P15", kRamPages, kOne0},
        {"m68_ram_one1", 68, 8, 32, {{0xE000, 0x03}}, "P0 P1 P14 P15", kRamPages, kOne1},
        {"m68_ram_horizontal", 68, 8, 32, {{0xE000, 0x01}}, "P0 P1 P14 P15", kRamPages, kHorz, 0x01},
        {"m68_nt_register_syncs_layout", 68, 8, 32, {{0xC000, 5}}, "P0 P1 P14 P15", kRamPages, kVert},
        {"m68_7fff_ignored", 68, 8, 32, {{0x7FFF, 0x10}}, "P0 P1 P14 P15", kRamPages, kHorz},
        // ---- 80 (n = 16, c = 128): $7EF0-$7EFF
        {"m80_reset", 80, 8, 16, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"m80_7ef0", 80, 8, 16, {{0x7EF0, 0x85}}, "P0 P1 P14 P15", "R5 R6 R2 R3 R4 R5 R6 R7", kVert, 0x01},
        {"m80_7ef0_top_wraps", 80, 8, 16, {{0x7EF0, 0x7F}}, "P0 P1 P14 P15", "R127 R0 R2 R3 R4 R5 R6 R7", kHorz},
        {"m80_7ef1", 80, 8, 16, {{0x7EF1, 0x83}}, "P0 P1 P14 P15", "R0 R1 R3 R4 R4 R5 R6 R7", kHorz},
        {"m80_singles", 80, 8, 16, {{0x7EF2, 20}, {0x7EF3, 21}, {0x7EF4, 22}, {0x7EF5, 0x7F}}, "P0 P1 P14 P15",
         cat(R(0, 4), R({20, 21, 22, 127})), kHorz},
        {"m80_7ef6_vertical", 80, 8, 16, {{0x7EF6, 0x01}}, "P0 P1 P14 P15", R(0), kVert},
        {"m80_7ef6_horizontal", 80, 8, 16, {{0x7EF6, 0xFE}}, "P0 P1 P14 P15", R(0), kHorz, 0x01},
        {"m80_prg_even", 80, 8, 16, {{0x7EFA, 3}, {0x7EFC, 4}, {0x7EFE, 5}}, "P3 P4 P5 P15", R(0), kHorz},
        {"m80_prg_odd", 80, 8, 16, {{0x7EFB, 6}, {0x7EFD, 7}, {0x7EFF, 8}}, "P6 P7 P8 P15", R(0), kHorz},
        {"m80_other_addresses", 80, 8, 16,
         {{0x7EF7, 1}, {0x7EF8, 1}, {0x7EF9, 1}, {0x7EEF, 1}, {0x7F00, 1}, {0x6EF0, 1}, {0xFEF0, 1}, {0x5EF0, 1}},
         "P0 P1 P14 P15", R(0), kHorz},
        {"m80_variant_7ef0", 80, 8, 16, {{0x7EF0, 0x85}}, "P0 P1 P14 P15", "R5 R6 R2 R3 R4 R5 R6 R7", "N1 N1 N0 N1",
         0x01, kCrc80Nametables},
        {"m80_variant_7ef1", 80, 8, 16, {{0x7EF1, 0x03}}, "P0 P1 P14 P15", "R0 R1 R3 R4 R4 R5 R6 R7", "N0 N0 N0 N0",
         0, kCrc80Nametables},
        {"m80_variant_7ef6_after", 80, 8, 16, {{0x7EF0, 0x80}, {0x7EF6, 0x01}}, "P0 P1 P14 P15",
         "R0 R1 R2 R3 R4 R5 R6 R7", kVert, 0, kCrc80Nametables},
        // ---- 82 (n = 16, c = 128): $7EF0-$7EFC; vertical at reset
        {"m82_reset", 82, 8, 16, {}, "P0 P1 P14 P15", R(0), kVert},
        {"m82_7ef2", 82, 8, 16, {{0x7EF2, 9}}, "P0 P1 P14 P15", "R0 R1 R2 R3 R9 R5 R6 R7", kVert},
        {"m82_swapped_7ef2", 82, 8, 16, {{0x7EF6, 2}, {0x7EF2, 9}}, "P0 P1 P14 P15", "R9 R1 R2 R3 R4 R5 R6 R7",
         kHorz},
        {"m82_pairs", 82, 8, 16, {{0x7EF0, 0x0B}, {0x7EF1, 0x21}}, "P0 P1 P14 P15", "R10 R11 R32 R33 R4 R5 R6 R7",
         kVert},
        {"m82_swapped_pairs", 82, 8, 16, {{0x7EF6, 3}, {0x7EF0, 0x0B}, {0x7EF1, 0x21}}, "P0 P1 P14 P15",
         "R0 R1 R2 R3 R10 R11 R32 R33", kVert},
        {"m82_singles", 82, 8, 16, {{0x7EF3, 40}, {0x7EF4, 41}, {0x7EF5, 42}}, "P0 P1 P14 P15",
         "R0 R1 R2 R3 R4 R40 R41 R42", kVert},
        {"m82_swapped_singles", 82, 8, 16, {{0x7EF6, 3}, {0x7EF3, 40}, {0x7EF4, 41}, {0x7EF5, 42}}, "P0 P1 P14 P15",
         "R0 R40 R41 R42 R4 R5 R6 R7", kVert},
        {"m82_swap_moves_nothing", 82, 8, 16, {{0x7EF2, 9}, {0x7EF6, 3}}, "P0 P1 P14 P15", "R0 R1 R2 R3 R9 R5 R6 R7",
         kVert},
        {"m82_swap_off_again", 82, 8, 16, {{0x7EF6, 2}, {0x7EF6, 1}, {0x7EF2, 9}}, "P0 P1 P14 P15",
         "R0 R1 R2 R3 R9 R5 R6 R7", kVert},
        {"m82_prg", 82, 8, 16, {{0x7EFA, 0x0B}, {0x7EFB, 0x10}, {0x7EFC, 0x17}}, "P2 P4 P5 P15", R(0), kVert},
        {"m82_other_addresses", 82, 8, 16,
         {{0x7EFD, 0xFF}, {0x7EFE, 0xFF}, {0x7EFF, 0xFF}, {0x7EF7, 1}, {0x7EEF, 1}, {0x7F00, 1}, {0xFEF2, 1}},
         "P0 P1 P14 P15", R(0), kVert},
    };
}

// Runs the rows of cases() through the shared board-table harness.
KIT_BOARD_TABLE(RegisterFileBoard, cases());

// A fresh machine that loads a state decodes its next write with the saved registers.
std::vector<kit::state_case> state_cases() {
    // Each entry pairs the writes made before the state is saved with a row that a fresh machine
    // must meet after loading that state. The 32 row uses 16 16K banks, so its last page is P31.
    // In the 68 row, horizontal from CHR puts register 0 (5 + 128 = 133) in slots 0-1 and register
    // 1 (6 + 128 = 134) in slots 2-3.
    return {
        // 32: PRG mode 2 sends the $8000 register to the $C000 window.
        {{{0x9000, 0x02}}, {"m32_prg_mode", 32, 16, 16, {{0x8000, 5}}, "P0 P1 P5 P31", R(0), kVert}},
        // 68: name tables from CHR ROM, horizontal, register 0 = 5; register 1 follows.
        {{{0xE000, 0x11}, {0xC000, 5}},
         {"m68_nametables_from_chr", 68, 8, 32, {{0xD000, 6}}, "P0 P1 P14 P15", kRamPages, "R133 R133 R134 R134"}},
        // 82: the CHR halves exchanged for the registers written after.
        {{{0x7EF6, 0x02}}, {"m82_chr_swap", 82, 8, 16, {{0x7EF2, 9}}, "P0 P1 P14 P15", "R9 R1 R2 R3 R4 R5 R6 R7", kHorz}},
    };
}

KIT_STATE_TABLE(RegisterFileState, state_cases());

// No register of these boards reaches $E000: it keeps the reset's last page.
TEST(RegisterFileBoards, NoRegisterReachesE000) {
    // Each board gets 8 16K PRG and 16 8K CHR units, so its last 8K page is P15.
    for (int mapper : {32, 68, 80, 82}) {
        kit::board_rig rig(kit::board_image(mapper, 8, 16));
        // Steps of 5 from $6000 reach addresses such as $7EF0, $7EF5 and $7EFA, and a*7 truncated
        // to a byte varies the value between writes: $7EF5 * 7 = 0x378B3 writes 0xB3.
        for (uint32_t a = 0x6000; a <= 0xFFFF; a += 5) rig.write(static_cast<uint16_t>(a), static_cast<uint8_t>(a * 7));
        // Token 3 is the $E000 window.
        EXPECT_EQ(kit::token(rig.prg(), 3), "P15") << mapper;
    }
}

TEST(RegisterFileBoards, VariantFlagsFollowTheCrcOnEveryReset) {
    // The matching CRC makes the reset set chr_nametables.
    kit::board_rig rig(kit::board_image(80, 8, 16, 0, kCrc80Nametables));
    auto& board = kit::board_as<cart_mapper_080>(rig);
    EXPECT_EQ(board.chr_nametables, 1);
    // Clearing the flag by hand, then resetting, shows that the reset reads the CRC again rather
    // than keeping the field's current value.
    board.chr_nametables = 0;
    rig.reset();
    EXPECT_EQ(board.chr_nametables, 1);
}

// ---- 68's name tables in CHR ROM, drawn by both renderers.

// CHR: tile 1 of page 0 in colour 1, tile 2 in colour 2; CHR page 128 as a name table
// of tile 1 on rows 0-14 and tile 2 on rows 15-29, attributes 0.
kit::bytes mapper68_chr() {
    // 32 8K units = 256 KiB, matching the header built in the test below; every byte not set here
    // stays 0, so all other tiles are blank.
    kit::bytes chr(256 * 1024, 0);
    for (int r = 0; r < 8; ++r) {
        // Tiles are 16 bytes with the low plane first: tile 1 at byte 16 has only low-plane bits,
        // which gives colour 1.
        chr[16 + r] = 0xFF;      // tile 1, low plane
        // Tile 2 at byte 32 has only its high plane (bytes 40-47) set, which gives colour 2.
        chr[32 + 8 + r] = 0xFF;  // tile 2, high plane
    }
    // 1K CHR page 128 starts at byte 128 * 1024; $C000 = 0 with $E000 = 0x10 maps it as name table
    // 0.
    uint8_t* nt = chr.data() + 128 * 1024;
    // 960 entries = 32 tiles by 30 rows, and the first 480 are rows 0-14; bytes 960-1023, the
    // attribute table, stay 0, so palette 0 applies everywhere.
    for (int i = 0; i < 960; ++i) nt[i] = i < 480 ? 1 : 2;
    return chr;
}

TEST(RegisterFileBoards, Mapper68FrameFromChrRomNametables) {
    kit::ines s;
    s.mapper = 68;
    s.prg_16k = 2;
    // 32 8K banks give 256 1K pages, so pages 128 and 129 exist.
    s.chr_8k = 32;
    const kit::bytes chr = mapper68_chr();
    const kit::bytes image = kit::build_ines(s, nullptr, &chr);
    // Both renderers, chosen by exact_render, must draw the same frame.
    for (int exact = 0; exact < 2; ++exact) {
        SCOPED_TRACE(exact ? "exact" : "batched");
        // A fresh machine on each pass keeps the first pass's writes and frame from carrying over.
        kit::machine_rig rig(image);
        NES& nes = rig.nes();
        nes.exact_render = static_cast<uint8_t>(exact);
        // $8000 = 0 and $9000 = 1 map 1K pages 0-3, which hold tiles 1 and 2, at pattern table
        // $0000. $C000 = 0 and $D000 = 1 with $E000 = 0x10 take vertical name tables from CHR
        // pages 128 and 129.
        kit::apply(rig, {{0x8000, 0}, {0x9000, 1}, {0xC000, 0}, {0xD000, 1}, {0xE000, 0x10}});
        ASSERT_EQ(rig.nt(), "R128 R129 R128 R129");
        // $2000 = 0 selects name table $2000, pattern table $0000 and an increment of 1. $2006
        // $3F00 followed by the $2007 writes stores backdrop 0x0F, colour 1 = 0x16 and colour 2 =
        // 0x2A in palette 0.
        kit::apply(rig, {{0x2000, 0x00}, {0x2006, 0x3F}, {0x2006, 0x00}, {0x2007, 0x0F}, {0x2007, 0x16},
                         {0x2007, 0x2A}});
        // $2007 into the name tables: CHR ROM keeps its bytes.
        kit::apply(rig, {{0x2006, 0x20}, {0x2006, 0x00}, {0x2007, 0x55}, {0x2007, 0x55}, {0x2006, 0x27},
                         {0x2006, 0xFF}, {0x2007, 0x55}, {0x2006, 0x2B}, {0x2006, 0xC0}, {0x2007, 0x55}});
        // The writes hit $2000-$2001, $27FF in slot 1 and attribute byte $2BC0 in slot 2, and all
        // of CHR must still equal the bytes built above; a written 0x55 attribute would otherwise
        // switch palettes.
        EXPECT_EQ(kit::bytes(nes.rom->chr, nes.rom->chr + chr.size()), chr);
        // $2006 $0000 points rendering at the top of name table 0, and $2001 = 0x0A shows the
        // background, its leftmost 8 pixels included, and no sprites.
        kit::apply(rig, {{0x2006, 0x00}, {0x2006, 0x00}, {0x2001, 0x0A}});
        nes.emulate_frame(1);
        const uint8_t* frame = rig.screen().pixels();
        int wrong = 0;
        for (int line = 0; line < 240; ++line)
            for (int x = 0; x < 256; ++x)
                if (frame[line * 272 + 8 + x] != (line < 120 ? 0x16 : 0x2A)) ++wrong;
        EXPECT_EQ(wrong, 0);
        // One pixel from each half, so a failure shows which half went wrong.
        EXPECT_EQ(frame[10 * 272 + 100], 0x16);
        EXPECT_EQ(frame[200 * 272 + 100], 0x2A);
    }
}

}  // namespace
