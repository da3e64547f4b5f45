// Mappers 44, 45, 47, 49 and 52: the inner MMC3 bounded by outer registers -> pages,
// the outer registers' cycling, gating and locking, CRC variants, the counters' fire
// rules and what a reset clears.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cart_mapper.h"
#include "mappers/mmc3_multicart.h"
#include "support/board_kit.h"
#include "support/board_table.h"

namespace {

using kit::join;
using kit::kHorz;
using kit::kRamPages;
using kit::kVert;
using kit::R;
using kit::mmc3::bank;
using kit::mmc3::load_and_enable;

// Writes of $6000 in order (the outer registers of 45 load in turn).
kit::write_list at_6000(std::initializer_list<uint8_t> values) {
    kit::write_list out;
    for (uint8_t v : values) out.push_back({0x6000, v});
    return out;
}

// The three games of mapper 45 whose CHR base takes outer[0] bits 6-7 and outer[2] bits 4-5.
constexpr uint32_t kMapper45Crc = 0x58BCACF6;
constexpr uint32_t kMapper45CrcB = 0x9103CFD6;
// The game of mapper 47 with four 64 KB games.
constexpr uint32_t kMapper47Crc = 0x7EEF434C;

const std::string kChrSet = R({0, 1, 2, 3, 0x30, 5, 6, 7});

std::vector<kit::board_case> cases() {
    return {
        // ---- 44 (1 MB PRG, 1 MB CHR unless said): $A001 picks the block
        {"m44_reset", 44, 64, 128, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"m44_block_1", 44, 64, 128, {{0xA001, 1}}, "P16 P17 P30 P31", R(128), kHorz},
        {"m44_block_5", 44, 64, 128, {{0xA001, 5}}, "P80 P81 P94 P95", R(640), kHorz},
        {"m44_block_7_is_6", 44, 64, 128, {{0xA001, 7}}, "P96 P97 P126 P127", R(768), kHorz},
        {"m44_block_value_bits_0_2", 44, 64, 128, {{0xA001, 0xF9}}, "P16 P17 P30 P31", R(128), kHorz},
        {"m44_a001_mirror", 44, 64, 128, {{0xBFFF, 2}}, "P32 P33 P46 P47", R(256), kHorz},
        {"m44_r6_bound_to_block", 44, 64, 128, join({bank(6, 0x25), {{0xA001, 1}}}), "P21 P17 P30 P31", R(128), kHorz},
        {"m44_r6_in_block_6", 44, 64, 128, join({{{0xA001, 6}}, bank(6, 0x25)}), "P101 P97 P126 P127", R(768), kHorz},
        {"m44_swapped_mode", 44, 64, 128, join({{{0xA001, 1}}, {{0x8000, 0x40}}}), "P30 P17 P16 P31", R(128), kHorz},
        {"m44_chr_bound_to_block", 44, 64, 128, join({bank(2, 0xFF), bank(0, 0x85), {{0xA001, 1}}}), "P16 P17 P30 P31",
         R({132, 133, 130, 131, 255, 133, 134, 135}), kHorz},
        {"m44_chr_in_block_6", 44, 64, 128, join({{{0xA001, 6}}, bank(2, 0xFF)}), "P96 P97 P126 P127",
         R({768, 769, 770, 771, 1023, 773, 774, 775}), kHorz},
        {"m44_chr_inverted", 44, 64, 128, {{0x8000, 0x80}}, "P0 P1 P14 P15", R({4, 5, 6, 7, 0, 1, 2, 3}), kHorz},
        // 48 PRG pages: block 3 lies wholly past the end, so no window moves.
        {"m44_block_past_end", 44, 24, 16, {{0xA001, 3}}, "P0 P1 P14 P15", R(0), kHorz},
        {"m44_block_in_odd_rom", 44, 24, 16, {{0xA001, 2}}, "P32 P33 P46 P47", R(0), kHorz},
        {"m44_chr_ram", 44, 64, 0, join({bank(2, 0x33), {{0xA001, 1}}}), "P16 P17 P30 P31", kRamPages, kHorz},
        {"m44_vertical", 44, 64, 128, {{0xA000, 0}}, "P0 P1 P14 P15", R(0), kVert},
        {"m44_four_screen_ignores_a000", 44, 64, 128, {{0xA000, 0}}, "P0 P1 P14 P15", R(0), "N0 N1 N2 N3", 0x08},

        // ---- 45 (512 KB PRG, 256 KB CHR unless said): four outer registers at $6000
        {"m45_reset", 45, 32, 32, {}, "P0 P1 P62 P63", R(0), kHorz},
        // outer[2] bits 0-3 below 8 let no value bit through: every page is outer[0].
        {"m45_outer0_alone", 45, 32, 32, at_6000({0x20}), "P0 P1 P62 P63", R({32, 32, 32, 32, 32, 32, 32, 32}), kHorz},
        {"m45_chr_write_before_size", 45, 32, 32, bank(2, 0x30), "P0 P1 P62 P63", R({0, 0, 0, 0, 0, 0, 0, 0}), kHorz},
        {"m45_prg_base", 45, 32, 32, at_6000({0, 0x10, 0x0F}), "P16 P17 P62 P63", R(0), kHorz},
        {"m45_prg_bits_cleared", 45, 32, 32, at_6000({0, 0, 0x0F, 0x30}), "P0 P1 P14 P15", R(0), kHorz},
        {"m45_four_writes", 45, 32, 32, at_6000({1, 0, 0x0F, 0}), "P0 P1 P62 P63", R({1, 1, 3, 3, 5, 5, 7, 7}), kHorz},
        {"m45_fifth_write_loads_outer0", 45, 32, 32, at_6000({1, 0, 0x0F, 0, 5}), "P0 P1 P62 P63",
         R({5, 5, 7, 7, 5, 5, 7, 7}), kHorz},
        {"m45_only_6000", 45, 32, 32, {{0x6001, 0x20}, {0x7000, 0x20}}, "P0 P1 P62 P63", R(0), kHorz},
        {"m45_size_8_passes_bit_0", 45, 32, 32, join({at_6000({0x40, 0, 0x08}), bank(2, 0x37)}), "P0 P1 P62 P63",
         R({64, 65, 64, 65, 65, 65, 64, 65}), kHorz},
        {"m45_chr_high_bits", 45, 32, 64, at_6000({0, 0, 0x1F}), "P0 P1 P62 P63", R(256), kHorz},
        {"m45_chr_set", 45, 32, 32, join({at_6000({0, 0, 0x0F}), bank(2, 0x30)}), "P0 P1 P62 P63", kChrSet, kHorz},
        // Flipping bit 7 swaps the halves; R2 then lands at $0000 and R0's pair stays at $1000.
        {"m45_inverted_then_r2", 45, 32, 32, join({at_6000({0, 0, 0x0F}), {{0x8000, 0x80}}, bank(2, 0x30, 0x80)}),
         "P0 P1 P62 P63", R({0x30, 5, 6, 7, 0, 1, 2, 3}), kHorz},
        {"m45_r0_pair", 45, 32, 32, join({at_6000({0, 0, 0x0F}), bank(0, 0x21)}), "P0 P1 P62 P63",
         R({32, 33, 2, 3, 4, 5, 6, 7}), kHorz},
        {"m45_r6_r7", 45, 32, 32, join({bank(6, 5), bank(7, 0x7F)}), "P5 P63 P62 P63", R(0), kHorz},
        // Bit 6 trades the values of $8000 and $C000; R6 then loads $C000.
        {"m45_swap_windows", 45, 32, 32, {{0x8000, 0x40}}, "P62 P1 P0 P63", R(0), kHorz},
        {"m45_r6_in_swapped_mode", 45, 32, 32, join({{{0x8000, 0x40}}, bank(6, 5, 0x40)}), "P62 P1 P5 P63", R(0), kHorz},
        {"m45_swap_keeps_outer", 45, 32, 32, join({at_6000({0, 0x10, 0x0F}), {{0x8000, 0x40}}}), "P62 P17 P16 P63",
         R(0), kHorz},
        // 48 KB: each window refuses a page past the end by itself.
        {"m45_window_past_end", 45, 3, 1, at_6000({0, 2, 0x0F}), "P2 P3 P4 P5", R(0), kHorz},
        {"m45_all_windows_past_end", 45, 3, 1, at_6000({0, 6, 0x0F}), "P0 P1 P4 P5", R(0), kHorz},
        {"m45_crc_reset", 45, 64, 32, {}, "P0 P1 P62 P63", R(0), kHorz, 0, kMapper45Crc},
        {"m45_plain_reset_1mb", 45, 64, 32, {}, "P0 P1 P126 P127", R(0), kHorz},
        {"m45_crc_chr_masks", 45, 64, 128, at_6000({0xC3, 0, 0x28}), "P0 P1 P62 P63",
         R({704, 705, 704, 705, 704, 705, 704, 705}), kHorz, 0, kMapper45CrcB},
        // Values are 6 bits: once an outer write recomputes them the last pages are 62, 63.
        {"m45_plain_chr_masks", 45, 64, 128, at_6000({0xC3, 0, 0x28}), "P0 P1 P62 P63",
         R({195, 195, 195, 195, 195, 195, 195, 195}), kHorz},
        {"m45_chr_ram", 45, 32, 0, join({at_6000({0x20, 0, 0x0F}), bank(2, 0x30)}), "P0 P1 P62 P63", kRamPages, kHorz},
        // No four-screen exception, and $A001 does nothing.
        {"m45_a000_four_screen", 45, 32, 32, {{0xA000, 0}}, "P0 P1 P62 P63", R(0), kVert, 0x08},
        {"m45_a001_nothing", 45, 32, 32, {{0xA000, 0}, {0xA001, 0xFF}}, "P0 P1 P62 P63", R(0), kVert},

        // ---- 47 (256 KB PRG, 256 KB CHR): $6000 bit 0 picks the game
        {"m47_reset", 47, 16, 32, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"m47_game_2", 47, 16, 32, {{0x6000, 1}}, "P16 P17 P30 P31", R(128), kHorz},
        {"m47_bit_1_ignored", 47, 16, 32, {{0x6000, 0xFE}}, "P0 P1 P14 P15", R(0), kHorz},
        {"m47_only_6000", 47, 16, 32, {{0x6001, 1}, {0x7FFF, 1}}, "P0 P1 P14 P15", R(0), kHorz},
        {"m47_r6_not_bounded", 47, 16, 32, bank(6, 0x25), "P5 P1 P14 P15", R(0), kHorz},
        {"m47_r6_in_game_2", 47, 16, 32, join({{{0x6000, 1}}, bank(6, 3)}), "P19 P17 P30 P31", R(128), kHorz},
        {"m47_swapped_in_game_2", 47, 16, 32, join({{{0x6000, 1}}, {{0x8000, 0x40}}}), "P30 P17 P16 P31", R(128), kHorz},
        {"m47_chr_in_game_2", 47, 16, 32, join({{{0x6000, 1}}, bank(2, 0x30)}), "P16 P17 P30 P31",
         R({128, 129, 130, 131, 176, 133, 134, 135}), kHorz},
        {"m47_crc_reset", 47, 16, 32, {}, "P0 P1 P6 P7", R(0), kHorz, 0, kMapper47Crc},
        {"m47_crc_game_1", 47, 16, 32, {{0x6000, 2}}, "P8 P9 P14 P15", R(0), kHorz, 0, kMapper47Crc},
        {"m47_crc_game_2", 47, 16, 32, {{0x6000, 4}}, "P16 P17 P30 P31", R(128), kHorz, 0, kMapper47Crc},
        {"m47_crc_game_3", 47, 16, 32, {{0x6000, 0xF7}}, "P24 P25 P30 P31", R(128), kHorz, 0, kMapper47Crc},
        {"m47_chr_ram", 47, 16, 0, join({{{0x6000, 1}}, bank(2, 0x30)}), "P16 P17 P30 P31", kRamPages, kHorz},
        // 48 KB: game 2's pages wrap by the mask; the fixed pages (30, 31 -> 6, 7) lie past the
        // end, so those windows keep the dummy page they had since the reset refused 14, 15.
        {"m47_game_2_odd_rom", 47, 3, 3, join({bank(6, 3), {{0x6000, 1}}}), "P3 P1 D D", R(0), kHorz},
        {"m47_vertical", 47, 16, 32, {{0xA000, 0}}, "P0 P1 P14 P15", R(0), kVert},

        // ---- 49 (512 KB PRG, 512 KB CHR): $6000-$7FFF while $A001 bit 7 allows it
        {"m49_reset", 49, 32, 64, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m49_outer_gated", 49, 32, 64, {{0x6000, 0x41}, {0xA001, 0x7F}, {0x7000, 0x41}}, "P0 P1 P2 P3", R(0), kHorz},
        {"m49_mmc3_block_0", 49, 32, 64, {{0xA001, 0x80}, {0x6000, 0x01}}, "P0 P1 P14 P15", R(0), kHorz},
        {"m49_mmc3_block_1", 49, 32, 64, {{0xA001, 0x80}, {0x7FFF, 0x41}}, "P16 P17 P30 P31", R(128), kHorz},
        {"m49_mmc3_block_3", 49, 32, 64, {{0xA001, 0x80}, {0x6000, 0xC1}}, "P48 P49 P62 P63", R(384), kHorz},
        {"m49_r6_bounded", 49, 32, 64, join({{{0xA001, 0x80}, {0x6000, 0x41}}, bank(6, 0x25)}), "P21 P17 P30 P31",
         R(128), kHorz},
        {"m49_chr_bounded", 49, 32, 64, join({{{0xA001, 0x80}, {0x6000, 0x41}}, bank(2, 0xFF)}), "P16 P17 P30 P31",
         R({128, 129, 130, 131, 255, 133, 134, 135}), kHorz},
        {"m49_chr_bit_7_dropped", 49, 32, 64, bank(2, 0xFF), "P0 P1 P2 P3", R({0, 1, 2, 3, 127, 5, 6, 7}), kHorz},
        {"m49_32k_mode", 49, 32, 64, {{0xA001, 0x80}, {0x6000, 0x30}}, "P12 P13 P14 P15", R(0), kHorz},
        {"m49_32k_mode_ignores_r6", 49, 32, 64, join({{{0xA001, 0x80}, {0x6000, 0x70}}, bank(6, 9)}),
         "P28 P29 P30 P31", R(128), kHorz},
        // In MMC3 mode a bit-6 change moves the fixed page to $8000 at once.
        {"m49_bit_6_moves_fixed_page", 49, 32, 64, {{0xA001, 0x80}, {0x6000, 0x01}, {0x8000, 0x40}}, "P14 P1 P0 P15",
         R(0), kHorz},
        {"m49_bit_7_inverts", 49, 32, 64, {{0x8000, 0x80}}, "P0 P1 P2 P3", R({4, 5, 6, 7, 0, 1, 2, 3}), kHorz},
        {"m49_gate_closed_again", 49, 32, 64, {{0xA001, 0x80}, {0x6000, 0x41}, {0xA001, 0x00}, {0x6000, 0x01}},
         "P16 P17 P30 P31", R(128), kHorz},
        {"m49_chr_ram", 49, 32, 0, join({{{0xA001, 0x80}, {0x6000, 0x41}}, bank(2, 0x33)}), "P16 P17 P30 P31",
         kRamPages, kHorz},
        // 48 KB: the 32 KB bank 1 has only its first two pages; the others stay.
        {"m49_32k_past_end", 49, 3, 3, {{0xA001, 0x80}, {0x6000, 0x10}}, "P4 P5 P2 P3", R(0), kHorz},
        {"m49_vertical", 49, 32, 64, {{0xA000, 0}}, "P0 P1 P2 P3", R(0), kVert},

        // ---- 52 (512 KB PRG, 1 MB CHR): the first $6000-$7FFF write sets the outer register and locks it
        {"m52_reset", 52, 32, 128, {}, "P0 P1 P30 P31", R(0), kHorz},
        {"m52_128k_block_0", 52, 32, 128, {{0x6000, 0x08}}, "P0 P1 P14 P15", R(0), kHorz},
        {"m52_128k_block_3", 52, 32, 128, {{0x7123, 0x0B}}, "P48 P49 P62 P63", R(0), kHorz},
        {"m52_256k_block_1", 52, 32, 128, {{0x6000, 0x03}}, "P32 P33 P62 P63", R(0), kHorz},
        {"m52_second_write_ignored", 52, 32, 128, {{0x6000, 0x0B}, {0x6000, 0x00}, {0x7FFF, 0x10}}, "P48 P49 P62 P63",
         R(0), kHorz},
        {"m52_r6_bounded", 52, 32, 128, join({{{0x6000, 0x0B}}, bank(6, 0x25)}), "P53 P49 P62 P63", R(0), kHorz},
        {"m52_chr_bit_4", 52, 32, 128, {{0x6000, 0x10}}, "P0 P1 P30 P31", R(128), kHorz},
        {"m52_chr_bit_5", 52, 32, 128, {{0x6000, 0x20}}, "P0 P1 P30 P31", R(512), kHorz},
        {"m52_chr_128k_bit_2", 52, 32, 128, {{0x6000, 0x44}}, "P0 P1 P30 P31", R(256), kHorz},
        {"m52_chr_256k_ignores_bit_2", 52, 32, 128, join({{{0x6000, 0x14}}, bank(2, 0xFF)}), "P0 P1 P30 P31",
         R({128, 129, 130, 131, 255, 133, 134, 135}), kHorz},
        {"m52_chr_128k_mask", 52, 32, 128, join({{{0x6000, 0x54}}, bank(2, 0xFF)}), "P0 P1 P30 P31",
         R({384, 385, 386, 387, 511, 389, 390, 391}), kHorz},
        {"m52_a001_nothing", 52, 32, 128, {{0xA001, 0xFF}, {0x6000, 0x08}}, "P0 P1 P14 P15", R(0), kHorz},
        {"m52_chr_ram", 52, 32, 0, join({{{0x6000, 0x08}}, bank(2, 0x33)}), "P0 P1 P14 P15", kRamPages, kHorz},
        {"m52_vertical", 52, 32, 128, {{0xA000, 0}}, "P0 P1 P30 P31", R(0), kVert},
    };
}
KIT_BOARD_TABLE(Mmc3MulticartBanks, cases());

// Counter and reload 5: "old count was 0" fires on lines 5, 11, 17; 47's "new count is 0"
// on lines 4, 9, 14.
std::vector<kit::irq_case> irq_cases() {
    const std::vector<kit::frame_line> old_zero = {{0, 5}, {0, 11}, {0, 17}};
    const std::vector<kit::frame_line> new_zero = {{0, 4}, {0, 9}, {0, 14}};
    return {
        {"m44_old_zero", 44, 8, 16, load_and_enable(5), 1, old_zero},
        {"m45_old_zero", 45, 8, 16, load_and_enable(5), 1, old_zero},
        {"m47_new_zero", 47, 8, 16, load_and_enable(5), 1, new_zero},
        {"m47_new_zero_crc", 47, 8, 16, load_and_enable(5), 1, new_zero, -1, 0x18, 0, kMapper47Crc},
        {"m49_old_zero", 49, 8, 16, load_and_enable(5), 1, old_zero},
        {"m52_old_zero", 52, 8, 16, load_and_enable(5), 1, old_zero},
        {"m44_reload_0_every_line", 44, 8, 16, load_and_enable(0), 1, {{0, 0}, {0, 1}, {0, 2}}, 240},
        {"m47_reload_0_wraps", 47, 8, 16, load_and_enable(0), 3, {{1, 15}, {2, 31}}},
        {"m45_not_shown", 45, 8, 16, load_and_enable(5), 2, {}, 0, 0x00},
        {"m49_e000_stops", 49, 8, 16, join({load_and_enable(5), {{0xE000, 0}}}), 2, {}, 0},
        {"m52_register_mirrors", 52, 8, 16, {{0xDFFE, 5}, {0xDFFF, 5}, {0xFFFF, 0}}, 1, old_zero},
    };
}
KIT_IRQ_TABLE(Mmc3MulticartIrq, irq_cases());

// A reset puts the outer registers back to 0: 52 unlocks, 45 loads outer[0] next, 49's
// gate closes; the bank select is cleared, so $8001 loads R0 again.
TEST(Mmc3MulticartResets, OuterRegistersReturnToZero) {
    {
        kit::board_rig rig(kit::board_image(52, 32, 128));
        auto& b = kit::board_as<cart_mapper_052>(rig);
        kit::apply(rig, {{0x6000, 0x0B}, {0x8000, 0x46}});
        rig.reset();
        EXPECT_EQ(b.outer_locked, 0);
        EXPECT_EQ(b.outer, 0);
        EXPECT_EQ(b.regs[0], 0);
        EXPECT_EQ(rig.prg(), "P0 P1 P30 P31");
        rig.write(0x6000, 0x08);
        EXPECT_EQ(rig.prg(), "P0 P1 P14 P15");
        rig.write(0x8001, 0x20);
        EXPECT_EQ(rig.chr(), R({32, 33, 2, 3, 4, 5, 6, 7}));
    }
    {
        kit::board_rig rig(kit::board_image(45, 32, 32));
        auto& b = kit::board_as<cart_mapper_045>(rig);
        kit::apply(rig, at_6000({1, 2, 0x0F}));
        rig.write(0x8000, 0xC7);
        rig.reset();
        EXPECT_EQ(b.outer_index, 0);
        EXPECT_EQ(b.regs[0], 0);  // the bank select
        for (uint8_t o : b.outer) EXPECT_EQ(o, 0);
        EXPECT_EQ(rig.prg(), "P0 P1 P62 P63");
        kit::apply(rig, at_6000({0, 0, 0x0F}));
        rig.write(0x8001, 0x20);
        EXPECT_EQ(rig.chr(), R({32, 33, 2, 3, 4, 5, 6, 7}));
    }
    {
        kit::board_rig rig(kit::board_image(49, 32, 64));
        auto& b = kit::board_as<cart_mapper_049>(rig);
        kit::apply(rig, {{0xA001, 0x80}, {0x6000, 0x41}});
        rig.reset();
        EXPECT_EQ(b.outer, 0);
        EXPECT_EQ(b.outer_enable, 0);
        EXPECT_EQ(rig.prg(), "P0 P1 P2 P3");
        rig.write(0x6000, 0x41);
        EXPECT_EQ(rig.prg(), "P0 P1 P2 P3");
    }
    {
        kit::board_rig rig(kit::board_image(44, 64, 128));
        auto& b = kit::board_as<cart_mapper_044>(rig);
        kit::apply(rig, join({{{0xA001, 6}}, load_and_enable(3)}));
        rig.reset();
        EXPECT_EQ(b.outer_block, 0u);
        EXPECT_EQ(b.irq_enabled, 0);
        EXPECT_EQ(b.irq_counter, 0);
        EXPECT_EQ(b.irq_reload, 0);
        EXPECT_EQ(rig.prg(), "P0 P1 P14 P15");
    }
    {
        // The CRC variant is chosen again by the reset.
        kit::board_rig rig(kit::board_image(47, 16, 32, 0, kMapper47Crc));
        auto& b = kit::board_as<cart_mapper_047>(rig);
        kit::apply(rig, {{0x6000, 6}});
        b.crc_variant = 0;
        rig.reset();
        EXPECT_EQ(b.crc_variant, 1);
        EXPECT_EQ(b.game, 0u);
        EXPECT_EQ(rig.prg(), "P0 P1 P6 P7");
    }
}

}  // namespace
