// Mappers 33, 48, 64, 67 and 91: register writes -> pages, and the counters of rendered
// lines with their own direction, firing value and behaviour after firing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cart_mapper.h"
#include "core/nes_ppu.h"
#include "mappers/scanline_counter_irq.h"
#include "support/board_kit.h"
#include "support/board_table.h"

namespace {

using kit::kHorz;
using kit::kOne0;
using kit::kOne1;
using kit::kRamPages;
using kit::kVert;
using kit::R;
using kit::mmc3::cmd;

// One of the seven games whose $8000 also sets the layout.
constexpr uint32_t kMapper33Crc = 0x5e9bc161;

// The bank registers 33 and 48 share.
const kit::write_list kBankRegs = {{0x8001, 0x25}, {0x8002, 3}, {0x8003, 4}, {0xA000, 0x10},
                                   {0xA001, 0x11}, {0xA002, 0x12}, {0xA003, 0xFF}};
// $8002 = 3 and $8003 = 4 are 2K pages, so 1K pages 6-9, while $A000-$A003 load 1K pages directly,
// 0xFF being the last of 256. Without the variant $8001 = 0x25 puts P37 at $A000; with
// kMapper33Crc only bits 0-4 count, giving P5.
const std::string kBankRegsChr = R({6, 7, 8, 9, 0x10, 0x11, 0x12, 0xFF});

// n = 64 PRG pages and c = 256 CHR pages unless the row says otherwise.
std::vector<kit::board_case> bank_cases() {
    // For 64, commands 6, 7 and 15 load $8000, $A000 and $C000; mode bit 0x40 rotates them to
    // $A000, $C000 and $8000 (P5 P3 P4), and setting the mode alone moves nothing. Its 2K commands
    // load a page and the next (0x31 gives 49, 50). For 67, only addresses with bit 11 set are
    // decoded ($8800, $F800), and the value is doubled: $F800 = 3 gives P6 P7. For 91, $6000-$6003
    // are 2K CHR and $7000-$7001 8K PRG. For 33, $8000 bits 0-5 pick the page and the layout
    // stays; 48's $E000 bit 6 sets the layout and locks out $8000's bit 6.
    return {
        // ---- 33
        {"m33_reset", 33, 32, 32, {}, "P0 P1 P62 P63", R(0), kHorz},
        {"m33_reset_chr_ram", 33, 32, 0, {}, "P0 P1 P62 P63", kRamPages, kHorz},
        {"m33_8000_keeps_layout", 33, 32, 32, {{0x8000, 0x65}}, "P37 P1 P62 P63", R(0), kVert, 0x01},
        {"m33_banks", 33, 32, 32, kBankRegs, "P0 P37 P62 P63", kBankRegsChr, kHorz},
        {"m33_variant_8000_horizontal", 33, 32, 32, {{0x8000, 0x65}}, "P5 P1 P62 P63", R(0), kHorz, 0x01,
         kMapper33Crc},
        {"m33_variant_8000_vertical", 33, 32, 32, {{0x8000, 0x25}}, "P5 P1 P62 P63", R(0), kVert, 0, kMapper33Crc},
        {"m33_variant_banks", 33, 32, 32, kBankRegs, "P0 P5 P62 P63", kBankRegsChr, kHorz, 0, kMapper33Crc},
        {"m33_e000_horizontal", 33, 32, 32, {{0xE000, 0x40}}, "P0 P1 P62 P63", R(0), kHorz, 0x01},
        {"m33_e000_vertical", 33, 32, 32, {{0xE000, 0xBF}}, "P0 P1 P62 P63", R(0), kVert},
        {"m33_not_decoded", 33, 32, 32,
         {{0x8004, 5}, {0xA004, 5}, {0x9000, 5}, {0xBFFF, 5}, {0xC003, 0x40}, {0xE003, 0x40}, {0xC000, 5}, {0xE001, 5}},
         "P0 P1 P62 P63", R(0), kHorz},
        {"m33_2k_wraps", 33, 32, 1, {{0x8002, 5}}, "P0 P1 P62 P63", R({2, 3, 2, 3, 4, 5, 6, 7}), kHorz},
        // ---- 48
        {"m48_reset", 48, 32, 32, {}, "P0 P1 P62 P63", R(0), kHorz},
        {"m48_8000_horizontal", 48, 32, 32, {{0x8000, 0x65}}, "P37 P1 P62 P63", R(0), kHorz, 0x01},
        {"m48_8000_vertical", 48, 32, 32, {{0x8000, 0x25}}, "P37 P1 P62 P63", R(0), kVert},
        {"m48_banks", 48, 32, 32, kBankRegs, "P0 P37 P62 P63", kBankRegsChr, kHorz},
        {"m48_e000_locks_horizontal", 48, 32, 32, {{0xE000, 0x40}, {0x8000, 0x05}}, "P5 P1 P62 P63", R(0), kHorz,
         0x01},
        {"m48_e000_locks_vertical", 48, 32, 32, {{0xE000, 0x00}, {0x8000, 0x45}}, "P5 P1 P62 P63", R(0), kVert},
        {"m48_not_decoded", 48, 32, 32,
         {{0x8004, 5}, {0xA004, 5}, {0xC002, 0x40}, {0xE001, 0x40}, {0xE002, 0x40}, {0xC000, 5}, {0xC001, 1}},
         "P0 P1 P62 P63", R(0), kHorz},
        // ---- 64 (n = 32)
        {"m64_reset_last_page", 64, 16, 32, {}, "P31 P31 P31 P31", R(0), kHorz},
        {"m64_reset_chr_ram", 64, 16, 0, {}, "P31 P31 P31 P31", kRamPages, kHorz},
        {"m64_prg", 64, 16, 32, kit::join({cmd(6, 3), cmd(7, 4), cmd(15, 5)}), "P3 P4 P5 P31", R(0), kHorz},
        {"m64_prg_mode", 64, 16, 32, kit::join({cmd(0x46, 3), cmd(0x47, 4), cmd(0x4F, 5)}), "P5 P3 P4 P31", R(0),
         kHorz},
        {"m64_prg_mode_alone_remaps_nothing", 64, 16, 32, kit::join({cmd(6, 3), {{0x8000, 0x40}}}),
         "P3 P31 P31 P31", R(0), kHorz},
        {"m64_command_low_4_bits", 64, 16, 32, cmd(0x36, 7), "P7 P31 P31 P31", R(0), kHorz},
        {"m64_chr", 64, 16, 32,
         kit::join({cmd(0, 0x20), cmd(1, 0x31), cmd(2, 0x40), cmd(3, 0x41), cmd(4, 0x50), cmd(5, 0xFF)}),
         "P31 P31 P31 P31", R({0x20, 0x21, 0x31, 0x32, 0x40, 0x41, 0x50, 0xFF}), kHorz},
        {"m64_chr_inverted", 64, 16, 32,
         kit::join({cmd(0x80, 0x20), cmd(0x81, 0x31), cmd(0x82, 0x40), cmd(0x83, 0x41), cmd(0x84, 0x50),
                    cmd(0x85, 0xFF)}),
         "P31 P31 P31 P31", R({0x40, 0x41, 0x50, 0xFF, 0x20, 0x21, 0x31, 0x32}), kHorz},
        {"m64_chr_8_9_either_way", 64, 16, 32, kit::join({cmd(8, 0x70), cmd(0x89, 0x71)}), "P31 P31 P31 P31",
         R({0, 0x70, 2, 0x71, 4, 5, 6, 7}), kHorz},
        {"m64_commands_10_to_14_load_nothing", 64, 16, 32,
         kit::join({cmd(10, 9), cmd(11, 9), cmd(12, 9), cmd(13, 9), cmd(14, 9)}), "P31 P31 P31 P31", R(0), kHorz},
        {"m64_address_mask", 64, 16, 32, {{0x8FFC, 6}, {0x9FFD, 3}, {0x8FFD, 4}, {0xBFFC, 1}}, "P4 P31 P31 P31",
         R(0), kHorz},
        {"m64_not_decoded", 64, 16, 32, {{0x8000, 6}, {0x8002, 3}, {0x8003, 3}, {0xA001, 1}, {0xA002, 1}},
         "P31 P31 P31 P31", R(0), kHorz},
        {"m64_horizontal", 64, 16, 32, {{0xA000, 0xFF}}, "P31 P31 P31 P31", R(0), kHorz, 0x01},
        {"m64_vertical", 64, 16, 32, {{0xA000, 0xFE}}, "P31 P31 P31 P31", R(0), kVert},
        // ---- 67 (n = 32)
        {"m67_reset", 67, 16, 32, {}, "P0 P1 P30 P31", R({0, 1, 2, 3, 252, 253, 254, 255}), kHorz},
        {"m67_reset_8k_chr", 67, 16, 1, {}, "P0 P1 P30 P31", R(0), kHorz},
        {"m67_reset_24k_chr", 67, 16, 3, {}, "P0 P1 P30 P31", R({0, 1, 2, 3, 20, 21, 22, 23}), kHorz},
        {"m67_reset_chr_ram", 67, 16, 0, {}, "P0 P1 P30 P31", kRamPages, kHorz},
        {"m67_chr", 67, 16, 32, {{0x8800, 5}, {0x9800, 6}, {0xA800, 7}, {0xB800, 0x7F}}, "P0 P1 P30 P31",
         R({10, 11, 12, 13, 14, 15, 254, 255}), kHorz},
        {"m67_chr_window_ends", 67, 16, 32, {{0x8FFF, 5}, {0xBFFF, 6}}, "P0 P1 P30 P31",
         R({10, 11, 2, 3, 252, 253, 12, 13}), kHorz},
        {"m67_prg", 67, 16, 32, {{0xF800, 3}}, "P6 P7 P30 P31", R({0, 1, 2, 3, 252, 253, 254, 255}), kHorz},
        {"m67_prg_window_end", 67, 16, 32, {{0xFFFF, 4}}, "P8 P9 P30 P31", R({0, 1, 2, 3, 252, 253, 254, 255}),
         kHorz},
        {"m67_lower_halves_ignored", 67, 16, 32,
         {{0x8000, 5}, {0x87FF, 5}, {0x9000, 5}, {0xB7FF, 5}, {0xE000, 3}, {0xF000, 3}, {0xF7FF, 3}},
         "P0 P1 P30 P31", R({0, 1, 2, 3, 252, 253, 254, 255}), kHorz},
        {"m67_vertical", 67, 16, 1, {{0xE800, 0}}, "P0 P1 P30 P31", R(0), kVert},
        {"m67_horizontal", 67, 16, 1, {{0xE800, 1}}, "P0 P1 P30 P31", R(0), kHorz, 0x01},
        {"m67_one_screen_0", 67, 16, 1, {{0xE800, 2}}, "P0 P1 P30 P31", R(0), kOne0},
        {"m67_one_screen_1", 67, 16, 1, {{0xEFFF, 0xFF}}, "P0 P1 P30 P31", R(0), kOne1},
        // ---- 91 (n = 32): registers at $6000-$7FFF
        {"m91_reset", 91, 16, 32, {}, "P30 P31 P30 P31", "R0 R0 R0 R0 R0 R0 R0 R0", kHorz},
        {"m91_reset_48k", 91, 3, 1, {}, "P4 P5 P4 P5", "R0 R0 R0 R0 R0 R0 R0 R0", kHorz},
        {"m91_reset_chr_ram", 91, 16, 0, {}, "P30 P31 P30 P31", kRamPages, kHorz},
        {"m91_chr", 91, 16, 32, {{0x6000, 5}, {0x6001, 6}, {0x6002, 7}, {0x6003, 0x7F}}, "P30 P31 P30 P31",
         R({10, 11, 12, 13, 14, 15, 254, 255}), kHorz},
        {"m91_prg", 91, 16, 32, {{0x7000, 3}, {0x7001, 4}}, "P3 P4 P30 P31", "R0 R0 R0 R0 R0 R0 R0 R0", kHorz},
        {"m91_address_mask", 91, 16, 32, {{0x6FF0, 5}, {0x7FF1, 4}}, "P30 P4 P30 P31",
         "R10 R11 R0 R0 R0 R0 R0 R0", kHorz},
        {"m91_not_decoded", 91, 16, 32, {{0x6004, 5}, {0x7004, 5}, {0x600F, 5}, {0x8000, 5}, {0x5000, 5}, {0xF001, 5}},
         "P30 P31 P30 P31", "R0 R0 R0 R0 R0 R0 R0 R0", kHorz},
    };
}
KIT_BOARD_TABLE(ScanlineCounterIrqBanks, bank_cases());

// The first IRQs and their number over whole frames; lines 240-261 never count (240 does
// for mapper 91), nor does any line while neither background nor sprites are shown.
std::vector<kit::irq_case> irq_cases() {
    const kit::write_list m33 = {{0xC000, 0xFE}, {0xC001, 1}};
    const kit::write_list m64 = {{0xC000, 3}, {0xE001, 0}};
    const kit::write_list m67 = {{0xC800, 0x00}, {0xC800, 0x20}, {0xD800, 0x10}};
    return {
        // ---- 33: fires at 0, then stops
        {"m33_fe", 33, 2, 1, m33, 2, {{0, 2}}, 1},
        {"m33_fe_background_only", 33, 2, 1, m33, 2, {{0, 2}}, 1, 0x08},
        {"m33_fe_sprites_only", 33, 2, 1, m33, 2, {{0, 2}}, 1, 0x10},
        {"m33_fe_not_shown", 33, 2, 1, m33, 2, {}, 0, 0x06},
        {"m33_zero_fires_first", 33, 2, 1, {{0xC000, 0}, {0xE002, 1}}, 1, {{0, 0}}, 1},
        {"m33_each_enable_address", 33, 2, 1, {{0xC002, 1}, {0xC001, 0}, {0xE001, 0x80}}, 1, {{0, 0}}, 1},
        {"m33_e002_zero_disables", 33, 2, 1, {{0xC001, 1}, {0xE002, 0}}, 1, {}, 0},
        // 0x10 needs 240 steps: the first line of the next frame.
        {"m33_10_skips_blank_lines", 33, 2, 1, {{0xC000, 0x10}, {0xC001, 1}}, 2, {{1, 0}}, 1},
        // ---- 48: fires at 255, then stops
        {"m48_fd", 48, 2, 1, {{0xC000, 0xFD}, {0xC001, 1}}, 2, {{0, 2}}, 1},
        {"m48_fd_not_shown", 48, 2, 1, {{0xC000, 0xFD}, {0xC001, 1}}, 2, {}, 0, 0x00},
        {"m48_enable_is_bit0", 48, 2, 1, {{0xC000, 0xFF}, {0xC001, 0xFE}}, 2, {}, 0},
        {"m48_10", 48, 2, 1, {{0xC000, 0x10}, {0xC001, 1}}, 2, {{0, 239}}, 1},
        // ---- 64: fires when the decrement reaches 0, reloads and goes on
        {"m64_every_third", 64, 2, 1, m64, 1, {{0, 2}, {0, 5}, {0, 8}}, 80},
        {"m64_every_third_sprites_only", 64, 2, 1, m64, 1, {{0, 2}, {0, 5}}, 80, 0x10},
        {"m64_not_shown", 64, 2, 1, m64, 2, {}, 0, 0x00},
        {"m64_reload_0_every_256", 64, 2, 1, {{0xC000, 0}, {0xE001, 0}}, 3, {{1, 15}, {2, 31}}, 2},
        {"m64_e000_stops", 64, 2, 1, {{0xC000, 3}, {0xE001, 0}, {0xE000, 0}}, 1, {}, 0},
        {"m64_c001_reloads", 64, 2, 1, {{0xC000, 3}, {0xE001, 0}, {0xC000, 7}, {0xC001, 0}}, 1, {{0, 6}, {0, 13}}},
        {"m64_address_mask", 64, 2, 1, {{0xCFFC, 4}, {0xEFFD, 0}, {0xE003, 0}, {0xFFFC, 0}}, 1, {{0, 3}, {0, 7}}, 60},
        // ---- 67: fires when the decrement reaches 0xF6, reloads and goes on
        {"m67_two_write_load", 67, 2, 1, m67, 1, {{0, 9}, {0, 51}, {0, 93}}, 6},
        {"m67_not_shown", 67, 2, 1, m67, 1, {}, 0, 0x00},
        {"m67_enable_is_bit4", 67, 2, 1, {{0xC800, 0}, {0xC800, 0}, {0xD800, 0xEF}}, 1, {}, 0},
        {"m67_reload_f7_every_line", 67, 2, 1, {{0xCFFF, 0xF7}, {0xC800, 0xF7}, {0xDFFF, 0x10}}, 1,
         {{0, 0}, {0, 1}, {0, 2}}, 240},
        // ---- 91: fires at 0, then stops; line 240 counts
        {"m91_two", 91, 2, 1, {{0x7002, 2}, {0x7003, 1}}, 2, {{0, 2}}, 1},
        {"m91_line_240", 91, 2, 1, {{0x7002, 240}, {0x7003, 1}}, 2, {{0, 240}}, 1},
        {"m91_ff", 91, 2, 1, {{0x7002, 0xFF}, {0x7003, 1}}, 2, {{1, 14}}, 1},
        {"m91_not_shown", 91, 2, 1, {{0x7002, 2}, {0x7003, 1}}, 2, {}, 0, 0x00},
        {"m91_enable_is_the_value", 91, 2, 1, {{0x7002, 0}, {0x7FF3, 0x40}}, 1, {{0, 0}}, 1},
    };
}
KIT_IRQ_TABLE(ScanlineCounterIrqCounters, irq_cases());

// What each counter holds after firing, and the lines that do not count.
TEST(ScanlineCounterIrqCounters, CountsAfterFiringAndUncountedLines) {
    {
        kit::board_rig rig(kit::board_image(33, 2, 1));
        auto& b = kit::board_as<cart_mapper_033>(rig);
        // $2001 = 0x18 shows background and sprites, so rendered lines count.
        rig.ppu().regs[1] = 0x18;
        kit::apply(rig, {{0xC000, 0xFE}, {0xC001, 1}});
        EXPECT_TRUE(kit::drive_lines(b, {0, 240, 241, 261}).empty());
        EXPECT_EQ(b.irq_counter, 0xFF);
        EXPECT_EQ(kit::drive_lines(b, {1, 2}), (std::vector<kit::irq_event>{{1, 2}}));
        // After firing the counter rests at 0 with the enable cleared, so later lines stay silent.
        EXPECT_EQ(b.irq_counter, 0);
        EXPECT_EQ(b.irq_enabled, 0);
    }
    {
        kit::board_rig rig(kit::board_image(48, 2, 1));
        auto& b = kit::board_as<cart_mapper_048>(rig);
        rig.ppu().regs[1] = 0x18;
        kit::apply(rig, {{0xC000, 0xFD}, {0xC001, 1}});
        EXPECT_EQ(kit::drive_lines(b, {0, 1, 2, 3}), (std::vector<kit::irq_event>{{2, 2}}));
        // The counter is left at 255 rather than wrapping to 0.
        EXPECT_EQ(b.irq_counter, 255);
        EXPECT_EQ(b.irq_enabled, 0);
    }
    {
        kit::board_rig rig(kit::board_image(67, 2, 1));
        auto& b = kit::board_as<cart_mapper_067>(rig);
        // Background alone still lets lines count, so any silence below comes from the enable, not
        // from the mask.
        rig.ppu().regs[1] = 0x08;
        // The load works while the IRQ is off.
        kit::apply(rig, {{0xC800, 0x30}, {0xC800, 0x40}});
        // The first write (0x30) became the counter and the second (0x40) the reload.
        EXPECT_EQ(b.irq_counter, 0x30);
        EXPECT_EQ(b.irq_reload, 0x40);
        rig.write(0xC800, 0x50);
        // A third write shifts again: the held reload 0x40 becomes the counter.
        EXPECT_EQ(b.irq_counter, 0x40);
        EXPECT_EQ(b.irq_reload, 0x50);
        // With $D800 bit 4 never set, rendered lines neither fire nor decrement.
        EXPECT_TRUE(kit::drive_lines(b, {0, 1}).empty());
        EXPECT_EQ(b.irq_counter, 0x40);
    }
    {
        kit::board_rig rig(kit::board_image(91, 2, 1));
        auto& b = kit::board_as<cart_mapper_091>(rig);
        rig.ppu().regs[1] = 0x18;
        // Counter 2, enable 1.
        kit::apply(rig, {{0x7002, 2}, {0x7003, 1}});
        EXPECT_TRUE(kit::drive_lines(b, {241, 261, 0}).empty());
        EXPECT_EQ(b.irq_counter, 1);
        EXPECT_EQ(kit::drive_lines(b, {1, 2}), (std::vector<kit::irq_event>{{1, 2}}));
        // Like 33, it stops at 0 with the enable cleared.
        EXPECT_EQ(b.irq_counter, 0);
        EXPECT_EQ(b.irq_enabled, 0);
    }
}

// What the resets clear and keep.
TEST(ScanlineCounterIrqResets, ClearedAndKeptState) {
    {
        // 48: the reset unlocks the layout again.
        kit::board_rig rig(kit::board_image(48, 2, 1));
        auto& b = kit::board_as<cart_mapper_048>(rig);
        // $E000 = 0 sets vertical and locks the layout, and the IRQ writes give the reset
        // something to clear.
        kit::apply(rig, {{0xE000, 0}, {0xC000, 9}, {0xC001, 1}});
        EXPECT_EQ(b.layout_locked, 1);
        rig.reset();
        // After reset the lock, the enable and the counter are all 0.
        EXPECT_EQ(b.layout_locked, 0);
        EXPECT_EQ(b.irq_enabled, 0);
        EXPECT_EQ(b.irq_counter, 0);
        // With the lock gone, $8000 bit 6 sets the layout again: 0x40 gives horizontal, 0
        // vertical.
        rig.write(0x8000, 0x40);
        EXPECT_EQ(rig.nt(), kHorz);
        rig.write(0x8000, 0x00);
        EXPECT_EQ(rig.nt(), kVert);
    }
    {
        // 64: every register back to 0, so $8001 loads R0 again.
        kit::board_rig rig(kit::board_image(64, 16, 32));
        auto& b = kit::board_as<cart_mapper_064>(rig);
        // $8000 = 0xCF sets command 15, PRG mode 0x40 and CHR inversion 0x80; $C000 = 4 sets the
        // reload, and $E001 enables.
        kit::apply(rig, {{0x8000, 0xCF}, {0xC000, 4}, {0xE001, 0}});
        rig.reset();
        EXPECT_EQ(b.command, 0);
        EXPECT_EQ(b.prg_mode, 0);
        EXPECT_EQ(b.chr_invert, 0);
        EXPECT_EQ(b.irq_reload, 0);
        EXPECT_EQ(b.irq_counter, 0);
        EXPECT_EQ(b.irq_enabled, 0);
        // With command 0 and no inversion, $8001 = 0x10 loads the 2K pair at $0000 as 1K pages 16
        // and 17.
        rig.write(0x8001, 0x10);
        EXPECT_EQ(rig.chr(), R({0x10, 0x11, 2, 3, 4, 5, 6, 7}));
    }
    {
        // 91: the counter and its enable survive a reset.
        kit::board_rig rig(kit::board_image(91, 2, 1));
        auto& b = kit::board_as<cart_mapper_091>(rig);
        // Counter 1 and enable 1 are set before the reset.
        kit::apply(rig, {{0x7002, 1}, {0x7003, 1}});
        rig.reset();
        EXPECT_EQ(b.irq_counter, 1);
        EXPECT_EQ(b.irq_enabled, 1);
        rig.ppu().regs[1] = 0x18;
        EXPECT_EQ(kit::drive_lines(b, {0, 1}), (std::vector<kit::irq_event>{{1, 1}}));
    }
    {
        // 33: the variant follows the CRC, the counter is cleared.
        kit::board_rig rig(kit::board_image(33, 2, 1, 0, kMapper33Crc));
        auto& b = kit::board_as<cart_mapper_033>(rig);
        // The matching CRC sets crc_variant.
        EXPECT_EQ(b.crc_variant, 1);
        kit::apply(rig, {{0xC000, 5}, {0xC001, 1}});
        // Cleared by hand, the flag returns to 1 on reset because the reset reads the CRC again.
        b.crc_variant = 0;
        rig.reset();
        EXPECT_EQ(b.crc_variant, 1);
        // The counter and enable loaded through $C000/$C001 are cleared by the reset.
        EXPECT_EQ(b.irq_counter, 0);
        EXPECT_EQ(b.irq_enabled, 0);
    }
}

}  // namespace
