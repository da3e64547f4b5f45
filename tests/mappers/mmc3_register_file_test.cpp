// Mappers 100, 112, 118, 119, 187 and 248: the MMC3 register file with moved registers
// and other commands -> pages, 118's one-screen rule, 119's ROM/RAM mix, 187's override
// and special mode, the counters' fire rules and 248's fixed period, resets, and 119's
// pattern RAM in a state.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cart_mapper.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/save_state.h"
#include "mappers/mmc3_register_file.h"
#include "support/board_kit.h"
#include "support/board_table.h"
#include "support/temp_dir.h"

namespace {

using kit::join;
using kit::kHorz;
using kit::kOne0;
using kit::kOne1;
using kit::kRamPages;
using kit::kVert;
using kit::R;
using kit::mmc3::bank;
using kit::mmc3::cmd;
using kit::mmc3::load_and_enable;

// Mapper 112: command at $8000, data at $A000.
kit::write_list cmd112(uint8_t command, uint8_t data) { return {{0x8000, command}, {0xA000, data}}; }

// The four name tables each map a separate page; every row that expects this layout passes 0x08 as
// its extra byte.
const std::string kFourScreen = "N0 N1 N2 N3";

// n = 32 PRG pages and 256 CHR pages unless the row says otherwise.
std::vector<kit::board_case> cases() {
    // Each row gives a label, the mapper, the PRG size in 16 KB units and the CHR size in 8 KB
    // units, then the writes applied in order. Next come the PRG pages expected at $8000, $A000,
    // $C000 and $E000, the eight 1 KB CHR pages, and the name-table layout. Some rows end with one
    // more byte. For sizes, 16 gives 32 PRG pages, 32 gives 256 CHR pages, 3 gives 24 and 0 gives
    // CHR RAM. A 2 KB CHR register drops bit 0, so cmd(0x00, 0x21) shows pages 0x20 and 0x21.
    return {
        // ---- 100: bits 6-7 of the command choose among all windows
        {"m100_reset", 100, 16, 32, {}, "P0 P1 P30 P31", R(0), kHorz},
        {"m100_prg_8000_a000", 100, 16, 32, join({cmd(0x06, 3), cmd(0x07, 4)}), "P3 P4 P30 P31", R(0), kHorz},
        {"m100_prg_c000", 100, 16, 32, cmd(0x46, 5), "P0 P1 P5 P31", R(0), kHorz},
        {"m100_prg_e000", 100, 16, 32, cmd(0x47, 6), "P0 P1 P30 P6", R(0), kHorz},
        {"m100_command_bits_3_5_ignored", 100, 16, 32, cmd(0x7E, 5), "P0 P1 P5 P31", R(0), kHorz},
        {"m100_40_to_45_nothing", 100, 16, 32,
         join({cmd(0x40, 9), cmd(0x41, 9), cmd(0x42, 9), cmd(0x43, 9), cmd(0x44, 9), cmd(0x45, 9)}), "P0 P1 P30 P31",
         R(0), kHorz},
        {"m100_86_87_c6_nothing", 100, 16, 32, join({cmd(0x86, 9), cmd(0x87, 9), cmd(0xC6, 9), cmd(0xC0, 9)}),
         "P0 P1 P30 P31", R(0), kHorz},
        {"m100_select_alone_maps_nothing", 100, 16, 32, join({cmd(0x06, 3), {{0x8000, 0xC0}}}), "P3 P1 P30 P31", R(0),
         kHorz},
        {"m100_chr_normal", 100, 16, 32,
         join({cmd(0x00, 0x21), cmd(0x01, 0x31), cmd(0x02, 0x40), cmd(0x03, 0x41), cmd(0x04, 0x50), cmd(0x05, 0xFF)}),
         "P0 P1 P30 P31", R({0x20, 0x21, 0x30, 0x31, 0x40, 0x41, 0x50, 0xFF}), kHorz},
        {"m100_chr_high_commands", 100, 16, 32,
         join({cmd(0x80, 0x21), cmd(0x81, 0x31), cmd(0x82, 0x40), cmd(0x83, 0x41), cmd(0x84, 0x50), cmd(0x85, 0xFF)}),
         "P0 P1 P30 P31", R({0x40, 0x41, 0x50, 0xFF, 0x20, 0x21, 0x30, 0x31}), kHorz},
        {"m100_chr_mixed", 100, 16, 32, join({cmd(0x02, 0x40), cmd(0x85, 0x77)}), "P0 P1 P30 P31",
         R({0, 1, 2, 0x77, 0x40, 5, 6, 7}), kHorz},
        {"m100_chr_ram", 100, 16, 0, join({cmd(0x02, 0x40), cmd(0x06, 3)}), "P3 P1 P30 P31", kRamPages, kHorz},
        {"m100_register_mirrors", 100, 16, 32, {{0x9FFE, 0x46}, {0x9FFF, 7}, {0xBFFE, 0}}, "P0 P1 P7 P31", R(0), kVert},
        {"m100_four_screen", 100, 16, 32, {{0xA000, 0}}, "P0 P1 P30 P31", R(0), kFourScreen, 0x08},

        // ---- 112: command at $8000, data at $A000, mirroring at $8001 and $E000
        {"m112_reset", 112, 16, 32, {}, "P0 P1 P30 P31", R(0), kHorz},
        {"m112_prg", 112, 16, 32, join({cmd112(0, 5), cmd112(1, 6)}), "P5 P6 P30 P31", R(0), kHorz},
        {"m112_prg_swapped", 112, 16, 32, join({cmd112(0, 5), {{0x8000, 0x40}}}), "P30 P1 P5 P31", R(0), kHorz},
        {"m112_chr", 112, 16, 32,
         join({cmd112(2, 0x21), cmd112(3, 0x31), cmd112(4, 0x40), cmd112(5, 0x41), cmd112(6, 0x50), cmd112(7, 0xFF)}),
         "P0 P1 P30 P31", R({0x20, 0x21, 0x30, 0x31, 0x40, 0x41, 0x50, 0xFF}), kHorz},
        {"m112_chr_inverted", 112, 16, 32, join({cmd112(4, 0x40), {{0x8000, 0x80}}}), "P0 P1 P30 P31",
         R({0x40, 5, 6, 7, 0, 1, 2, 3}), kHorz},
        {"m112_8001_does_not_load", 112, 16, 32, {{0x8000, 0}, {0x8001, 5}}, "P0 P1 P30 P31", R(0), kVert},
        {"m112_8001_set_vertical", 112, 16, 32, {{0x8001, 1}}, "P0 P1 P30 P31", R(0), kVert},
        {"m112_8001_clear_horizontal", 112, 16, 32, {{0x9FFF, 0}}, "P0 P1 P30 P31", R(0), kHorz, 0x01},
        {"m112_8001_four_screen", 112, 16, 32, {{0x8001, 1}}, "P0 P1 P30 P31", R(0), kFourScreen, 0x08},
        {"m112_e000_zero_vertical_four_screen", 112, 16, 32, {{0xE000, 0}}, "P0 P1 P30 P31", R(0), kVert, 0x08},
        {"m112_e000_other_horizontal", 112, 16, 32, {{0xE000, 0x02}}, "P0 P1 P30 P31", R(0), kHorz, 0x01},
        {"m112_chr_ram", 112, 16, 0, join({cmd112(4, 0x40), cmd112(0, 3)}), "P3 P1 P30 P31", kRamPages, kHorz},

        // ---- 118: a CHR value's bit 7 picks the one screen
        {"m118_reset", 118, 16, 32, {}, "P0 P1 P30 P31", R(0), kHorz},
        {"m118_bit_7_screen_0", 118, 16, 32, bank(2, 0x85), "P0 P1 P30 P31", R({0, 1, 2, 3, 0x85, 5, 6, 7}), kOne0},
        {"m118_bit_7_clear_screen_1", 118, 16, 32, bank(2, 0x05), "P0 P1 P30 P31", R({0, 1, 2, 3, 5, 5, 6, 7}), kOne1},
        {"m118_last_value_wins", 118, 16, 32, join({bank(0, 0x80), bank(5, 0x07)}), "P0 P1 P30 P31",
         R({0x80, 0x81, 2, 3, 4, 5, 6, 7}), kOne1},
        {"m118_prg_leaves_screens", 118, 16, 32, join({bank(6, 0x83), bank(7, 0x84)}), "P3 P4 P30 P31", R(0), kHorz},
        {"m118_bit_7_masked_in_small_chr", 118, 16, 8, bank(2, 0x85), "P0 P1 P30 P31", R({0, 1, 2, 3, 5, 5, 6, 7}),
         kOne0},
        {"m118_a000_a001_nothing", 118, 16, 32, {{0xA000, 0}, {0xA001, 0x80}}, "P0 P1 P30 P31", R(0), kHorz},
        {"m118_chr_ram_screen", 118, 16, 0, bank(0, 0x80), "P0 P1 P30 P31", kRamPages, kOne0},
        {"m118_inverted", 118, 16, 32, join({bank(2, 0x85), {{0x8000, 0x80}}}), "P0 P1 P30 P31",
         R({0x85, 5, 6, 7, 0, 1, 2, 3}), kOne0},

        // ---- 119 (64 CHR pages): CHR values with bit 6 map pattern RAM, page by page
        {"m119_reset", 119, 16, 8, {}, "P0 P1 P30 P31", R(0), kHorz},
        {"m119_bit_6_ram", 119, 16, 8, bank(2, 0x41), "P0 P1 P30 P31", "R0 R1 R2 R3 V1 R5 R6 R7", kHorz},
        {"m119_bit_7_rom", 119, 16, 8, bank(2, 0x81), "P0 P1 P30 P31", "R0 R1 R2 R3 R1 R5 R6 R7", kHorz},
        {"m119_pair_in_ram", 119, 16, 8, bank(0, 0x42), "P0 P1 P30 P31", "V2 V3 R2 R3 R4 R5 R6 R7", kHorz},
        {"m119_ram_bank_bits_0_2", 119, 16, 8, bank(1, 0x7E), "P0 P1 P30 P31", "R0 R1 V6 V7 R4 R5 R6 R7", kHorz},
        {"m119_mixed_inverted", 119, 16, 8, join({bank(2, 0x41), bank(5, 0x3F), {{0x8000, 0x80}}}), "P0 P1 P30 P31",
         "V1 R5 R6 R63 R0 R1 R2 R3", kHorz},
        {"m119_ram_back_to_rom", 119, 16, 8, join({bank(2, 0x41), bank(2, 0x09)}), "P0 P1 P30 P31",
         "R0 R1 R2 R3 R9 R5 R6 R7", kHorz},
        // 24 CHR pages: a page past the end stays, the others move.
        {"m119_page_past_end", 119, 16, 3, join({bank(2, 0x1F), bank(3, 0x17)}), "P0 P1 P30 P31",
         "R0 R1 R2 R3 R4 R23 R6 R7", kHorz},
        {"m119_no_4f_rule", 119, 16, 8, bank(6, 0x50), "P16 P1 P30 P31", R(0), kHorz},
        {"m119_chr_ram", 119, 16, 0, bank(2, 0x41), "P0 P1 P30 P31", kRamPages, kHorz},
        {"m119_vertical", 119, 16, 8, {{0xA000, 0}}, "P0 P1 P30 P31", R(0), kVert},

        // ---- 187: override at $5000, special mode, exact addresses
        {"m187_reset", 187, 16, 32, {}, "P0 P1 P30 P31", R(0), kHorz},
        {"m187_r6_r7", 187, 16, 32, join({bank(6, 5), bank(7, 6)}), "P5 P6 P30 P31", R(0), kHorz},
        {"m187_r6_swapped", 187, 16, 32, bank(6, 5, 0x40), "P30 P1 P5 P31", R(0), kHorz},
        {"m187_bit_6_waits_for_r6", 187, 16, 32, {{0x8000, 0x40}}, "P0 P1 P30 P31", R(0), kHorz},
        {"m187_chr", 187, 16, 32, join({bank(0, 0x21), bank(2, 0x40)}), "P0 P1 P30 P31",
         R({0x20, 0x21, 2, 3, 0x40, 5, 6, 7}), kHorz},
        {"m187_override_16k", 187, 16, 32, {{0x5000, 0x81}}, "P0 P2 P3 P31", R(0), kHorz},
        {"m187_override_32k", 187, 16, 32, {{0x5000, 0xA3}}, "P4 P5 P6 P7", R(0), kHorz},
        {"m187_32k_keeps_r6_in_latch", 187, 16, 32, join({{{0x5000, 0xA3}}, bank(6, 9)}), "P4 P5 P6 P7", R(0), kHorz},
        {"m187_override_off_maps_latches", 187, 16, 32, join({{{0x5000, 0xA3}}, bank(6, 9), {{0x5000, 0x00}}}),
         "P9 P1 P30 P31", R(0), kHorz},
        // Off: the latches in normal order whatever bit 6 says.
        {"m187_override_off_ignores_bit_6", 187, 16, 32, join({bank(6, 9, 0x40), {{0x5000, 0x00}}}), "P9 P1 P30 P31",
         R(0), kHorz},
        {"m187_16k_override_lets_r6", 187, 16, 32, join({{{0x5000, 0x81}}, bank(6, 9)}), "P9 P1 P30 P31", R(0), kHorz},
        {"m187_only_5000", 187, 16, 32, {{0x5001, 0xA3}, {0x5800, 0xA3}}, "P0 P1 P30 P31", R(0), kHorz},
        {"m187_special_2a", 187, 16, 32, {{0x8000, 0x2A}, {0x8003, 0x10}, {0x8001, 0}}, "P0 P15 P30 P31", R(0), kHorz},
        {"m187_special_28", 187, 16, 32, {{0x8000, 0x28}, {0x8003, 0x10}, {0x8001, 0}}, "P0 P1 P23 P31", R(0), kHorz},
        {"m187_8003_low_maps_c000", 187, 16, 32, {{0x5000, 0x81}, {0x8003, 0x0F}}, "P0 P2 P30 P31", R(0), kHorz},
        {"m187_8003_high_nothing", 187, 16, 32, {{0x5000, 0x81}, {0x8003, 0x10}}, "P0 P2 P3 P31", R(0), kHorz},
        {"m187_special_ignores_banks", 187, 16, 32, {{0x8000, 0x02}, {0x8003, 0x10}, {0x8001, 0x40}}, "P0 P1 P30 P31",
         R(0), kHorz},
        {"m187_8000_ends_special", 187, 16, 32, {{0x8003, 0x10}, {0x8000, 0x02}, {0x8001, 0x40}}, "P0 P1 P30 P31",
         R({0, 1, 2, 3, 0x40, 5, 6, 7}), kHorz},
        {"m187_mirrors_nothing", 187, 16, 32, {{0x8004, 6}, {0x8005, 5}, {0x9001, 5}, {0xA002, 0}, {0xB000, 0}},
         "P0 P1 P30 P31", R(0), kHorz},
        {"m187_vertical", 187, 16, 32, {{0xA000, 0}}, "P0 P1 P30 P31", R(0), kVert},
        {"m187_chr_ram", 187, 16, 0, bank(2, 0x40), "P0 P1 P30 P31", kRamPages, kHorz},

        // ---- 248: $6000-$7FFF picks 16 KB at $8000
        {"m248_reset", 248, 16, 32, {}, "P0 P1 P30 P31", R(0), kHorz},
        {"m248_16k", 248, 16, 32, {{0x6000, 3}}, "P6 P7 P30 P31", R(0), kHorz},
        {"m248_16k_anywhere", 248, 16, 32, {{0x7FFF, 2}}, "P4 P5 P30 P31", R(0), kHorz},
        {"m248_16k_ignores_bit_6", 248, 16, 32, {{0x8000, 0x40}, {0x6000, 3}}, "P6 P7 P30 P31", R(0), kHorz},
        {"m248_r6_after_16k", 248, 16, 32, join({{{0x6000, 3}}, bank(6, 9)}), "P9 P1 P30 P31", R(0), kHorz},
        {"m248_chr", 248, 16, 32, join({bank(1, 0x31), bank(2, 0x40)}), "P0 P1 P30 P31",
         R({0, 1, 0x30, 0x31, 0x40, 5, 6, 7}), kHorz},
        {"m248_chr_ram", 248, 16, 0, bank(2, 0x40), "P0 P1 P30 P31", kRamPages, kHorz},
        {"m248_a001_nothing", 248, 16, 32, {{0xA000, 0}, {0xA001, 1}}, "P0 P1 P30 P31", R(0), kVert},
    };
}
// In m248_16k, the value 3 written to $6000 shows 8 KB pages 6 and 7 (3 × 2 and 3 × 2 + 1). In
// m119_mixed_inverted, bit 7 of $8000 swaps the 4 KB halves, so the pattern-RAM page that bank 2
// put at $1000 shows at $0000.
KIT_BOARD_TABLE(Mmc3RegisterFileBanks, cases());

// Counter and reload 5: "old count was 0" fires on lines 5, 11, 17; 187's "new count is
// 0" on lines 4, 9, 14. 248 always starts from 190, a period of 191 counted lines.
std::vector<kit::irq_case> irq_cases() {
    // Fires are listed as {frame, line}. These are 6 lines apart, one more than the reload of 5.
    const std::vector<kit::frame_line> old_zero = {{0, 5}, {0, 11}, {0, 17}};
    // These are 5 lines apart, equal to the reload, because 187 fires when the count reaches 0
    // rather than when it was already 0.
    const std::vector<kit::frame_line> new_zero = {{0, 4}, {0, 9}, {0, 14}};
    // Each row gives a label, the mapper, the PRG and CHR sizes, the writes, the number of frames
    // run and the expected {frame, line} fires. Some rows add the number of lines that assert the
    // IRQ and a last byte. In the last row, 0x00 leaves the counter with nothing to count.
    return {
        {"m100_old_zero", 100, 8, 16, load_and_enable(5), 1, old_zero},
        {"m112_old_zero", 112, 8, 16, load_and_enable(5), 1, old_zero},
        {"m118_old_zero", 118, 8, 16, load_and_enable(5), 1, old_zero},
        {"m119_old_zero", 119, 8, 16, load_and_enable(5), 1, old_zero},
        {"m187_new_zero", 187, 8, 16, load_and_enable(5), 1, new_zero},
        {"m187_e003_on", 187, 8, 16, {{0xC000, 5}, {0xC001, 5}, {0xE003, 0}}, 1, new_zero},
        {"m187_e002_off", 187, 8, 16, {{0xC000, 5}, {0xC001, 5}, {0xE001, 0}, {0xE002, 0}}, 1, {}, 0},
        {"m187_mirrors_nothing", 187, 8, 16, {{0xC000, 2}, {0xC001, 2}, {0xC002, 9}, {0xC003, 9}, {0xE005, 0}}, 1, {},
         0},
        {"m187_reload_0_wraps", 187, 8, 16, load_and_enable(0), 3, {{1, 15}, {2, 31}}},
        {"m248_c001_190", 248, 8, 16, {{0xC001, 0x05}}, 3, {{0, 190}, {1, 141}, {2, 92}}},
        {"m248_c000_then_e001", 248, 8, 16, {{0xC000, 0x33}, {0xE001, 0}}, 1, {{0, 190}}, 1},
        {"m248_c000_disables", 248, 8, 16, {{0xC001, 5}, {0xC000, 7}}, 2, {}, 0},
        {"m248_not_shown", 248, 8, 16, {{0xC001, 5}}, 2, {}, 0, 0x00},
    };
}
// The three frames of m248_c001_190 follow from the 191-line period and 240 counted lines a frame:
// 190 + 191 − 240 = 141, then 141 + 191 − 240 = 92. The 5 written to $C001 has no effect on this
// period. For 187 a reload of 0 wraps, so fires come 256 lines apart: (1, 15) then (2, 31).
KIT_IRQ_TABLE(Mmc3RegisterFileIrq, irq_cases());

// The resets clear the command and mode bytes.
TEST(Mmc3RegisterFileResets, CommandAndModesCleared) {
    {
        // The board rig has no PPU traffic; the typed board below lets the test read the mapper's
        // fields directly.
        kit::board_rig rig(kit::board_image(187, 16, 32));
        auto& b = kit::board_as<cart_mapper_187>(rig);
        // Before the reset, the override, a latched R6 value and special mode are all set, so each
        // field checked below starts out nonzero.
        kit::apply(rig, join({{{0x5000, 0xA3}}, bank(6, 9), {{0x8003, 0x10}}}));
        rig.reset();
        EXPECT_EQ(b.special, 0u);
        EXPECT_EQ(b.prg_override, 0u);
        EXPECT_EQ(b.prg_latch[0], 0u);
        // The second latch resets to page 1, which matches the P1 at $A000 on the next line.
        EXPECT_EQ(b.prg_latch[1], 1u);
        EXPECT_EQ(b.regs[0], 0);
        EXPECT_EQ(rig.prg(), "P0 P1 P30 P31");
        // The command byte is now 0, so this data write loads R0, the 2 KB register at $0000.
        // Pages 0x20 and 0x21 appear there; in special mode the write would have loaded no bank.
        rig.write(0x8001, 0x20);
        EXPECT_EQ(rig.chr(), R({32, 33, 2, 3, 4, 5, 6, 7}));
    }
    {
        kit::board_rig rig(kit::board_image(100, 16, 32));
        auto& b = kit::board_as<cart_mapper_100>(rig);
        // This leaves command 0x85 selected, $E000 on page 3 and the IRQ loaded and enabled.
        kit::apply(rig, join({cmd(0x47, 3), {{0x8000, 0x85}}, load_and_enable(4)}));
        rig.reset();
        // A leftover command of 0x85 would send the $8001 write below to $0C00 instead of $0000.
        EXPECT_EQ(b.regs[0], 0);
        EXPECT_EQ(b.irq_enabled, 0);
        EXPECT_EQ(b.irq_counter, 0);
        EXPECT_EQ(b.irq_reload, 0);
        // The $E000 window falls back to the fixed last page, 31.
        EXPECT_EQ(rig.prg(), "P0 P1 P30 P31");
        rig.write(0x8001, 0x20);
        EXPECT_EQ(rig.chr(), R({32, 33, 2, 3, 4, 5, 6, 7}));
    }
}

// 119 lets the PPU write its pattern pages: a byte written through $2007 to a RAM page
// reads back, one written to a CHR ROM page is dropped.
TEST(Mmc3RegisterFileResets, Mapper119PatternRamTakesPpuWrites) {
    // A full machine is used here, so $2006 and $2007 go through the PPU and reach the board's
    // pattern pages.
    kit::machine_rig rig(kit::board_image(119, 16, 8));
    kit::apply(rig, bank(2, 0x41));  // pattern-RAM bank 1 at $1000
    // The PPU address takes its high byte first and its low byte second. Swapping the two writes
    // would aim the store elsewhere.
    const auto poke = [&](uint16_t at, uint8_t v) {
        rig.write(0x2006, static_cast<uint8_t>(at >> 8));
        rig.write(0x2006, static_cast<uint8_t>(at));
        rig.write(0x2007, v);
    };
    // Reads of pattern memory through $2007 are buffered. The first read after setting the address
    // loads the buffer, and the second returns the addressed byte.
    const auto peek = [&](uint16_t at) {
        rig.write(0x2006, static_cast<uint8_t>(at >> 8));
        rig.write(0x2006, static_cast<uint8_t>(at));
        rig.nes().read_memory(0x2007);  // the read buffer's old byte
        return rig.nes().read_memory(0x2007);
    };
    // $1003 lies in the 1 KB window at $1000, which now shows pattern-RAM bank 1.
    poke(0x1003, 0x5A);
    // $0003 lies in the window at $0000, which still shows CHR ROM page 0.
    poke(0x0003, 0x77);
    EXPECT_EQ(peek(0x1003), 0x5A);
    EXPECT_EQ(peek(0x0003), 0x00);  // CHR ROM page 0 keeps its bytes
    // The PPU reads and writes leave every window on the page it had.
    EXPECT_EQ(rig.chr(), "R0 R1 R2 R3 V1 R5 R6 R7");
}

// 119's pattern RAM beside its CHR ROM is part of a state: after a load the screen draws
// the tile as it was saved, not as it was written since.
TEST(Mmc3RegisterFileStates, Mapper119TileFromPatternRamComesBackWithTheState) {
    // The scratch folder holds the state file for both machines below.
    kit::temp_dir dir;
    const std::string path = dir.file("tile.ss0");
    // Every name-table entry is tile 0, so any pixel of the screen shows it.
    const auto drawn = [](kit::machine_rig& rig) {
        // A whole frame is run before each sample, so the pixel reflects the pattern bytes as they
        // are at that moment.
        rig.nes().emulate_frame(1);
        // The frame buffer is 272 bytes wide. This picks row 120, column 100 of that buffer,
        // inside the drawn picture.
        return rig.screen().pixels()[120 * 272 + 100];
    };
    {
        kit::machine_rig rig(kit::board_image(119, 16, 8));
        kit::apply(rig, bank(0, 0x40));  // pattern-RAM banks 0 and 1 at $0000: tile 0 of the background
        // Tile 0 is 16 bytes: eight low-plane rows, then eight high-plane rows. A pixel's colour
        // is its low bit plus twice its high bit, so (0xFF, 0x00) gives colour 1 and (0x00, 0xFF)
        // gives colour 2.
        const auto fill_tile_0 = [&](uint8_t low, uint8_t high) {
            rig.write(0x2006, 0x00);
            rig.write(0x2006, 0x00);
            for (int i = 0; i < 8; ++i) rig.write(0x2007, low);
            for (int i = 0; i < 8; ++i) rig.write(0x2007, high);
        };
        rig.write(0x2000, 0x00);  // $2007 steps by 1
        // The palette starts at $3F00. The address is later set back to $0000 by fill_tile_0,
        // which is needed because these writes leave it past the palette entries.
        rig.write(0x2006, 0x3F);
        rig.write(0x2006, 0x00);
        for (uint8_t c : {0x0F, 0x30, 0x16, 0x2A}) rig.write(0x2007, c);  // backdrop and colours 1-3
        fill_tile_0(0xFF, 0x00);  // every pixel colour 1
        rig.write(0x2001, 0x0A);  // background, left column too
        // Colour 1 maps to palette entry 0x30, which confirms that the pattern RAM feeds the
        // background.
        ASSERT_EQ(drawn(rig), 0x30);
        // The save returns 1 on success. The tile is saved with every pixel at colour 1.
        ASSERT_EQ(state_save_file(path.c_str(), &rig.nes()), 1);

        // Rewriting the same pattern RAM makes the tile colour 2, so the screen changes without
        // any change to the CHR windows.
        fill_tile_0(0x00, 0xFF);  // colour 2
        ASSERT_EQ(drawn(rig), 0x16);
        ASSERT_EQ(state_load_file(path.c_str(), &rig.nes()), 1);
        // The windows match what bank(0, 0x40) set up: pattern-RAM banks 0 and 1 at $0000 and
        // $0400.
        EXPECT_EQ(rig.chr(), "V0 V1 R2 R3 R4 R5 R6 R7");
        // Only the pattern RAM differs between the save and this point, so drawing 0x30 again
        // shows the state carried it.
        EXPECT_EQ(drawn(rig), 0x30);
    }
    // A fresh machine of the same game, whose pattern RAM is empty, draws it alike.
    kit::machine_rig fresh(kit::board_image(119, 16, 8));
    // This machine never wrote its pattern RAM, so a tile drawn in colour 1 can only come from the
    // state.
    ASSERT_EQ(state_load_file(path.c_str(), &fresh.nes()), 1);
    EXPECT_EQ(fresh.chr(), "V0 V1 R2 R3 R4 R5 R6 R7");
    // The fresh machine draws the saved colour-1 pixel, with the palette also coming from the
    // state.
    EXPECT_EQ(drawn(fresh), 0x30);
}

}  // namespace
