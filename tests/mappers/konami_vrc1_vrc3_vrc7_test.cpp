// Mappers 73, 75, 85 and 151: the decodes and their aliases, VRC1's fifth CHR bit, VRC3's
// 16-bit cycle counter, VRC7's CHR from ROM or pattern RAM, its line counter and the two
// FM ports reaching the expansion queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/cart_mapper.h"
#include "core/nes.h"
#include "mappers/konami_vrc1_vrc3_vrc7.h"
#include "expansion_queue.h"
#include "support/board_kit.h"
#include "support/board_table.h"

namespace {

using kit::kHorz;
using kit::kOne0;
using kit::kOne1;
using kit::kRamPages;
using kit::kVert;
using kit::R;

// Every 1 KB CHR window on pattern RAM page 0, which mapper 85 shows from reset when the image has
// no CHR ROM; its CHR RAM rows below take each register mod 8, so 11 maps to V3 and 0xFF to V7.
const std::string kRamBank0 = "V0 V0 V0 V0 V0 V0 V0 V0";

// n = 32 PRG pages and c = 256 CHR pages unless the row says otherwise.
std::vector<kit::board_case> cases() {
    // PRG with no bank write: pages 0 and 1 in the two switchable 8 KB windows and the last two of
    // the 32 pages fixed above them.
    const std::string untouched = "P0 P1 P30 P31";
    // A trailing 0x01 sets flags6 to vertical, so a kHorz result there shows the register
    // overriding the header, and m151_reset keeps it because 151 has no mirroring register. On 75,
    // $E000 = 3 and $F000 = 5 pick 4 KB banks, so 1 KB pages 12-15 and 20-23; $9000 bit 1 adds
    // 0x10 to the first bank, so 0x10 * 4 = 64 and, with $E000 = 3, 0x13 * 4 = 76.
    return {
        // ---- 73: exact addresses
        {"m73_reset", 73, 16, 32, {}, untouched, kRamPages, kHorz},
        {"m73_prg_16k", 73, 16, 32, {{0xF000, 3}}, "P6 P7 P30 P31", kRamPages, kHorz},
        {"m73_not_decoded", 73, 16, 32, {{0xF001, 3}, {0xE000, 3}, {0xD000, 3}, {0x8001, 3}, {0xFFFF, 3}}, untouched,
         kRamPages, kHorz},
        // ---- 75: address AND 0xF000
        {"m75_reset", 75, 16, 32, {}, untouched, R(0), kHorz},
        {"m75_reset_chr_ram", 75, 16, 0, {}, untouched, kRamPages, kHorz},
        {"m75_prg", 75, 16, 32, {{0x8FFF, 5}, {0xA001, 6}, {0xC800, 7}}, "P5 P6 P7 P31", R(0), kHorz},
        {"m75_chr", 75, 16, 32, {{0xE000, 3}, {0xFFFF, 5}}, untouched, R({12, 13, 14, 15, 20, 21, 22, 23}), kHorz},
        {"m75_chr_low_nibble_only", 75, 16, 32, {{0xE000, 0xF3}}, untouched, R({12, 13, 14, 15, 4, 5, 6, 7}), kHorz},
        {"m75_fifth_bit_low", 75, 16, 32, {{0x9000, 0x02}}, untouched, R({64, 65, 66, 67, 4, 5, 6, 7}), kVert},
        {"m75_fifth_bit_kept", 75, 16, 32, {{0x9000, 0x02}, {0xE000, 0x03}}, untouched,
         R({76, 77, 78, 79, 4, 5, 6, 7}), kVert},
        {"m75_fifth_bit_high", 75, 16, 32, {{0x9FFF, 0x04}}, untouched, R({0, 1, 2, 3, 68, 69, 70, 71}), kVert},
        {"m75_fifth_bit_cleared", 75, 16, 32, {{0x9000, 0x06}, {0x9000, 0x01}}, untouched, R(0), kHorz},
        {"m75_horizontal", 75, 16, 32, {{0x9000, 0x01}}, untouched, R(0), kHorz, 0x01},
        {"m75_vertical", 75, 16, 32, {{0x9000, 0xF8}}, untouched, R(0), kVert},
        {"m75_chr_ram_keeps_pattern_ram", 75, 16, 0, {{0x9000, 0x06}, {0xE000, 3}}, untouched, kRamPages, kVert},
        {"m75_not_decoded", 75, 16, 32, {{0xB000, 5}, {0xD000, 5}, {0xBFFF, 1}, {0xDFFF, 1}}, untouched, R(0), kHorz},
        // ---- 151: VRC1 without the mirroring register
        {"m151_reset", 151, 16, 32, {}, untouched, R(0), kVert, 0x01},
        {"m151_prg", 151, 16, 32, {{0x8000, 5}, {0xAFFF, 6}, {0xC123, 7}}, "P5 P6 P7 P31", R(0), kHorz},
        {"m151_chr_whole_value", 151, 16, 32, {{0xE000, 0x13}, {0xF000, 5}}, untouched,
         R({76, 77, 78, 79, 20, 21, 22, 23}), kHorz},
        {"m151_9000_changes_nothing", 151, 16, 32, {{0x9000, 0x07}, {0x9FFF, 0x00}, {0xB000, 1}, {0xD000, 1}},
         untouched, R(0), kVert, 0x01},
        // ---- 85: address AND 0xF038
        {"m85_reset", 85, 16, 32, {}, untouched, R(0), kHorz},
        {"m85_reset_chr_ram", 85, 16, 0, {}, untouched, kRamBank0, kHorz},
        {"m85_prg", 85, 16, 32, {{0x8000, 5}, {0x8008, 6}, {0x9000, 7}}, "P5 P6 P7 P31", R(0), kHorz},
        {"m85_prg_aliases", 85, 16, 32, {{0x8FC7, 5}, {0x8010, 6}, {0x9FC7, 7}}, "P5 P6 P7 P31", R(0), kHorz},
        {"m85_chr", 85, 16, 32,
         {{0xA000, 0x10}, {0xA008, 0x11}, {0xB000, 0x12}, {0xB010, 0x13}, {0xC000, 0x14}, {0xC008, 0x15},
          {0xD000, 0x16}, {0xD010, 0xFF}},
         untouched, R({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0xFF}), kHorz},
        {"m85_chr_aliases", 85, 16, 32, {{0xAFC7, 9}, {0xAFD7, 8}, {0xDFCF, 7}}, untouched,
         R({9, 8, 2, 3, 4, 5, 6, 7}), kHorz},
        {"m85_chr_ram", 85, 16, 0, {{0xA000, 1}, {0xA008, 3}, {0xB010, 2}, {0xD008, 7}}, untouched,
         "V1 V3 V0 V2 V0 V0 V0 V7", kHorz},
        {"m85_chr_ram_bank_mod_8", 85, 16, 0, {{0xA008, 11}, {0xC010, 0xFF}}, untouched, "V0 V3 V0 V0 V0 V7 V0 V0",
         kHorz},
        {"m85_vertical", 85, 16, 32, {{0xE000, 0xFC}}, untouched, R(0), kVert},
        {"m85_horizontal", 85, 16, 32, {{0xEFC7, 1}}, untouched, R(0), kHorz, 0x01},
        {"m85_one_screen_0", 85, 16, 32, {{0xE000, 2}}, untouched, R(0), kOne0},
        {"m85_one_screen_1", 85, 16, 32, {{0xE000, 3}}, untouched, R(0), kOne1},
        {"m85_not_decoded", 85, 16, 32,
         {{0x8018, 5}, {0x8020, 5}, {0x9008, 5}, {0x9018, 5}, {0x9020, 5}, {0xA018, 5}, {0xA020, 5}, {0xB028, 5},
          {0xD030, 5}, {0xE018, 3}, {0xE020, 3}, {0xF018, 3}},
         untouched, R(0), kHorz},
    };
}
// Each row of cases() runs as a case of KonamiVrc1Vrc3Vrc7Banks.
KIT_BOARD_TABLE(KonamiVrc1Vrc3Vrc7Banks, cases());

// 0xFF8D through the four nibble registers.
const kit::write_list kVrc3FF8D = {{0x8000, 0x0D}, {0x9000, 0x08}, {0xA000, 0x0F}, {0xB000, 0x0F}};

std::vector<kit::irq_case> irq_cases() {
    // 0xFF8D + 114 = 0xFFFF does not carry, so the first line only reaches 0xFFFF and the next
    // fires; 0xFF8E + 114 carries at once. From 0, 114 * 573 = 65322 is short of 0xFF8E but 114 *
    // 574 = 65436 is not, and 574 = 2 * 262 + 50.
    return {
        // ---- 73: 114 cycles a line; fires once the next step would carry past 0xFFFF
        {"m73_ff8d_waits_a_line", 73, 2, 1, kit::join({kVrc3FF8D, {{0xC000, 2}}}), 2, {{0, 1}}, 1},
        {"m73_ff8e_fires_at_once", 73, 2, 1,
         {{0x8000, 0x0E}, {0x9000, 0x08}, {0xA000, 0x0F}, {0xB000, 0x0F}, {0xC000, 2}}, 2, {{0, 0}}, 1},
        // From 0 it takes 574 lines (114 * 574 >= 0xFF8E): line 50 of the third frame.
        {"m73_from_zero", 73, 2, 1, {{0xC000, 0xFE}}, 3, {{2, 50}}, 1},
        {"m73_counts_unshown_lines", 73, 2, 1, kit::join({kVrc3FF8D, {{0xC000, 2}}}), 1, {{0, 1}}, 1, 0x00},
        {"m73_bit1_clear_stands_still", 73, 2, 1, kit::join({kVrc3FF8D, {{0xC000, 0xFD}}}), 2, {}, 0},
        // ---- 85: the VRC counter, bit 1 kept when it fires
        {"m85_fc", 85, 2, 1, {{0xE008, 0xFC}, {0xF000, 2}}, 1, {{0, 3}, {0, 7}}, 65},
        {"m85_fc_repeat_bit", 85, 2, 1, {{0xE010, 0xFC}, {0xF000, 3}}, 1, {{0, 3}, {0, 7}}, 65},
        {"m85_fc_aliases", 85, 2, 1, {{0xEFCF, 0xFC}, {0xFFC7, 2}}, 1, {{0, 3}, {0, 7}}, 65},
        {"m85_ack_with_bit0_counts_on", 85, 2, 1, {{0xE008, 0xFC}, {0xF000, 1}, {0xF008, 0}}, 1, {{0, 255}, {0, 259}},
         2},
        {"m85_ack_without_bit0_stops", 85, 2, 1, {{0xE008, 0xFC}, {0xF000, 2}, {0xF010, 0}}, 1, {}, 0},
        {"m85_e000_is_not_the_latch", 85, 2, 1, {{0xE000, 0xFC}, {0xF000, 2}}, 1, {{0, 255}}, 1},
    };
}
// Each row of irq_cases() runs as a case of KonamiVrc1Vrc3Vrc7Irqs.
KIT_IRQ_TABLE(KonamiVrc1Vrc3Vrc7Irqs, irq_cases());

TEST(KonamiVrc3, CounterNibblesAndRestart) {
    kit::board_rig rig(kit::board_image(73, 2, 1));
    auto& b = kit::board_as<cart_mapper_073>(rig);
    // Only each value's low nibble counts, written to bits 0-3, 4-7, 8-11 and 12-15 in turn: 5, 6,
    // 7 and 8 give 0x8765.
    kit::apply(rig, {{0x8000, 0xF5}, {0x9000, 0x36}, {0xA000, 0x47}, {0xB000, 0x98}});
    EXPECT_EQ(b.irq_counter, 0x8765u);
    // A later write to one nibble replaces just those four bits: 0x0A puts A into bits 4-7, so
    // 0x8765 becomes 0x87A5.
    kit::apply(rig, {{0x9000, 0x0A}});
    EXPECT_EQ(b.irq_counter, 0x87A5u);

    // After firing, counting stays off until $C000 is written with bit 1; the counter keeps its value.
    kit::apply(rig, kit::join({kVrc3FF8D, {{0xC000, 2}}}));
    // One event over four lines: 0xFF8D needs a second line before the count would carry.
    EXPECT_EQ(kit::drive_lines(rig.board(), {0, 1, 2, 3}), (std::vector<kit::irq_event>{{1, 1}}));
    // The counter stops at 0xFFFF instead of wrapping to 0.
    EXPECT_EQ(b.irq_counter, 0xFFFFu);
    EXPECT_EQ(b.irq_control, 0);
    // With the counter still at 0xFFFF, turning counting back on fires on the very next line.
    kit::apply(rig, {{0xC000, 2}});
    EXPECT_EQ(kit::drive_lines(rig.board(), {4}), (std::vector<kit::irq_event>{{0, 4}}));

    // Reset clears both the counter and the control value.
    rig.reset();
    EXPECT_EQ(b.irq_counter, 0u);
    EXPECT_EQ(b.irq_control, 0);
}

TEST(KonamiVrc7, ResetSelectsTheChipAndOnlyTheFmPortsAreQueued) {
    // A whole machine, not a lone board, so the APU core and its expansion queue exist.
    kit::machine_rig rig(kit::board_image(85, 8, 16));
    apu_core* core = rig.nes().apu->core;
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->ext_chip_flags, APU_EXT_VRC7);
    // Entries before this index come from earlier activity, so only the writes below are compared.
    const uint32_t from = core->ext_queue.write_index;
    // Besides the two FM ports, these hit PRG, CHR, mirroring and IRQ registers, plus $9020, $9028
    // and $9038, none of which may reach the queue.
    kit::apply(rig, {{0x9010, 0x10}, {0x9030, 0x45}, {0x9020, 1}, {0x9000, 3}, {0x8000, 2}, {0xA000, 4},
                     {0xE000, 1}, {0xF000, 2}, {0x9028, 5}, {0x9038, 5}});
    // Just the register-select and data writes are queued, in order, each with the address the
    // program wrote.
    EXPECT_EQ(expansion_queue::since(core->ext_queue, from), (std::vector<std::pair<uint32_t, uint8_t>>{{0x9010, 0x10}, {0x9030, 0x45}}));
}

// Boards without a sound chip leave the expansion kind clear.
TEST(KonamiVrc1, SelectsNoChip) {
    // These three boards have no sound chip.
    for (const int mapper : {73, 75, 151}) {
        SCOPED_TRACE(mapper);
        kit::machine_rig rig(kit::board_image(mapper, 8, 16));
        // Checked first because the next line dereferences the core.
        ASSERT_NE(rig.nes().apu->core, nullptr);
        EXPECT_EQ(rig.nes().apu->core->ext_chip_flags, 0);
    }
}

}  // namespace
