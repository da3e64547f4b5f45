// Mapper 90: the multiplier, the PRG arrangements (one with PRG ROM at $6000), the CHR
// granularities with 16-bit bank numbers, name tables from CHR ROM and the rule that
// turns them off, and the down-counter of rendered lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cart_mapper.h"
#include "core/nes_ppu.h"
#include "mappers/mapper_090.h"
#include "support/board_kit.h"
#include "support/board_table.h"

namespace {

using kit::kHorz;
using kit::kOne0;
using kit::kRamPages;
using kit::kVert;
using kit::R;

// PRG registers 0-3 = 1, 2, 3, 4.
const kit::write_list kPrgRegs = {{0x8000, 1}, {0x8001, 2}, {0x8002, 3}, {0x8003, 4}};
// Name-table registers 0-3 = 8, 9, 10, 11: none names its own index.
const kit::write_list kNtRegs = {{0xB000, 8}, {0xB001, 9}, {0xB002, 10}, {0xB003, 11}};

// 128 KB PRG (n = 16) and 256 KB CHR (c = 256) unless the row says otherwise. A $D000
// write also rebuilds the name tables, so rows with one show the layout of mirroring 0
// (vertical).
std::vector<kit::board_case> bank_cases() {
    const std::string kLast32 = "P12 P13 P14 P15";
    return {
        {"reset", 90, 8, 32, {}, kLast32, R(0), kHorz},
        {"reset_chr_ram", 90, 8, 0, {}, kLast32, kRamPages, kHorz},
        {"reset_keeps_header_layout", 90, 8, 32, {}, kLast32, R(0), kVert, 0x01},
        // ---- PRG
        {"prg_mode0_ignores_registers", 90, 8, 32, kPrgRegs, kLast32, R(0), kHorz},
        {"prg_mode1", 90, 8, 32, kit::join({kPrgRegs, {{0xD000, 0x01}}}), "P4 P5 P14 P15", R(0), kVert},
        {"prg_mode2", 90, 8, 32, kit::join({kPrgRegs, {{0xD000, 0x02}}}), "", R(0), kVert, 0, {}, "S0 P1 P2 P3 P15"},
        {"prg_mode2_rom_at_6000", 90, 8, 32, kit::join({kPrgRegs, {{0xD000, 0x82}}}), "", R(0), kVert, 0, {},
         "P4 P1 P2 P3 P15"},
        {"prg_mode2_last_switchable", 90, 8, 32, kit::join({kPrgRegs, {{0xD000, 0x86}}}), "", R(0), kVert, 0, {},
         "S0 P1 P2 P3 P4"},
        {"prg_mode2_6000_stays_until_remapped", 90, 8, 32, kit::join({kPrgRegs, {{0xD000, 0x82}, {0xD000, 0x86}}}), "",
         R(0), kVert, 0, {}, "P4 P1 P2 P3 P4"},
        {"prg_mode2_6000_follows_register_3", 90, 8, 32,
         kit::join({kPrgRegs, {{0xD000, 0x82}, {0x8003, 9}, {0x8000, 7}}}), "", R(0), kVert, 0, {},
         "P9 P7 P2 P3 P15"},
        {"prg_mode3", 90, 8, 32, kit::join({kPrgRegs, {{0xD000, 0x03}}}), "P4 P3 P2 P1", R(0), kVert},
        {"prg_register_write_syncs", 90, 8, 32, {{0xD000, 0x03}, {0x8000, 5}}, "P15 P14 P13 P5", R(0), kVert},
        // 48 KB (n = 6, mask 7): page 7 is past the end and is skipped alone.
        {"prg_reset_48k", 90, 3, 32, {}, "P2 P3 P4 P5", R(0), kHorz},
        {"prg_mode3_48k_skips_one_page", 90, 3, 32, {{0x8000, 1}, {0x8001, 2}, {0x8002, 3}, {0x8003, 7}, {0xD000, 3}},
         "P2 P3 P2 P1", R(0), kVert},
        // ---- CHR: b[k] = low | high << 8; the reset leaves low[k] = k
        {"chr_mode0", 90, 8, 32, {{0x9000, 3}}, kLast32, R(24), kHorz},
        {"chr_mode0_high_byte_wraps", 90, 8, 32, {{0x9000, 3}, {0xA000, 1}}, kLast32, R(24), kHorz},
        {"chr_mode0_unnamed_registers", 90, 8, 32, {{0x9001, 9}, {0x9007, 9}}, kLast32, R(0), kHorz},
        {"chr_mode1", 90, 8, 32, {{0x9000, 2}, {0x9004, 5}, {0xD000, 0x08}}, kLast32,
         kit::cat(R(8, 4), R(20, 4)), kVert},
        {"chr_mode2", 90, 8, 32, {{0x9000, 1}, {0x9002, 2}, {0x9004, 3}, {0x9006, 4}, {0xD000, 0x10}}, kLast32,
         R(2), kVert},
        {"chr_mode3", 90, 8, 32, {{0xD000, 0x18}, {0x9000, 0x10}, {0x9007, 0x77}}, kLast32,
         R({0x10, 1, 2, 3, 4, 5, 6, 0x77}), kVert},
        {"chr_mode3_high_byte", 90, 8, 64, {{0xD000, 0x18}, {0x9003, 3}, {0xA003, 1}, {0xA004, 2}}, kLast32,
         R({0, 1, 2, 0x103, 0x4, 5, 6, 7}), kVert},
        // 24 KB CHR (c = 24, mask 31): pages 24-31 are past the end and skipped alone.
        {"chr_mode3_24k_skips_pages", 90, 8, 3, {{0xD000, 0x18}, {0x9001, 0x19}, {0x9002, 0x25}}, kLast32,
         R({0, 1, 5, 3, 4, 5, 6, 7}), kVert},
        // ---- name tables
        {"nt_layout_vertical", 90, 8, 32, {{0xD001, 0}}, kLast32, R(0), kVert, 0x01},
        {"nt_layout_horizontal", 90, 8, 32, {{0xD001, 0xFD}}, kLast32, R(0), kHorz, 0x01},
        {"nt_layout_one_screen_2", 90, 8, 32, {{0xD001, 2}}, kLast32, R(0), kOne0},
        {"nt_layout_one_screen_3", 90, 8, 32, {{0xD001, 3}}, kLast32, R(0), kOne0},
        {"nt_from_chr", 90, 8, 32, kit::join({kNtRegs, {{0xD000, 0x20}}}), kLast32, R(0), R(8, 4)},
        {"nt_register_on_its_index_turns_off", 90, 8, 32, kit::join({kNtRegs, {{0xD000, 0x20}, {0xB000, 0}}}), kLast32,
         R(0), R(8, 4)},
        {"nt_off_then_layout", 90, 8, 32, kit::join({kNtRegs, {{0xD000, 0x20}, {0xB002, 2}, {0xD001, 0}}}), kLast32,
         R(0), kVert},
        {"nt_d000_right_after_reset", 90, 8, 32, {{0xD000, 0x20}}, kLast32, R(0), kHorz},
        {"nt_d000_right_after_reset_then_layout", 90, 8, 32, {{0xD000, 0x20}, {0xD001, 0}}, kLast32, R(0), kVert},
        {"nt_high_byte_breaks_the_match", 90, 8, 32, kit::join({kNtRegs, {{0xB000, 0}, {0xB004, 1}, {0xD000, 0x20}}}),
         kLast32, R(0), R({0, 9, 10, 11})},
        {"nt_past_the_chr_end_stays", 90, 8, 3, {{0xB000, 8}, {0xB001, 9}, {0xB002, 10}, {0xB003, 30}, {0xD000, 0x20}},
         kLast32, R(0), "R8 R9 R10 N1"},
        // Each name-table write applies the layout while the flag is clear (mirroring 0: vertical).
        {"nt_chr_ram_maps_no_chr", 90, 8, 0, kit::join({kNtRegs, {{0xD000, 0x20}}}), kLast32, kRamPages, kVert},
        // ---- addresses outside the registers
        {"not_decoded", 90, 8, 32,
         {{0x8004, 5}, {0x8FFF, 5}, {0x9008, 5}, {0xA008, 5}, {0xB008, 5}, {0xC000, 5}, {0xC001, 5}, {0xC006, 5},
          {0xD002, 0x1B}, {0xD100, 0x1B}, {0xE000, 0x1B}, {0xF000, 0x1B}},
         kLast32, R(0), kHorz},
    };
}
KIT_BOARD_TABLE(Mapper90Banks, bank_cases());

// The counter steps on rendered lines 0-239 only, enabled or not.
std::vector<kit::irq_case> irq_cases() {
    const kit::write_list two = {{0xC005, 2}, {0xC003, 0}};
    return {
        {"two", 90, 2, 1, two, 2, {{0, 2}}, 1},
        {"two_background_only", 90, 2, 1, two, 2, {{0, 2}}, 1, 0x08},
        {"two_sprites_only", 90, 2, 1, two, 2, {{0, 2}}, 1, 0x10},
        {"two_not_shown", 90, 2, 1, two, 2, {}, 0, 0x06},
        {"c004_enables", 90, 2, 1, {{0xC005, 2}, {0xC004, 0}}, 1, {{0, 2}}, 1},
        {"c002_disables", 90, 2, 1, {{0xC005, 2}, {0xC003, 0}, {0xC002, 0}}, 1, {}, 0},
        {"enable_loads_the_reload", 90, 2, 1, {{0xC005, 5}, {0xC003, 0}}, 1, {{0, 5}}, 1},
        {"enable_while_enabled_loads_nothing", 90, 2, 1, {{0xC005, 5}, {0xC003, 0}, {0xC005, 9}, {0xC004, 0}}, 1,
         {{0, 9}}, 1},
        {"blank_lines_do_not_count", 90, 2, 1, {{0xC005, 240}, {0xC003, 0}}, 2, {{1, 0}}, 1},
        {"c000_and_c001_do_nothing", 90, 2, 1, {{0xC005, 2}, {0xC000, 0}, {0xC001, 0}}, 1, {}, 0},
    };
}
KIT_IRQ_TABLE(Mapper90Counter, irq_cases());

TEST(Mapper90Counter, RunningOutClearsTheReload) {
    kit::board_rig rig(kit::board_image(90, 2, 1));
    auto& b = kit::board_as<cart_mapper_090>(rig);
    rig.ppu().regs[1] = 0x18;
    kit::apply(rig, {{0xC005, 2}, {0xC003, 0}});
    EXPECT_EQ(kit::drive_lines(b, {0, 1, 2, 3}), (std::vector<kit::irq_event>{{2, 2}}));
    EXPECT_EQ(b.irq_counter, 0);
    EXPECT_EQ(b.irq_reload, 0);
    EXPECT_EQ(b.irq_enabled, 0);
    // An enable now loads 0 and fires on the next counted line.
    rig.write(0xC003, 0);
    EXPECT_EQ(kit::drive_lines(b, {250, 5}), (std::vector<kit::irq_event>{{1, 5}}));

    // The counter runs while disabled: run out with the IRQ off, then enable.
    rig.write(0xC005, 3);
    EXPECT_TRUE(kit::drive_lines(b, {0, 1, 2, 3}).empty());
    EXPECT_EQ(b.irq_reload, 0);
    rig.write(0xC004, 0);
    EXPECT_EQ(kit::drive_lines(b, {4}), (std::vector<kit::irq_event>{{0, 4}}));

    // An IRQ dropped while the CPU's I flag is set is not repeated.
    kit::apply(rig, {{0xC005, 1}, {0xC003, 0}});
    EXPECT_TRUE(kit::drive_lines(b, {0, 1}, false).empty());
    EXPECT_TRUE(kit::drive_lines(b, {2, 3, 4}).empty());
}

TEST(Mapper90Multiplier, LowByteOfTheProductAt5000) {
    kit::board_rig rig(kit::board_image(90, 8, 32));
    kit::apply(rig, {{0x5000, 0x12}, {0x5001, 0x34}});
    EXPECT_EQ(rig.read(0x5000), 0xA8);  // 0x12 * 0x34 = 0x3A8
    EXPECT_EQ(rig.read(0x5001), 0x50);
    EXPECT_EQ(rig.read(0x4FFF), 0x4F);
    EXPECT_EQ(rig.read(0x5002), 0x50);
    kit::apply(rig, {{0x5000, 0xFF}, {0x5001, 0xFF}});
    EXPECT_EQ(rig.read(0x5000), 0x01);  // 0xFE01
    // Other writes of $4018-$5FFF change neither operand.
    kit::apply(rig, {{0x5002, 7}, {0x4FFF, 7}, {0x5100, 7}});
    EXPECT_EQ(rig.read(0x5000), 0x01);
    // The operands survive a reset.
    rig.reset();
    EXPECT_EQ(rig.read(0x5000), 0x01);
}

// What a reset sets and what it keeps: the bank registers come back, the mode bytes stay.
TEST(Mapper90Resets, BankRegistersBackModesKept) {
    kit::board_rig rig(kit::board_image(90, 8, 32));
    auto& b = kit::board_as<cart_mapper_090>(rig);
    kit::apply(rig, kit::join({kPrgRegs, kNtRegs, {{0xD000, 0xBB}, {0xD001, 2}, {0xA005, 9}, {0xC005, 7}, {0xC003, 0}}}));
    rig.reset();
    EXPECT_EQ(rig.prg6(), "S0 P12 P13 P14 P15");
    EXPECT_EQ(rig.chr(), R(0));
    EXPECT_EQ(rig.nt(), kHorz);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.prg_regs[i], 12 + i);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(b.chr_low[k], k);
        EXPECT_EQ(b.chr_high[k], 0);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.nt_low[i] | b.nt_high[i], 0);
    EXPECT_EQ(b.irq_counter | b.irq_reload | b.irq_enabled, 0);
    EXPECT_EQ(b.prg_mode, 3);
    EXPECT_EQ(b.prg_at_6000, 0x80);
    EXPECT_EQ(b.chr_mode, 3);
    EXPECT_EQ(b.nt_from_chr, 0x20);
    EXPECT_EQ(b.mirroring, 2);
    // The kept 1 KB mode maps the reset's CHR registers on the next CHR write.
    rig.write(0x9002, 0x40);
    EXPECT_EQ(rig.chr(), R({0, 1, 0x40, 3, 4, 5, 6, 7}));
}

// A state brings back the PRG ROM page at $6000 and the name tables on CHR ROM; the
// board's registers are not in it.
TEST(Mapper90States, RomAt6000AndChrNameTables) {
    kit::machine_rig rig(kit::board_image(90, 8, 32));
    kit::apply(rig, kit::join({kPrgRegs, kNtRegs, {{0xD000, 0xA2}}}));
    ASSERT_EQ(rig.prg6(), "P4 P1 P2 P3 P15");
    ASSERT_EQ(rig.nt(), R(8, 4));
    ASSERT_TRUE(kit::save_reset_load(rig, [&] {
        EXPECT_EQ(rig.prg6(), "S0 P12 P13 P14 P15");
        EXPECT_EQ(rig.nt(), kHorz);
    }));
    EXPECT_EQ(rig.prg6(), "P4 P1 P2 P3 P15");
    EXPECT_EQ(rig.chr(), R(0));
    EXPECT_EQ(rig.nt(), R(8, 4));
}

}  // namespace
