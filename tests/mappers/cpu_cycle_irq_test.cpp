// Mappers 17, 18, 43, 65 and 183: register writes -> pages, and the CPU-cycle counters
// stepped once per line call, on every line whatever the PPU shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cart_mapper.h"
#include "mappers/cpu_cycle_irq.h"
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

// Given as a row's image checksum, these make the mapper 18 and 65 boards take their variant
// decoding. A mapper 18 board records this as crc_variant = 1. Rows without a checksum get the
// standard board.
constexpr uint32_t kMapper18Crc = 0x424ec0a6;
constexpr uint32_t kMapper65Crc = 0xe30b7f64;

// n = 16 PRG pages and c = 128 CHR pages unless the row says otherwise.
std::vector<kit::board_case> bank_cases() {
    // Pages are 8 KB of PRG and 1 KB of CHR, so board_image's 8 and 16 give 16 and 128 pages.
    // Every board here but 43 resets to its first two and last two PRG pages. In the 18 rows each
    // value sets a nibble, e.g. $8000 = 5 with $8001 = 1 gives $15 = 21. $9001 = 2 over the reset
    // value 62 ($3E) gives $2E = 46. With 6 PRG pages, mapper 17's page 6 comes out as P0.
    return {
        // ---- 17: registers at $42FE-$4517
        {"m17_reset", 17, 8, 16, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"m17_reset_chr_ram", 17, 8, 0, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"m17_prg_pages", 17, 8, 16, {{0x4504, 3}, {0x4505, 4}, {0x4506, 5}, {0x4507, 6}}, "P3 P4 P5 P6", R(0), kHorz},
        {"m17_chr_pages", 17, 8, 16,
         {{0x4510, 0x10}, {0x4511, 0x21}, {0x4512, 0x32}, {0x4513, 0x43}, {0x4514, 0x54}, {0x4515, 0x65},
          {0x4516, 0x76}, {0x4517, 0x7F}},
         "P0 P1 P14 P15", R({0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x7F}), kHorz},
        {"m17_outside_windows", 17, 8, 16,
         {{0x4503 + 5, 3}, {0x450F, 9}, {0x4518, 9}, {0x4500, 9}, {0x42FD, 0x10}, {0x4300, 0x10}, {0x8000, 3}},
         "P0 P1 P14 P15", R(0), kHorz},
        {"m17_one_screen_1", 17, 8, 16, {{0x42FE, 0x10}}, "P0 P1 P14 P15", R(0), kOne1},
        {"m17_one_screen_0", 17, 8, 16, {{0x42FE, 0xEF}}, "P0 P1 P14 P15", R(0), kOne0},
        {"m17_horizontal", 17, 8, 16, {{0x42FF, 0x10}}, "P0 P1 P14 P15", R(0), kHorz, 0x01},
        {"m17_vertical", 17, 8, 16, {{0x42FF, 0xEF}}, "P0 P1 P14 P15", R(0), kVert},
        {"m17_48k_single_past_end", 17, 3, 16, {{0x4504, 6}, {0x4505, 3}}, "P0 P3 P4 P5", R(0), kHorz},
        // ---- 18 (n = 64, c = 256): every register in two nibbles
        {"m18_reset_keeps_pattern_ram", 18, 32, 32, {}, "P0 P1 P62 P63", kRamPages, kHorz},
        {"m18_prg_nibbles", 18, 32, 32, {{0x8000, 0x05}, {0x8001, 0x01}, {0x8002, 0x0A}, {0x8003, 0x02},
                                         {0x9000, 0x03}, {0x9001, 0x01}},
         "P21 P42 P19 P63", kRamPages, kHorz},
        {"m18_low_nibble_alone", 18, 32, 32, {{0x8000, 0xF3}}, "P3 P1 P62 P63", kRamPages, kHorz},
        {"m18_prg_c000_high_keeps_low", 18, 32, 32, {{0x9001, 0x02}}, "P0 P1 P46 P63", kRamPages, kHorz},
        {"m18_chr_page0", 18, 32, 32, {{0xA000, 0x05}}, "P0 P1 P62 P63", "R5 V1 V2 V3 V4 V5 V6 V7", kHorz},
        {"m18_chr_page0_high", 18, 32, 32, {{0xA000, 0x05}, {0xA001, 0x01}}, "P0 P1 P62 P63",
         "R21 V1 V2 V3 V4 V5 V6 V7", kHorz},
        {"m18_chr_all", 18, 32, 32,
         {{0xA000, 0}, {0xA001, 1}, {0xA002, 1}, {0xA003, 1}, {0xB000, 2}, {0xB001, 1}, {0xB002, 3}, {0xB003, 1},
          {0xC000, 4}, {0xC001, 1}, {0xC002, 5}, {0xC003, 1}, {0xD000, 6}, {0xD001, 1}, {0xD002, 7}, {0xD003, 0xF}},
         "P0 P1 P62 P63", R({16, 17, 18, 19, 20, 21, 22, 0xF7}), kHorz},
        {"m18_outside_registers", 18, 32, 32,
         {{0x8004, 5}, {0x9002, 5}, {0xA004, 5}, {0xD004, 5}, {0xE000, 5}, {0xF003, 1}, {0xFFFF, 5}, {0x9FFF, 5}},
         "P0 P1 P62 P63", kRamPages, kHorz},
        {"m18_horizontal", 18, 32, 32, {{0xF002, 0}}, "P0 P1 P62 P63", kRamPages, kHorz, 0x01},
        {"m18_vertical", 18, 32, 32, {{0xF002, 1}}, "P0 P1 P62 P63", kRamPages, kVert},
        {"m18_one_screen_2", 18, 32, 32, {{0xF002, 2}}, "P0 P1 P62 P63", kRamPages, kOne0},
        {"m18_one_screen_3", 18, 32, 32, {{0xF002, 0xFF}}, "P0 P1 P62 P63", kRamPages, kOne0},
        // ---- 43: $6000-$FFFF as five PRG pages
        {"m43_reset", 43, 8, 16, {}, "", R(0), kHorz, 0, std::nullopt, "P2 P1 P0 P4 P9"},
        {"m43_reset_32k", 43, 2, 1, {}, "", R(0), kHorz, 0, std::nullopt, "P2 P1 P0 P0 P1"},
        {"m43_reset_48k", 43, 3, 1, {}, "", R(0), kHorz, 0, std::nullopt, "P2 P1 P0 P4 P1"},
        {"m43_4022", 43, 8, 16, {{0x4022, 1}}, "", R(0), kHorz, 0, std::nullopt, "P2 P1 P0 P3 P9"},
        {"m43_4122_like_4022", 43, 8, 16, {{0x4122, 1}}, "", R(0), kHorz, 0, std::nullopt, "P2 P1 P0 P3 P9"},
        {"m43_4f22_table", 43, 8, 16, {{0x4F22, 5}}, "", R(0), kHorz, 0, std::nullopt, "P2 P1 P0 P7 P9"},
        {"m43_value_masked", 43, 8, 16, {{0x4022, 0x0E}}, "", R(0), kHorz, 0, std::nullopt, "P2 P1 P0 P5 P9"},
        {"m43_not_decoded", 43, 8, 16, {{0x5022, 1}, {0x4023, 1}, {0x4021, 1}, {0x4032, 1}, {0x8122, 1}, {0xC022, 1}},
         "", R(0), kHorz, 0, std::nullopt, "P2 P1 P0 P4 P9"},
        // ---- 65
        {"m65_reset", 65, 8, 16, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"m65_reset_chr_ram", 65, 8, 0, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"m65_prg", 65, 8, 16, {{0x8000, 3}, {0xA000, 4}, {0xC000, 5}}, "P3 P4 P5 P15", R(0), kHorz},
        {"m65_chr", 65, 8, 16,
         {{0xB000, 9}, {0xB001, 8}, {0xB002, 7}, {0xB003, 6}, {0xB004, 5}, {0xB005, 4}, {0xB006, 3}, {0xB007, 0x7F}},
         "P0 P1 P14 P15", R({9, 8, 7, 6, 5, 4, 3, 0x7F}), kHorz},
        {"m65_outside_registers", 65, 8, 16,
         {{0x8001, 3}, {0xA001, 3}, {0xC001, 3}, {0xE000, 3}, {0xB008, 3}, {0xAFFF, 3}, {0x9001, 0x80}, {0x9007, 0x40}},
         "P0 P1 P14 P15", R(0), kHorz},
        {"m65_vertical", 65, 8, 16, {{0x9000, 0x40}}, "P0 P1 P14 P15", R(0), kVert},
        {"m65_horizontal", 65, 8, 16, {{0x9000, 0xBF}}, "P0 P1 P14 P15", R(0), kHorz, 0x01},
        {"m65_variant_9000_ignored", 65, 8, 16, {{0x9000, 0x40}}, "P0 P1 P14 P15", R(0), kHorz, 0, kMapper65Crc},
        {"m65_variant_horizontal", 65, 8, 16, {{0x9001, 0x80}}, "P0 P1 P14 P15", R(0), kHorz, 0x01, kMapper65Crc},
        {"m65_variant_vertical", 65, 8, 16, {{0x9001, 0x7F}}, "P0 P1 P14 P15", R(0), kVert, 0, kMapper65Crc},
        {"m65_variant_prg", 65, 8, 16, {{0x8000, 3}, {0xC000, 5}}, "P3 P1 P5 P15", R(0), kHorz, 0, kMapper65Crc},
        // ---- 183
        {"m183_reset", 183, 8, 16, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"m183_prg", 183, 8, 16, {{0x8800, 3}, {0xA800, 4}, {0xA000, 5}}, "P3 P4 P5 P15", R(0), kHorz},
        {"m183_prg_not_decoded", 183, 8, 16, {{0x8000, 3}, {0x8801, 3}, {0xA801, 3}, {0xC800, 3}}, "P0 P1 P14 P15",
         R(0), kHorz},
        {"m183_chr_nibbles", 183, 8, 16, {{0xB000, 0x05}, {0xB004, 0x01}, {0xE00C, 0x07}, {0xE008, 0x0F}},
         "P0 P1 P14 P15", R({0x15, 1, 2, 3, 4, 5, 6, 0x7F}), kHorz},
        {"m183_chr_all_low", 183, 8, 16,
         {{0xB000, 9}, {0xB008, 8}, {0xC000, 7}, {0xC008, 6}, {0xD000, 5}, {0xD008, 4}, {0xE000, 3}, {0xE008, 2}},
         "P0 P1 P14 P15", R({9, 8, 7, 6, 5, 4, 3, 2}), kHorz},
        {"m183_chr_not_decoded", 183, 8, 16, {{0xB001, 9}, {0xB010, 9}, {0xF00C, 9}, {0xA00C, 9}, {0xB002, 9}},
         "P0 P1 P14 P15", R(0), kHorz},
        {"m183_vertical", 183, 8, 16, {{0x9800, 0}}, "P0 P1 P14 P15", R(0), kVert},
        {"m183_horizontal", 183, 8, 16, {{0x9800, 1}}, "P0 P1 P14 P15", R(0), kHorz, 0x01},
        {"m183_one_screen_0", 183, 8, 16, {{0x9800, 2}}, "P0 P1 P14 P15", R(0), kOne0},
        {"m183_one_screen_1", 183, 8, 16, {{0x9800, 3}}, "P0 P1 P14 P15", R(0), kOne1},
        {"m183_layout_4_keeps", 183, 8, 16, {{0x9800, 3}, {0x9800, 4}, {0x9801, 0}}, "P0 P1 P14 P15", R(0), kOne1},
        {"m183_9008_1_maps_power_up", 183, 8, 16, {{0x8800, 3}, {0xB000, 9}, {0x9800, 3}, {0x9008, 1}},
         "P0 P1 P14 P15", R(0), kOne1},
        {"m183_9008_2_nothing", 183, 8, 16, {{0x8800, 3}, {0xB000, 9}, {0x9008, 2}, {0x9009, 1}}, "P3 P1 P14 P15",
         cat("R9", R(1, 7)), kHorz},
    };
}
// For 43 the four-page string stays empty and the five pages from $6000 are checked instead; with
// 4 or 6 PRG pages, its fixed page 9 shows as P1. In 183, $9008 = 1 brings back the power-up banks
// but keeps the mirroring set before it.
KIT_BOARD_TABLE(CpuCycleIrqBanks, bank_cases());

// The first IRQs and their number over whole frames of line calls; rows with $2001 = 0
// show that these counters run whatever the PPU shows.
std::vector<kit::irq_case> irq_cases() {
    // $E000-$E003 each give the latch a nibble, from low to high; only the low nibble of $F1
    // counts, so the latch is $0100 = 256. $F000 loads it and $F001 = 1 enables.
    const kit::write_list m18_latch_256 = {{0xE000, 0}, {0xE001, 0}, {0xE002, 0xF1}, {0xE003, 0}, {0xF000, 0},
                                           {0xF001, 1}};
    return {
        // ---- 17: 65,280 -> 65,393 -> 65,506, the third call fires and stops the counter
        {"m17_latch_ff00", 17, 2, 1, {{0x4502, 0x00}, {0x4503, 0xFF}}, 2, {{0, 2}}, 1},
        {"m17_latch_ff00_not_shown", 17, 2, 1, {{0x4502, 0x00}, {0x4503, 0xFF}}, 2, {{0, 2}}, 1, 0x00},
        // 579 steps of 113 reach 65,427: call 579 (frame 2, line 55).
        {"m17_latch_0", 17, 2, 1, {{0x4503, 0x00}}, 3, {{2, 55}}, 1},
        {"m17_4502_alone_does_not_enable", 17, 2, 1, {{0x4502, 0xF0}}, 3, {}, 0},
        {"m17_4501_stops", 17, 2, 1, {{0x4502, 0x00}, {0x4503, 0xFF}, {0x4501, 0}}, 2, {}, 0},
        // ---- 18: 256 -> 143 -> 30, the third call fires
        {"m18_latch_256", 18, 2, 1, m18_latch_256, 2, {{0, 2}}, 1},
        {"m18_latch_256_variant", 18, 2, 1, m18_latch_256, 2, {{0, 2}}, 1, 0x18, 0, kMapper18Crc},
        {"m18_latch_256_not_shown", 18, 2, 1, m18_latch_256, 2, {{0, 2}}, 1, 0x00},
        {"m18_enable_is_bit0", 18, 2, 1, {{0xE002, 1}, {0xF000, 0}, {0xF001, 0xFE}}, 2, {}, 0},
        {"m18_latch_without_f000", 18, 2, 1, {{0xE003, 1}, {0xF001, 1}}, 1, {{0, 0}}, 1},
        // ---- 43: runs from reset; 36 calls of 114 pass 4,096 and leave 8, then 16, ...
        {"m43_from_reset", 43, 8, 16, {}, 1, {{0, 35}, {0, 71}, {0, 107}}, 7},
        {"m43_from_reset_not_shown", 43, 8, 16, {}, 1, {{0, 35}, {0, 71}}, 7, 0x00},
        {"m43_8122_0_stops", 43, 8, 16, {{0x8122, 0}}, 2, {}, 0},
        {"m43_8122_restart", 43, 8, 16, {{0x8122, 0}, {0x8122, 2}}, 1, {{0, 35}}, 7},
        {"m43_other_addresses_ignored", 43, 8, 16, {{0x8123, 0}, {0x8022, 0}, {0x4122, 0}}, 1, {{0, 35}}, 7},
        // ---- 65 standard: latch 256, reload, enable: the third call fires and stops
        {"m65_latch_256", 65, 2, 1, {{0x9005, 0x01}, {0x9006, 0x00}, {0x9004, 0}, {0x9003, 0x80}}, 2, {{0, 2}}, 1},
        {"m65_latch_256_not_shown", 65, 2, 1, {{0x9005, 0x01}, {0x9006, 0x00}, {0x9004, 0}, {0x9003, 0xFF}}, 2,
         {{0, 2}}, 1, 0x00},
        {"m65_enable_is_bit7", 65, 2, 1, {{0x9005, 0x01}, {0x9004, 0}, {0x9003, 0x7F}}, 2, {}, 0},
        {"m65_variant_ignores_9003", 65, 2, 1, {{0x9003, 0x80}}, 2, {}, 0, 0x18, 0, kMapper65Crc},
        // Variant: a count of lines; $9005 = 3 loads 6 and enables, the seventh call fires.
        {"m65_variant_9005", 65, 2, 1, {{0x9005, 3}}, 2, {{0, 6}}, 1, 0x18, 0, kMapper65Crc},
        {"m65_variant_9005_not_shown", 65, 2, 1, {{0x9005, 3}}, 2, {{0, 6}}, 1, 0x00, 0, kMapper65Crc},
        {"m65_variant_count_is_8_bits", 65, 2, 1, {{0x9005, 0x81}}, 2, {{0, 2}}, 1, 0x18, 0, kMapper65Crc},
        {"m65_variant_9005_0_disables", 65, 2, 1, {{0x9006, 0}, {0x9005, 0}}, 2, {}, 0, 0x18, 0, kMapper65Crc},
        {"m65_variant_9006_enables", 65, 2, 1, {{0x9006, 0}}, 2, {{0, 0}}, 1, 0x18, 0, kMapper65Crc},
        // ---- 183: the third call fires, and every call after it until stopped
        {"m183_count_256", 183, 2, 1, {{0xF000, 0x00}, {0xF004, 0x01}, {0xF008, 0x02}}, 2, {{0, 2}, {0, 3}, {0, 4}},
         2 * 262 - 2},
        {"m183_not_shown", 183, 2, 1, {{0xF000, 0x00}, {0xF004, 0x01}, {0xF008, 0x02}}, 1, {{0, 2}}, 260, 0x00},
        {"m183_low_byte", 183, 2, 1, {{0xF000, 0xE3}, {0xF008, 0x02}}, 1, {{0, 2}, {0, 3}}, 260},
        {"m183_control_bit1_only", 183, 2, 1, {{0xF004, 0x01}, {0xF008, 0xFD}}, 2, {}, 0},
    };
}
KIT_IRQ_TABLE(CpuCycleIrqCounters, irq_cases());

// After firing: the counter each board is left with, and what enabling it again gives.
TEST(CpuCycleIrqCounters, StateAfterFiring) {
    {
        kit::board_rig rig(kit::board_image(17, 2, 1));
        auto& b = kit::board_as<cart_mapper_017>(rig);
        // Mapper 17 counts up from $FF00 in steps of 113: 65,280, then 65,393, then 65,506, and
        // the third call fires.
        kit::apply(rig, {{0x4502, 0x00}, {0x4503, 0xFF}});
        EXPECT_EQ(kit::drive_lines(b, {0, 1, 2}).size(), 1u);
        EXPECT_EQ(b.irq_enabled, 0);
        // Firing disables the counter and zeroes it but leaves the latch, so a later reload starts
        // from $FF00 again.
        EXPECT_EQ(b.irq_counter, 0u);
        EXPECT_EQ(b.irq_latch, 0xFF00u);
    }
    for (const bool variant : {false, true}) {
        SCOPED_TRACE(variant);
        kit::board_rig rig(kit::board_image(18, 2, 1, 0, variant ? std::optional<uint32_t>(kMapper18Crc) : std::nullopt));
        auto& b = kit::board_as<cart_mapper_018>(rig);
        EXPECT_EQ(b.crc_variant, variant ? 1 : 0);
        kit::apply(rig, {{0xE002, 1}, {0xF000, 0}, {0xF001, 1}});
        EXPECT_EQ(kit::drive_lines(b, {0, 1, 2}), (std::vector<kit::irq_event>{{2, 2}}));
        EXPECT_EQ(b.irq_enabled, 0);
        // After firing, the standard board holds 0 and the variant holds 114.
        EXPECT_EQ(b.irq_counter, variant ? 114u : 0u);
        // Enabled again with no reload: the first call fires, or in the variant the second.
        rig.write(0xF001, 1);
        EXPECT_EQ(kit::drive_lines(b, {3, 4}), (std::vector<kit::irq_event>{{variant ? 1 : 0, variant ? 4 : 3}}));
    }
    {
        kit::board_rig rig(kit::board_image(65, 2, 1));
        auto& b = kit::board_as<cart_mapper_065>(rig);
        kit::apply(rig, {{0x9005, 0x01}, {0x9006, 0x00}, {0x9004, 0}, {0x9003, 0x80}});
        // $9003 stores bit 7 itself as the enable, so the field reads $80 rather than 1.
        EXPECT_EQ(b.irq_enabled, 0x80);
        EXPECT_EQ(kit::drive_lines(b, {0, 1, 2}).size(), 1u);
        EXPECT_EQ(b.irq_enabled, 0);
        // Unlike 17 and 18, a fired 65 counter is left at $FFFF.
        EXPECT_EQ(b.irq_counter, 0xFFFFu);
    }
    {
        kit::board_rig rig(kit::board_image(43, 8, 16));
        auto& b = kit::board_as<cart_mapper_043>(rig);
        std::vector<int> lines(36);
        for (int i = 0; i < 36; ++i) lines[i] = i;
        EXPECT_EQ(kit::drive_lines(b, lines), (std::vector<kit::irq_event>{{35, 35}}));
        EXPECT_EQ(b.irq_counter, 8u);  // the remainder carries over
        EXPECT_EQ(b.irq_enabled, 1);
    }
}

// What the resets set and keep.
TEST(CpuCycleIrqResets, CountersAndLatches) {
    {
        // 43: the reset turns the counter on again from 0.
        kit::board_rig rig(kit::board_image(43, 8, 16));
        auto& b = kit::board_as<cart_mapper_043>(rig);
        // $8122 = 0 stops the counter first, to show that the reset turns it back on.
        kit::apply(rig, {{0x8122, 0}});
        rig.reset();
        EXPECT_EQ(b.irq_enabled, 1);
        EXPECT_EQ(b.irq_counter, 0u);
    }
    {
        // 65: the latch survives a reset; the counter and enable do not.
        kit::board_rig rig(kit::board_image(65, 8, 16));
        auto& b = kit::board_as<cart_mapper_065>(rig);
        kit::apply(rig, {{0x9005, 0x12}, {0x9006, 0x34}, {0x9004, 0}, {0x9003, 0x80}});
        rig.reset();
        EXPECT_EQ(b.irq_latch, 0x1234u);
        EXPECT_EQ(b.irq_counter, 0u);
        EXPECT_EQ(b.irq_enabled, 0);
        // With the counter and enable cleared, a $9004 write reloads the counter from the latch
        // that survived.
        rig.write(0x9004, 0);
        EXPECT_EQ(b.irq_counter, 0x1234u);
    }
    {
        // 18 and 183: bank registers back to their power-up values.
        kit::board_rig rig(kit::board_image(18, 32, 32));
        auto& b = kit::board_as<cart_mapper_018>(rig);
        kit::apply(rig, {{0x8000, 7}, {0x9001, 3}, {0xA000, 9}, {0xE000, 5}, {0xF000, 0}, {0xF001, 1}});
        rig.reset();
        // The power-up PRG registers are 0, 1 and 62, the second-to-last of 64 pages. Every CHR
        // register and the IRQ latch are back at 0.
        EXPECT_EQ(std::vector<int>(b.prg_regs, b.prg_regs + 3), (std::vector<int>{0, 1, 62}));
        for (uint8_t r : b.chr_regs) EXPECT_EQ(r, 0);
        EXPECT_EQ(b.irq_latch, 0u);
        EXPECT_EQ(b.irq_enabled, 0);
        // The next nibble write builds on the cleared register.
        rig.write(0x8001, 1);
        EXPECT_EQ(rig.prg(), "P16 P1 P62 P63");
    }
    {
        kit::board_rig rig(kit::board_image(183, 8, 16));
        auto& b = kit::board_as<cart_mapper_183>(rig);
        // After the reset, 183's CHR registers hold 0 to 7 again, not the 9 written to register 4
        // through $C000.
        kit::apply(rig, {{0xC000, 9}, {0xF004, 5}, {0xF008, 2}});
        rig.reset();
        for (int i = 0; i < 8; ++i) EXPECT_EQ(b.chr_regs[i], i);
        EXPECT_EQ(b.irq_control, 0);
        EXPECT_EQ(b.irq_counter, 0u);
        // Register 2 keeps its power-up low nibble 2, so a high nibble of 1 gives $12.
        rig.write(0xC004, 1);  // high nibble onto register 2 = 2
        EXPECT_EQ(rig.chr(), R({0, 1, 0x12, 3, 4, 5, 6, 7}));
    }
}

// Mapper 43 shows the upper 4 KB of PRG page 8 at $5000-$5FFF; a ROM too short for it
// reads as open bus there, never past its end.
TEST(CpuCycleIrqReads, Mapper43Window5000) {
    // PRG page 8 spans $10000-$11FFF, so its upper 4 KB needs at least $12000 bytes. 8 or 5 pages
    // of 16 KB hold it; 4 and 2 do not.
    for (const int prg_16k : {8, 5, 4, 2}) {
        SCOPED_TRACE(prg_16k);
        kit::ines s;
        s.mapper = 43;
        s.prg_16k = prg_16k;
        kit::bytes prg = kit::tagged_prg(static_cast<uint32_t>(2 * prg_16k));
        const bool holds = prg.size() >= 0x12000;
        if (holds) {
            // The marks sit at the start, middle and end of the upper half of page 8, so all three
            // window reads check the offset.
            prg[0x11000] = 0xA1;
            prg[0x117FF] = 0xA2;
            prg[0x11FFF] = 0xA3;
        }
        kit::board_rig rig(kit::build_ines(s, &prg));
        // Where the ROM is too short, and outside $5000-$5FFF, a read returns the high byte of its
        // address as open bus, e.g. $57 for $57FF.
        EXPECT_EQ(rig.read(0x5000), holds ? 0xA1 : 0x50);
        EXPECT_EQ(rig.read(0x57FF), holds ? 0xA2 : 0x57);
        EXPECT_EQ(rig.read(0x5FFF), holds ? 0xA3 : 0x5F);
        EXPECT_EQ(rig.read(0x4FFF), 0x4F);
        EXPECT_EQ(rig.read(0x4018), 0x40);
        // $6000-$7FFF shows PRG page 2.
        EXPECT_EQ(rig.read(0x6000), 2);
        // The tagged page 2 reads its number at its first byte and 'P' at byte 2, as these two
        // reads expect.
        EXPECT_EQ(rig.read(0x6002), 'P');
    }
}

}  // namespace
