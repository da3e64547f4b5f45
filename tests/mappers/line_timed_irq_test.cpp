// Mappers 40, 42, 50, 117 and 160: register writes -> pages, and IRQs timed in whole lines
// of the frame, counted on every line whether or not the picture is shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/cart_mapper.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "core/save_state.h"
#include "mappers/line_timed_irq.h"
#include "support/board_kit.h"
#include "support/board_table.h"
#include "support/test_screen.h"
#include "support/temp_dir.h"

namespace {

using kit::kHorz;
using kit::kOne0;
using kit::kRamPages;
using kit::kVert;
using kit::R;

// The pattern pages of a table row that leaves CHR ROM as the reset mapped it.
const std::string kChr0 = R(0);

// Mappers 40, 42 and 50 on 128 KB PRG (n = 16) unless the row says otherwise; 117 and
// 160 on 128 KB PRG and 128 KB CHR.
std::vector<kit::board_case> bank_cases() {
    return {
        // ---- 40: $6000 shows PRG page 6, $E000 switches $C000
        {"m40_reset", 40, 4, 1, {}, "", kChr0, kHorz, 0, {}, "P6 P4 P5 P0 P7"},
        {"m40_reset_chr_ram", 40, 4, 0, {}, "", kRamPages, kHorz, 0, {}, "P6 P4 P5 P0 P7"},
        {"m40_e000", 40, 4, 1, {{0xE000, 3}}, "", kChr0, kHorz, 0, {}, "P6 P4 P5 P3 P7"},
        {"m40_e000_low_3_bits", 40, 4, 1, {{0xFFFF, 0xFE}}, "", kChr0, kHorz, 0, {}, "P6 P4 P5 P6 P7"},
        {"m40_other_windows_map_nothing", 40, 4, 1, {{0x8000, 3}, {0xA000, 3}, {0xC000, 3}, {0xDFFF, 3}}, "", kChr0,
         kHorz, 0, {}, "P6 P4 P5 P0 P7"},
        // ---- 42: PRG ROM page 0 at $6000, the last 32 KB at $8000
        {"m42_reset", 42, 8, 1, {}, "", kChr0, kHorz, 0, {}, "P0 P12 P13 P14 P15"},
        {"m42_reset_chr_ram", 42, 8, 0, {}, "", kRamPages, kHorz, 0, {}, "P0 P12 P13 P14 P15"},
        {"m42_reset_32k", 42, 2, 1, {}, "", kChr0, kHorz, 0, {}, "P0 P0 P1 P2 P3"},
        {"m42_e000_low_4_bits", 42, 8, 1, {{0xE000, 0x13}}, "", kChr0, kHorz, 0, {}, "P3 P12 P13 P14 P15"},
        {"m42_e000_mirror", 42, 8, 1, {{0xFFFC, 0x0B}}, "", kChr0, kHorz, 0, {}, "P11 P12 P13 P14 P15"},
        {"m42_horizontal", 42, 8, 1, {{0xE001, 0x08}}, "", kChr0, kHorz, 0x01, {}, "P0 P12 P13 P14 P15"},
        {"m42_vertical", 42, 8, 1, {{0xFFFD, 0xF7}}, "", kChr0, kVert, 0, {}, "P0 P12 P13 P14 P15"},
        {"m42_not_decoded", 42, 8, 1, {{0xE003, 5}, {0x8000, 5}, {0xA001, 0x08}, {0xC000, 5}, {0xDFFC, 5}}, "", kChr0,
         kVert, 0x01, {}, "P0 P12 P13 P14 P15"},
        // ---- 50: registers where (A AND $E060) = $4020; V bits 3, 0, 2, 1 are bank bits 3-0
        {"m50_reset", 50, 8, 1, {}, "", kChr0, kHorz, 0, {}, "P15 P8 P9 P0 P11"},
        {"m50_bank_bit2", 50, 8, 1, {{0x4020, 0x01}}, "", kChr0, kHorz, 0, {}, "P15 P8 P9 P4 P11"},
        {"m50_bank_bit0", 50, 8, 1, {{0x4020, 0x02}}, "", kChr0, kHorz, 0, {}, "P15 P8 P9 P1 P11"},
        {"m50_bank_bit1", 50, 8, 1, {{0x4020, 0x04}}, "", kChr0, kHorz, 0, {}, "P15 P8 P9 P2 P11"},
        {"m50_bank_15", 50, 8, 1, {{0x4020, 0x0F}}, "", kChr0, kHorz, 0, {}, "P15 P8 P9 P15 P11"},
        {"m50_register_mirror", 50, 8, 1, {{0x5EBF, 0x08}}, "", kChr0, kHorz, 0, {}, "P15 P8 P9 P8 P11"},
        {"m50_not_decoded", 50, 8, 1, {{0x4060, 1}, {0x4040, 1}, {0x4120, 1}, {0x6020, 1}, {0x8020, 1}}, "", kChr0,
         kHorz, 0, {}, "P15 P8 P9 P0 P11"},
        // ---- 117
        {"m117_reset", 117, 8, 16, {}, "P0 P1 P14 P15", kChr0, kHorz},
        {"m117_reset_chr_ram", 117, 8, 0, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"m117_prg", 117, 8, 16, {{0x8000, 3}, {0x8001, 4}, {0x8002, 5}}, "P3 P4 P5 P15", kChr0, kHorz},
        {"m117_chr", 117, 8, 16,
         {{0xA000, 0x10}, {0xA001, 0x11}, {0xA002, 0x12}, {0xA003, 0x13}, {0xA004, 0x14}, {0xA005, 0x15},
          {0xA006, 0x16}, {0xA007, 0x7F}},
         "P0 P1 P14 P15", R({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x7F}), kHorz},
        {"m117_not_decoded", 117, 8, 16,
         {{0x8003, 3}, {0x8100, 3}, {0xA008, 3}, {0xA100, 3}, {0xC000, 3}, {0xE001, 3}, {0xFFFF, 3}}, "P0 P1 P14 P15",
         kChr0, kHorz},
        // ---- 160: the reset leaves the pattern pages on pattern RAM, as the PPU's reset put them
        {"m160_reset", 160, 8, 16, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"m160_prg", 160, 8, 16, {{0x8000, 3}, {0x8001, 4}, {0x8002, 5}}, "P3 P4 P5 P15", kRamPages, kHorz},
        {"m160_chr", 160, 8, 16,
         {{0x9000, 0x2B}, {0x9001, 0x11}, {0x9002, 0x12}, {0x9003, 0x13}, {0x9004, 0x14}, {0x9005, 0x15},
          {0x9006, 0x16}, {0x9007, 0x7F}},
         "P0 P1 P14 P15", R({0x2B, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x7F}), kHorz},
        {"m160_not_decoded", 160, 8, 16,
         {{0x8003, 3}, {0x9008, 3}, {0x9100, 3}, {0xA000, 3}, {0xC004, 3}, {0xE000, 3}}, "P0 P1 P14 P15", kRamPages,
         kHorz},
    };
}
KIT_BOARD_TABLE(LineTimedIrqBanks, bank_cases());

// The first IRQs and their number over whole frames. None of these boards looks at
// rendering: each timing row is run shown and not shown.
std::vector<kit::irq_case> irq_cases() {
    const kit::write_list m42 = {{0xE002, 0}, {0xE002, 2}};
    const kit::write_list m117 = {{0xC001, 100}, {0xE000, 1}};
    const kit::write_list m160 = {{0xC001, 0xF0}, {0xC000, 0}};
    return {
        // ---- 40: the 37th call after $A000, once
        {"m40_armed", 40, 4, 1, {{0xA000, 0}}, 3, {{0, 36}}, 1},
        {"m40_armed_not_shown", 40, 4, 1, {{0xBFFF, 0}}, 3, {{0, 36}}, 1, 0x00},
        {"m40_8000_cancels", 40, 4, 1, {{0xA000, 0}, {0x9FFF, 0}}, 2, {}, 0},
        {"m40_c000_keeps_it", 40, 4, 1, {{0xA000, 0}, {0xC000, 0}, {0xE000, 1}}, 2, {{0, 36}}, 1},
        // ---- 42: the 215th call after enabling from a cleared counter, then off
        {"m42_enabled", 42, 8, 1, m42, 3, {{0, 214}}, 1},
        {"m42_enabled_not_shown", 42, 8, 1, m42, 3, {{0, 214}}, 1, 0x00},
        {"m42_enable_is_bit1", 42, 8, 1, {{0xE002, 0xFD}}, 2, {}, 0},
        {"m42_cleared_again", 42, 8, 1, {{0xE002, 2}, {0xE002, 0}}, 2, {}, 0},
        // ---- 50: line 21 of every frame
        {"m50_every_frame", 50, 8, 1, {{0x4120, 1}}, 3, {{0, 21}, {1, 21}, {2, 21}}, 3},
        {"m50_every_frame_not_shown", 50, 8, 1, {{0x4120, 1}}, 3, {{0, 21}, {1, 21}, {2, 21}}, 3, 0x00},
        {"m50_enable_mirror", 50, 8, 1, {{0x5FBF, 0xFF}}, 1, {{0, 21}}, 1},
        {"m50_enable_is_bit0", 50, 8, 1, {{0x4120, 1}, {0x4120, 0xFE}}, 2, {}, 0},
        {"m50_not_a_register", 50, 8, 1, {{0x4160, 1}, {0x4100, 1}}, 2, {}, 0},
        // ---- 117: the written line, once per write
        {"m117_line_100", 117, 8, 16, m117, 3, {{0, 100}}, 1},
        {"m117_line_100_not_shown", 117, 8, 16, m117, 3, {{0, 100}}, 1, 0x00},
        {"m117_enabled_by_reset", 117, 8, 16, {{0xC003, 255}}, 2, {{0, 255}}, 1},
        {"m117_c002", 117, 8, 16, {{0xC002, 1}}, 2, {{0, 1}}, 1},
        {"m117_line_0_disarms", 117, 8, 16, {{0xC001, 100}, {0xC001, 0}}, 2, {}, 0},
        {"m117_e000_disables", 117, 8, 16, {{0xC001, 100}, {0xE000, 0xFE}}, 2, {}, 0},
        {"m117_c000_is_not_a_line", 117, 8, 16, {{0xC000, 100}, {0xC004, 100}}, 2, {}, 0},
        // ---- 160: the up-counter of all lines fires from 255, then off
        {"m160_f0", 160, 8, 16, m160, 2, {{0, 15}}, 1},
        {"m160_f0_not_shown", 160, 8, 16, m160, 2, {{0, 15}}, 1, 0x00},
        {"m160_reload_0_disables", 160, 8, 16, {{0xC001, 0}, {0xC000, 0}}, 2, {}, 0},
        {"m160_c003_sets_the_count", 160, 8, 16, {{0xC001, 0xF0}, {0xC000, 0}, {0xC003, 0}}, 2, {{0, 255}}, 1},
        {"m160_reload_1", 160, 8, 16, {{0xC001, 1}, {0xC000, 0}}, 2, {{0, 254}}, 1},
        {"m160_c002_stops", 160, 8, 16, kit::join({m160, {{0xC002, 0}}}), 2, {}, 0},
    };
}
KIT_IRQ_TABLE(LineTimedIrqCounters, irq_cases());

// Arming during a line: the IRQ comes at the 37th call after the write, once, and a
// re-arm after it gives exactly one more.
TEST(LineTimedIrqCounters, Mapper40OneIrqPerArming) {
    kit::board_rig rig(kit::board_image(40, 4, 1));
    auto& b = kit::board_as<cart_mapper_040>(rig);
    std::vector<int> lines;
    for (int line = 200; line <= 261; ++line) lines.push_back(line);
    rig.write(0xA000, 0);
    EXPECT_EQ(kit::drive_lines(b, lines), (std::vector<kit::irq_event>{{36, 236}}));
    // The count stopped at 0: nothing more, however long the enable stays set.
    EXPECT_EQ(b.irq_lines_left, 0u);
    EXPECT_EQ(b.irq_enabled, 1);
    EXPECT_TRUE(kit::drive_frames(b, 20).empty());
    EXPECT_EQ(b.irq_lines_left, 0u);

    rig.write(0xA000, 0);
    EXPECT_EQ(kit::drive_frames(b, 2).size(), 1u);

    // Re-arming while armed starts the 37 lines again.
    rig.write(0xA000, 0);
    EXPECT_TRUE(kit::drive_lines(b, std::vector<int>(20, 0)).empty());
    rig.write(0xA000, 0);
    EXPECT_EQ(kit::drive_lines(b, std::vector<int>(40, 0)), (std::vector<kit::irq_event>{{36, 0}}));
}

TEST(LineTimedIrqCounters, Mapper42CounterStaysAt215) {
    kit::board_rig rig(kit::board_image(42, 8, 1));
    auto& b = kit::board_as<cart_mapper_042>(rig);
    kit::apply(rig, {{0xE002, 0}, {0xE002, 2}});
    EXPECT_EQ(kit::drive_frames(b, 1).size(), 1u);
    EXPECT_EQ(b.irq_counter, 215);
    EXPECT_EQ(b.irq_enabled, 0);
    // Enabling again without a clearing write fires at the very next call.
    rig.write(0xE002, 2);
    EXPECT_EQ(kit::drive_lines(b, {7, 8}), (std::vector<kit::irq_event>{{0, 7}}));
    // A clearing write starts the count from 0 again.
    kit::apply(rig, {{0xE002, 0}, {0xE002, 2}});
    EXPECT_TRUE(kit::drive_lines(b, std::vector<int>(100, 0)).empty());
    EXPECT_EQ(b.irq_counter, 100);
    // The IRQ members survive a reset.
    rig.reset();
    EXPECT_EQ(b.irq_counter, 100);
    EXPECT_EQ(b.irq_enabled, 1);
    EXPECT_EQ(kit::drive_lines(b, std::vector<int>(115, 0)), (std::vector<kit::irq_event>{{114, 0}}));
}

TEST(LineTimedIrqCounters, Mapper117OneIrqPerWrite) {
    kit::board_rig rig(kit::board_image(117, 8, 16));
    auto& b = kit::board_as<cart_mapper_117>(rig);
    rig.write(0xC001, 100);
    EXPECT_EQ(kit::drive_frames(b, 3), (std::vector<kit::irq_event>{{100, 100}}));
    EXPECT_EQ(b.irq_armed, 0);
    // Lines above 255 never match.
    rig.write(0xC001, 255);
    EXPECT_TRUE(kit::drive_lines(b, {256, 261, 511}).empty());
    EXPECT_EQ(kit::drive_lines(b, {255}).size(), 1u);
    // The reset disarms and enables.
    kit::apply(rig, {{0xC001, 50}, {0xE000, 0}});
    rig.reset();
    EXPECT_EQ(b.irq_line, 0);
    EXPECT_EQ(b.irq_armed, 0);
    EXPECT_EQ(b.irq_enabled, 1);
    EXPECT_TRUE(kit::drive_frames(b, 1).empty());
}

// Mapper 160's CHR layouts, mapped by the board itself at fixed lines of the frame.
struct layout_row {
    const char* label;
    kit::write_list writes;
    int upto;             // drive lines 0..upto
    std::string chr;      // what the pattern pages show then
    uint8_t probe = 0;    // the name-table byte layout 4 tests at line 64
};

class Mapper160Layouts : public ::testing::TestWithParam<layout_row> {};

TEST_P(Mapper160Layouts, PagesAfterLines) {
    const layout_row& r = GetParam();
    kit::board_rig rig(kit::board_image(160, 8, 16));
    kit::apply(rig, r.writes);
    rig.ppu().page[8][0x150] = r.probe;
    std::vector<int> lines;
    for (int line = 0; line <= r.upto; ++line) lines.push_back(line);
    kit::drive_lines(rig.board(), lines);
    EXPECT_EQ(rig.chr(), r.chr);
}

// CHR ROM page `first` on pattern page 0 (a $9000 write), pattern RAM elsewhere.
std::string page0_then_ram(int first) { return kit::cat(R({first}), "V1 V2 V3 V4 V5 V6 V7"); }
// CHR ROM pages first..first+3 on pattern pages 0-3, pattern RAM above.
std::string low_half_then_ram(int first) { return kit::cat(R(first, 4), "V4 V5 V6 V7"); }

INSTANTIATE_TEST_SUITE_P(
    Table, Mapper160Layouts,
    ::testing::Values(
        layout_row{"none_written", {}, 261, kRamPages},
        layout_row{"layout1_line0", {{0x9000, 0x2B}}, 0, R({88, 89, 90, 91, 88, 89, 90, 91})},
        layout_row{"layout1_before_line0", {{0x9000, 0x2B}}, -1, page0_then_ram(0x2B)},
        layout_row{"layout2", {{0x9000, 0xA8}}, 0, R({120, 121, 122, 123, 120, 121, 122, 123})},
        layout_row{"layout2_kept_by_e8", {{0x9000, 0xA8}, {0x9002, 0xE8}}, 0, R({120, 121, 122, 123, 120, 121, 122, 123})},
        layout_row{"layout2_dropped", {{0x9000, 0xA8}, {0x9002, 0x10}}, 261, "R40 V1 R16 V3 V4 V5 V6 V7"},
        layout_row{"layout3", {{0x9000, 0x1F}}, 0, R({124, 125, 126, 127, 124, 125, 126, 127})},
        layout_row{"layout4_line64_probe_10", {{0x9000, 0x7C}}, 64, low_half_then_ram(104), 10},
        layout_row{"layout4_line64_probe_other", {{0x9000, 0x7C}}, 64, low_half_then_ram(108), 11},
        layout_row{"layout4_line128", {{0x9000, 0x7C}}, 128, low_half_then_ram(104), 11},
        layout_row{"layout4_nothing_at_line0", {{0x9000, 0x7C}}, 63, page0_then_ram(0x7C)},
        layout_row{"layout5_line0", {{0x9000, 0x18}}, 127, R(112)},
        layout_row{"layout5_line128", {{0x9000, 0x18}}, 128, R({116, 117, 118, 119, 116, 117, 118, 119})},
        layout_row{"layout5_line239", {{0x9000, 0x18}}, 239, R(112)},
        layout_row{"layout6_line0", {{0x9000, 0x60}}, 159, R({92, 93, 94, 95, 124, 125, 126, 127})},
        layout_row{"layout6_line160", {{0x9000, 0x60}}, 160, R({96, 97, 94, 95, 124, 125, 126, 127})},
        layout_row{"other_value_layout0", {{0x9000, 0x2B}, {0x9000, 0x2C}}, 261, page0_then_ram(0x2C)}),
    [](const ::testing::TestParamInfo<layout_row>& info) { return std::string(info.param.label); });

// A layout on a smaller CHR ROM wraps under the page mask, and a group whose pages still
// reach past the ROM is refused whole.
TEST(Mapper160LayoutsSmallChr, WrapOrRefuse) {
    {
        kit::board_rig rig(kit::board_image(160, 8, 4));  // 32 pages, mask 31
        rig.write(0x9000, 0x2B);
        kit::drive_lines(rig.board(), {0});
        EXPECT_EQ(rig.chr(), R({24, 25, 26, 27, 24, 25, 26, 27}));
    }
    {
        kit::board_rig rig(kit::board_image(160, 8, 3));  // 24 pages, mask 31: 88 -> 24 is past the end
        rig.write(0x9000, 0x2B);
        kit::drive_lines(rig.board(), {0});
        EXPECT_EQ(rig.chr(), page0_then_ram(0x0B));
    }
}

// 40's two IRQ members go into a state and come back exactly: no IRQ after restoring a
// state taken after the IRQ fired, the rest of the count after one taken before it.
TEST(LineTimedIrqStates, Mapper40SurvivesSaveAndRestore) {
    {
        kit::machine_rig rig(kit::board_image(40, 4, 1));
        rig.write(0xA000, 0);
        ASSERT_EQ(kit::drive_frames(rig.board(), 1).size(), 1u);
        const auto saved = kit::board_bytes(rig.board());
        ASSERT_TRUE(kit::save_reset_load(rig));
        EXPECT_EQ(kit::board_bytes(rig.board()), saved);
        EXPECT_TRUE(kit::drive_frames(rig.board(), 4).empty());
        EXPECT_EQ(rig.prg6(), "P6 P4 P5 P0 P7");
    }
    {
        kit::machine_rig rig(kit::board_image(40, 4, 1));
        kit::apply(rig, {{0xE000, 2}, {0xA000, 0}});
        ASSERT_TRUE(kit::drive_lines(rig.board(), std::vector<int>(10, 0)).empty());
        ASSERT_TRUE(kit::save_reset_load(rig, [&] {
            EXPECT_EQ(kit::board_as<cart_mapper_040>(rig).irq_enabled, 0);
        }));
        auto& b = kit::board_as<cart_mapper_040>(rig);
        EXPECT_EQ(b.irq_lines_left, 27u);
        EXPECT_EQ(b.irq_enabled, 1);
        EXPECT_EQ(rig.prg6(), "P6 P4 P5 P2 P7");
        EXPECT_EQ(kit::drive_frames(rig.board(), 2), (std::vector<kit::irq_event>{{26, 26}}));
    }
}

// The restored bytes are checked: a count above 37 is one that ran out already.
TEST(LineTimedIrqStates, Mapper40RestoredBytesAreRangeChecked) {
    struct row {
        uint8_t lines, enabled;
        uint32_t lines_after;
        uint8_t enabled_after;
        std::vector<kit::irq_event> fires;
    };
    const row rows[] = {
        {37, 1, 37, 1, {{36, 36}}},
        {1, 1, 1, 1, {{0, 0}}},
        {0, 1, 0, 1, {}},
        {38, 1, 0, 1, {}},
        {0xFF, 1, 0, 1, {}},
        {5, 0x80, 5, 1, {{4, 4}}},
        {5, 0, 5, 0, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.lines) << "/" << int(r.enabled));
        kit::board_rig rig(kit::board_image(40, 4, 1));
        auto& b = kit::board_as<cart_mapper_040>(rig);
        uint8_t data[128] = {r.lines, r.enabled};
        b.restore_state_bytes(data, true);
        EXPECT_EQ(b.irq_lines_left, r.lines_after);
        EXPECT_EQ(b.irq_enabled, r.enabled_after);
        EXPECT_EQ(kit::drive_frames(b, 1), r.fires);
    }
}

// A frame-loop run of mapper 40 through a save, a reset and a load. The NMI arms the
// IRQ (every frame, or only the first time) and the IRQ handler only counts, leaving the
// enable set, so after a spent arming only the stopped count keeps the IRQ away.
kit::bytes mapper40_program(bool arm_once) {
    kit::bytes prg = kit::tagged_prg(8);
    kit::put_code(prg, 7, 0xE100, {
        0x78, 0xA2, 0xFF, 0x9A,                    // SEI; LDX #$FF; TXS
        0xA9, 0x40, 0x8D, 0x17, 0x40,              // no APU frame IRQ
        0xA9, 0x00, 0x85, 0x10, 0x85, 0x11, 0x85, 0x12,
        0xA9, 0x80, 0x8D, 0x00, 0x20,              // NMI on
        0x58,                                      // CLI
        0x4C, 0x17, 0xE1,                          // loop: JMP loop
    });
    const uint8_t once_lo = arm_once ? 0xE6 : 0xEA, once_hi = arm_once ? 0x12 : 0xEA;  // INC $12 or NOPs
    kit::put_code(prg, 7, 0xE140, {
        0x48, 0xA5, 0x12, 0xD0, 0x05,              // PHA; LDA $12; BNE done
        0x8D, 0x00, 0xA0, once_lo, once_hi,        // STA $A000 (arm)
        0xE6, 0x11, 0x68, 0x40,                    // done: INC $11; PLA; RTI
    });
    kit::put_code(prg, 7, 0xE180, {0x48, 0xE6, 0x10, 0x68, 0x40});  // PHA; INC $10; PLA; RTI
    kit::set_vectors(prg, 7, 0xE140, 0xE100, 0xE180);
    kit::ines s;
    s.mapper = 40;
    s.prg_16k = 4;
    s.chr_8k = 1;
    return kit::build_ines(s, &prg);
}

TEST(LineTimedIrqProgram, Mapper40IrqsThroughSaveAndLoad) {
    for (bool arm_once : {true, false}) {
        SCOPED_TRACE(arm_once ? "armed once" : "armed every frame");
        kit::machine_rig rig(mapper40_program(arm_once));
        NES& nes = rig.nes();
        ASSERT_EQ(nes.rom->prg[7 * 0x2000 + 0x117], 0x4C);
        // Armed at line 241, the IRQ comes at line 15 of the next frame.
        for (int f = 0; f < 4; ++f) nes.emulate_frame(0);
        ASSERT_EQ(nes.ram[0x11], 4);
        ASSERT_EQ(nes.ram[0x10], arm_once ? 1 : 3);
        ASSERT_TRUE(kit::save_reset_load(rig));
        for (int f = 0; f < 3; ++f) nes.emulate_frame(0);
        EXPECT_EQ(nes.ram[0x11], 7);
        EXPECT_EQ(nes.ram[0x10], arm_once ? 1 : 6);
    }
}

// A fresh machine that loads a state takes the IRQ on the line the machine that saved it
// went on to take it: 42's count (which no reset clears, so a reset before the load would
// hide a count the state lost), 50's enable, 117's armed line and 160's counter.
TEST(LineTimedIrqStates, IrqComesOnTheSameLineAfterALoad) {
    struct row {
        int mapper;
        kit::write_list writes;
        int lines_before;  // run before the save
        std::vector<kit::irq_event> expected;  // what the saving machine takes after the save
    };
    const row rows[] = {
        {42, {{0xE002, 0}, {0xE002, 2}}, 100, {{114, 214}}},  // the 215th line after enabling
        {50, {{0x4120, 1}}, 10, {{11, 21}, {273, 21}}},
        {117, {{0xC001, 100}, {0xE000, 1}}, 50, {{50, 100}}},
        {160, {{0xC001, 0xF0}, {0xC000, 0}}, 5, {{10, 15}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mapper " << r.mapper);
        std::vector<int> before, after;
        for (int i = 0; i < r.lines_before; ++i) before.push_back(i % 262);
        for (int i = 0; i < 300; ++i) after.push_back((r.lines_before + i) % 262);
        kit::temp_dir dir;
        const std::string path = dir.file("state.ss0");
        std::vector<kit::irq_event> went_on;
        {
            kit::machine_rig saving(kit::board_image(r.mapper, 8, 16));
            kit::apply(saving, r.writes);
            ASSERT_TRUE(kit::drive_lines(saving.board(), before).empty());
            ASSERT_EQ(state_save_file(path.c_str(), &saving.nes()), 1);
            went_on = kit::drive_lines(saving.board(), after);
            ASSERT_EQ(went_on, r.expected);
        }
        kit::machine_rig loading(kit::board_image(r.mapper, 8, 16));
        ASSERT_EQ(state_load_file(path.c_str(), &loading.nes()), 1);
        EXPECT_EQ(kit::drive_lines(loading.board(), after), went_on);
    }
}

// Untrusted bytes: 42's count above 215 and 160's layout above 6 are values the boards
// never hold; they restore as a spent count and layout 0.
TEST(LineTimedIrqStates, UntrustedBytesAreKeptInRange) {
    uint8_t data[128];
    std::memset(data, 0xFF, sizeof data);
    {
        kit::board_rig rig(kit::board_image(42, 8, 1));
        auto& b = kit::board_as<cart_mapper_042>(rig);
        b.restore_state_bytes(data, true);
        EXPECT_EQ(b.irq_counter, 0);
        EXPECT_EQ(b.irq_enabled, 1);
        std::vector<int> lines(215);
        for (int i = 0; i < 215; ++i) lines[i] = i;
        EXPECT_EQ(kit::drive_lines(b, lines), (std::vector<kit::irq_event>{{214, 214}}));
    }
    kit::board_rig rig(kit::board_image(160, 8, 16));
    auto& b = kit::board_as<cart_mapper_160>(rig);
    b.restore_state_bytes(data, true);
    EXPECT_EQ(b.chr_layout, 0);
}

// 42's switchable ROM page at $6000 comes back from a state, and the battery RAM
// behind it with it.
TEST(LineTimedIrqStates, Mapper42RomPageAt6000) {
    kit::machine_rig rig(kit::board_image(42, 8, 1, 0x02));
    rig.write(0x6000, 0x5A);  // lands in the battery RAM behind the ROM page
    kit::apply(rig, {{0xE000, 5}, {0xE001, 0x08}});
    ASSERT_EQ(rig.prg6(), "P5 P12 P13 P14 P15");
    ASSERT_TRUE(kit::save_reset_load(rig, [&] {
        EXPECT_EQ(rig.prg6(), "P0 P12 P13 P14 P15");
        rig.nes().sram[0] = 0;
    }));
    EXPECT_EQ(rig.prg6(), "P5 P12 P13 P14 P15");
    EXPECT_EQ(rig.nt(), kHorz);
    EXPECT_EQ(rig.nes().sram[0], 0x5A);
}

// A frame-loop run: the game enables the IRQ once and counts its IRQs; one per frame.
TEST(LineTimedIrqProgram, Mapper50OneIrqPerFrame) {
    kit::bytes prg = kit::tagged_prg(16);
    // Reset at $E100 (page 11): stop the APU frame IRQ, enable the board's, wait.
    kit::put_code(prg, 11, 0xE100, {
        0x78, 0xA2, 0xFF, 0x9A,        // SEI; LDX #$FF; TXS
        0xA9, 0x40, 0x8D, 0x17, 0x40,  // LDA #$40; STA $4017
        0xA9, 0x00, 0x85, 0x10,        // LDA #0; STA $10
        0xA9, 0x01, 0x8D, 0x20, 0x41,  // LDA #1; STA $4120
        0x58,                          // CLI
        0x4C, 0x13, 0xE1,              // loop: JMP loop
    });
    // IRQ at $E180: count it in $10 and note the line ($2002 shows no vblank there).
    kit::put_code(prg, 11, 0xE180, {
        0x48, 0xE6, 0x10,              // PHA; INC $10
        0xAD, 0x02, 0x20, 0x85, 0x11,  // LDA $2002; STA $11
        0x68, 0x40,                    // PLA; RTI
    });
    kit::set_vectors(prg, 11, 0xFFF0, 0xE100, 0xE180);
    kit::ines s;
    s.mapper = 50;
    s.prg_16k = 8;
    s.chr_8k = 1;
    kit::temp_dir dir;
    kit::test_screen screen;
    null_sound_mgr sound;
    NES nes(dir.write("m50.nes", kit::build_ines(s, &prg)).c_str(), &screen, &sound);
    ASSERT_EQ(nes.rom->prg[11 * 0x2000 + 0x113], 0x4C);
    for (int frame = 1; frame <= 6; ++frame) {
        nes.emulate_frame(frame % 2);
        EXPECT_EQ(nes.ram[0x10], frame) << "frame " << frame;
        EXPECT_EQ(nes.ram[0x11] & 0x80, 0) << "frame " << frame;
    }
}

}  // namespace
