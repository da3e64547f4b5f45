// Mappers 76, 88, 95, 182, 189 and 245: command then data writes -> pages, their two
// counters (182's one-shot that also counts line 240, 189's that fires on stepping to 0),
// what the resets clear and keep, and that no register value maps outside the ROM.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cart_mapper.h"
#include "core/nes_ppu.h"
#include "mappers/mmc3_command_data.h"
#include "mappers/scanline_counter_irq.h"
#include "support/board_kit.h"
#include "support/board_table.h"

namespace {

using kit::join;
using kit::kHorz;
using kit::kOne0;
using kit::kOne1;
using kit::kRamPages;
using kit::kVert;
using kit::R;
using kit::mmc3::cmd;

// The four distinct name tables expected when the header flag byte 0x08 makes the board keep four
// screens; m88_four_screen_header_kept checks that a CHR command does not disturb them.
const std::string kFourScreen = "N0 N1 N2 N3";

// 182: command at $A000, data at $C000.
kit::write_list cmd182(uint8_t command, uint8_t data) { return {{0xA000, command}, {0xC000, data}}; }

// n = 16 PRG pages and 128 CHR pages unless the row says otherwise; 3 units make the
// odd sizes (6 PRG pages under mask 7, 24 CHR pages under mask 31).
std::vector<kit::board_case> bank_cases() {
    // Reset PRG layout for 16 pages: pages 0 and 1 in the switchable windows and the last two, 14
    // and 15, at the top. Rows that leave PRG alone expect it unchanged.
    const std::string ends = "P0 P1 P14 P15";
    // Each row gives name, mapper, PRG in 16 KB units, CHR in 8 KB units (0 means CHR RAM), the
    // writes, the expected PRG pages, 1 KB CHR pages and name tables, and a header flag byte. For
    // 76, cmd(2, 3) puts 2 KB page 3 at $0000, which is 1 KB pages 6 and 7. cmd(2, 0x41) doubles
    // to 130, and mask 127 brings that to 2 and 3. For 88 the $1000 pages add 64 before the mask:
    // 5 gives 69, 0x3F gives 127, and 0x40 gives 128 & 127 = 0. With 64 pages, 5 + 64 masked by 63
    // gives 5 again.
    return {
        // ---- 76: four 2 KB CHR windows
        {"m76_reset", 76, 8, 16, {}, ends, R(0), kHorz},
        {"m76_reset_chr_ram", 76, 8, 0, {}, ends, kRamPages, kHorz},
        {"m76_chr_2k", 76, 8, 16, join({cmd(2, 3), cmd(3, 0x10), cmd(4, 0x20), cmd(5, 0x3F)}), ends,
         R({6, 7, 0x20, 0x21, 0x40, 0x41, 0x7E, 0x7F}), kHorz},
        {"m76_chr_2k_wraps_by_mask", 76, 8, 16, cmd(2, 0x41), ends, R({2, 3, 2, 3, 4, 5, 6, 7}), kHorz},
        {"m76_prg", 76, 8, 16, join({cmd(6, 5), cmd(7, 9)}), "P5 P9 P14 P15", R(0), kHorz},
        {"m76_commands_0_1_load_nothing", 76, 8, 16, join({cmd(0, 5), cmd(1, 5)}), ends, R(0), kHorz},
        {"m76_command_low_3_bits", 76, 8, 16, join({cmd(0xFE, 3), cmd(0x0A, 4)}), "P3 P1 P14 P15",
         R({8, 9, 2, 3, 4, 5, 6, 7}), kHorz},
        {"m76_exact_addresses", 76, 8, 16,
         {{0x8000, 6}, {0x8002, 7}, {0x8003, 4}, {0x9001, 4}, {0xA001, 4}, {0xE001, 4}, {0xFFFF, 4}, {0x8001, 5}},
         "P5 P1 P14 P15", R(0), kHorz},
        {"m76_name_tables_from_header", 76, 8, 16, join({cmd(2, 1), {{0xA000, 1}, {0xC000, 1}, {0xE000, 1}}}), ends,
         R({2, 3, 2, 3, 4, 5, 6, 7}), kVert, 0x01},
        {"m76_chr_past_end_keeps_page", 76, 8, 3, join({cmd(2, 12), cmd(3, 11)}), ends,
         R({0, 1, 22, 23, 4, 5, 6, 7}), kHorz},
        {"m76_prg_past_end_keeps_page", 76, 3, 1, join({cmd(6, 6), cmd(7, 13)}), "P0 P5 P4 P5", R(0), kHorz},
        {"m76_chr_ram_data_dropped", 76, 8, 0, join({cmd(2, 1), cmd(5, 3)}), ends, kRamPages, kHorz},
        // ---- 88: 2 KB pairs at $0000, 1 KB pages at $1000 offset by 64
        {"m88_reset", 88, 8, 16, {}, ends, R(0), kHorz},
        {"m88_reset_chr_ram", 88, 8, 0, {}, ends, kRamPages, kHorz},
        {"m88_chr", 88, 8, 16,
         join({cmd(0, 0x21), cmd(1, 0x33), cmd(2, 5), cmd(3, 0), cmd(4, 0x10), cmd(5, 0x3F)}), ends,
         R({0x20, 0x21, 0x32, 0x33, 69, 64, 80, 127}), kHorz},
        {"m88_1k_offset_wraps_by_mask", 88, 8, 16, cmd(5, 0x40), ends, R({0, 1, 2, 3, 4, 5, 6, 0}), kHorz},
        {"m88_1k_offset_small_chr", 88, 8, 8, cmd(2, 5), ends, R({0, 1, 2, 3, 5, 5, 6, 7}), kHorz},
        {"m88_prg", 88, 8, 16, join({cmd(6, 5), cmd(0x0F, 9)}), "P5 P9 P14 P15", R(0), kHorz},
        {"m88_exact_addresses", 88, 8, 16,
         {{0x8000, 6}, {0x8003, 5}, {0x9001, 5}, {0xA001, 5}, {0xC001, 1}, {0xD000, 1}, {0xE000, 1}, {0xA000, 1}},
         ends, R(0), kHorz},
        {"m88_c000_screen_1", 88, 8, 16, {{0xC000, 0x80}}, ends, R(0), kOne1},
        {"m88_c000_screen_0", 88, 8, 16, {{0xC000, 1}, {0xC000, 0}}, ends, R(0), kOne0, 0x01},
        {"m88_c000_on_four_screen_header", 88, 8, 16, {{0xC000, 2}}, ends, R(0), kOne1, 0x08},
        {"m88_four_screen_header_kept", 88, 8, 16, cmd(0, 4), ends, R({4, 5, 2, 3, 4, 5, 6, 7}), kFourScreen, 0x08},
        // ---- 95: MMC3 arrangements, bit 5 of a plain CHR value picks the screen
        {"m95_reset", 95, 8, 16, {}, ends, R(0), kHorz},
        {"m95_reset_chr_ram", 95, 8, 0, {}, ends, kRamPages, kVert, 0x01},
        {"m95_chr_bit5_screen_1", 95, 8, 16, cmd(0, 0x3F), ends, R({0x1E, 0x1F, 2, 3, 4, 5, 6, 7}), kOne1},
        {"m95_chr_bit5_screen_0", 95, 8, 16, join({cmd(0, 0x3F), cmd(1, 0x1B), cmd(5, 0x1D)}), ends,
         R({0x1E, 0x1F, 0x1A, 0x1B, 4, 5, 6, 0x1D}), kOne0},
        {"m95_inverted_keeps_bit5_and_screen", 95, 8, 16, cmd(0x80, 0x25), ends, R({4, 5, 6, 7, 0x24, 0x25, 2, 3}),
         kHorz},
        {"m95_prg_commands_keep_screen", 95, 8, 16, join({cmd(6, 0x23), cmd(7, 0x29)}), "P3 P9 P14 P15", R(0), kHorz},
        {"m95_prg_mode", 95, 8, 16, join({cmd(6, 3), {{0x8000, 0x40}}}), "P14 P1 P3 P15", R(0), kHorz},
        {"m95_both_modes", 95, 8, 16, cmd(0xC6, 3), "P14 P1 P3 P15", R({4, 5, 6, 7, 0, 1, 2, 3}), kHorz},
        {"m95_address_mask", 95, 8, 16,
         {{0x9FFE, 2}, {0x9FFF, 0x29}, {0xA000, 1}, {0xA001, 1}, {0xC000, 1}, {0xE001, 1}}, ends,
         R({0, 1, 2, 3, 9, 5, 6, 7}), kOne1},
        {"m95_chr_ram_screen_without_bank", 95, 8, 0, cmd(2, 0x21), ends, kRamPages, kOne1},
        // 24 pages: R2 = 26 refuses the whole call, and keeps refusing while R2 holds it.
        {"m95_chr_past_end_refused", 95, 8, 3, join({cmd(2, 0x1A), cmd(3, 9)}), ends, R(0), kOne0},
        {"m95_chr_past_end_then_fixed", 95, 8, 3, join({cmd(2, 0x1A), cmd(3, 9), cmd(2, 0x31)}), ends,
         R({0, 1, 2, 3, 0x11, 9, 6, 7}), kOne1},
        // ---- 182: permuted commands at $A000 / $C000, mirroring at $8001
        {"m182_reset", 182, 8, 16, {}, ends, R(0), kHorz},
        {"m182_reset_chr_ram", 182, 8, 0, {}, ends, kRamPages, kHorz},
        {"m182_commands", 182, 8, 16,
         join({cmd182(0, 0x21), cmd182(1, 0x50), cmd182(2, 0x33), cmd182(3, 0x7F), cmd182(4, 5), cmd182(5, 9),
               cmd182(6, 0x40), cmd182(7, 0x41)}),
         "P5 P9 P14 P15", R({0x20, 0x21, 0x32, 0x33, 0x40, 0x50, 0x41, 0x7F}), kHorz},
        {"m182_command_low_3_bits", 182, 8, 16, cmd182(0xFC, 3), "P3 P1 P14 P15", R(0), kHorz},
        {"m182_vertical", 182, 8, 16, {{0x8001, 0xFE}}, ends, R(0), kVert},
        {"m182_horizontal", 182, 8, 16, {{0x8001, 1}}, ends, R(0), kHorz, 0x01},
        {"m182_mirroring_on_four_screen_header", 182, 8, 16, {{0x8001, 0}}, ends, R(0), kVert, 0x08},
        {"m182_address_mask", 182, 8, 16,
         {{0x8FF5, 0}, {0xAFFC, 4}, {0xCFF0, 7}, {0x8000, 1}, {0x9001, 1}, {0xA001, 5}, {0xB000, 5}, {0xC001, 9},
          {0xD000, 9}, {0xE000, 3}},
         "P7 P1 P14 P15", R(0), kVert},
        {"m182_chr_ram_data_dropped", 182, 8, 0, join({cmd182(0, 2), cmd182(6, 3)}), ends, kRamPages, kHorz},
        // ---- 189: 32 KB PRG at $4100-$41FF, exact MMC3-like registers
        {"m189_reset", 189, 8, 16, {}, ends, R(0), kHorz},
        {"m189_reset_chr_ram", 189, 8, 0, {}, ends, kRamPages, kHorz},
        {"m189_41ff_32k", 189, 8, 16, {{0x41FF, 0x20}}, "P8 P9 P10 P11", R(0), kHorz},
        {"m189_4100_bits_4_5", 189, 8, 16, {{0x4100, 0xDF}}, "P4 P5 P6 P7", R(0), kHorz},
        {"m189_outside_4100_41ff", 189, 8, 16, {{0x40FF, 0x10}, {0x4200, 0x10}, {0x5100, 0x10}, {0x6100, 0x10}},
         ends, R(0), kHorz},
        {"m189_4100_small_rom", 189, 2, 1, {{0x4100, 0x10}}, "P0 P1 P2 P3", R(0), kHorz},
        {"m189_4100_past_end_refused", 189, 3, 1, {{0x4100, 0x10}}, "P0 P1 P4 P5", R(0), kHorz},
        {"m189_chr", 189, 8, 16,
         join({cmd(0x40, 0x21), cmd(0x41, 0x30), cmd(0x42, 0x50), cmd(0x43, 0x51), cmd(0x44, 0x52),
               cmd(0x45, 0x7F)}),
         ends, R({0x21, 0x22, 0x30, 0x31, 0x50, 0x51, 0x52, 0x7F}), kHorz},
        {"m189_prg", 189, 8, 16, join({cmd(0x46, 5), cmd(0x47, 9)}), "P0 P9 P5 P15", R(0), kHorz},
        {"m189_4100_then_8k", 189, 8, 16, join({{{0x4100, 0x30}}, cmd(0x47, 2)}), "P12 P2 P14 P15", R(0), kHorz},
        {"m189_other_commands_do_nothing", 189, 8, 16,
         join({cmd(0x00, 5), cmd(0x06, 5), cmd(0x07, 5), cmd(0xC6, 5), cmd(0x48, 5), cmd(0x3F, 5), cmd(0x80, 5)}),
         ends, R(0), kHorz},
        {"m189_vertical", 189, 8, 16, {{0xA000, 0}}, ends, R(0), kVert},
        {"m189_horizontal_on_four_screen_header", 189, 8, 16, {{0xA000, 0xFF}}, ends, R(0), kHorz, 0x08},
        {"m189_exact_addresses", 189, 8, 16,
         {{0x8000, 0x46}, {0x8003, 5}, {0x9001, 5}, {0xA001, 0}, {0xA002, 0}, {0x8002, 0x47}, {0x8001, 7}},
         "P0 P1 P7 P15", R(0), kHorz},
        // ---- 245: PRG only
        {"m245_reset_chr_rom_left_on_ram", 245, 8, 16, {}, ends, kRamPages, kHorz},
        {"m245_prg", 245, 8, 16, join({cmd(6, 5), cmd(7, 9)}), "P5 P9 P14 P15", kRamPages, kHorz},
        {"m245_command_low_3_bits", 245, 8, 16, cmd(0x0E, 3), "P3 P1 P14 P15", kRamPages, kHorz},
        {"m245_no_chr_registers", 245, 8, 16,
         join({cmd(0, 1), cmd(1, 2), cmd(2, 3), cmd(3, 4), cmd(4, 5), cmd(5, 6)}), ends, kRamPages, kVert, 0x01},
        {"m245_exact_addresses", 245, 8, 16,
         {{0x8000, 6}, {0x8003, 5}, {0x9001, 5}, {0xA000, 5}, {0xC000, 5}, {0xE001, 5}}, ends, kRamPages, kHorz},
        {"m245_prg_past_end_keeps_page", 245, 3, 0, join({cmd(6, 6), cmd(7, 13)}), "P0 P5 P4 P5", kRamPages, kHorz},
    };
}
// In the 95 rows with 24 CHR pages, R2 = 0x1A asks for page 26, past page 23, so no window moves,
// not even R3's. Once R2 = 0x31 masks by 31 to 0x11, both land. For 189, $4100 bits 4-5 pick a 32
// KB bank: 0x20 gives pages 8-11 and 0xDF gives 4-7. With 4 pages, mask 3 folds bank 1 onto 0-3.
// With 6 pages, pages 6 and 7 lie past page 5, and the layout stays at reset.
KIT_BOARD_TABLE(Mmc3CommandDataBanks, bank_cases());

// 189 fires when the decrement makes the count 0 and reloads; 182 fires once, when its
// count steps to 0, and counts lines 0-240. Neither rule follows the game's CRC.
std::vector<kit::irq_case> irq_cases() {
    const auto load189 = [](uint8_t counter, uint8_t reload) {
        return kit::write_list{{0xC000, counter}, {0xC001, reload}, {0xE001, 0}};
    };
    // A game for which mapper 4 fires one line later.
    constexpr uint32_t kMapper4NewOneCrc = 0xD7A97B38;
    return {
        // ---- 189
        {"m189_reload_5", 189, 2, 1, load189(5, 5), 4, {{0, 4}, {0, 9}, {0, 14}}},
        {"m189_reload_5_sprites_only", 189, 2, 1, load189(5, 5), 1, {{0, 4}, {0, 9}}, 48, 0x10},
        {"m189_reload_5_crc_keeps_rule", 189, 2, 1, load189(5, 5), 1, {{0, 4}, {0, 9}}, 48, 0x18, 0,
         kMapper4NewOneCrc},
        {"m189_reload_1_every_line", 189, 2, 1, load189(1, 1), 1, {{0, 0}, {0, 1}, {0, 2}}, 240},
        {"m189_counter_then_reload", 189, 2, 1, load189(5, 2), 1, {{0, 4}, {0, 6}, {0, 8}}},
        {"m189_zero_wraps_across_frames", 189, 2, 1, load189(0, 0), 3, {{1, 15}, {2, 31}}, 2},
        {"m189_not_shown", 189, 2, 1, load189(5, 5), 2, {}, 0, 0x00},
        {"m189_e000_stops", 189, 2, 1, join({load189(5, 5), {{0xE000, 0}}}), 1, {}, 0},
        {"m189_exact_irq_addresses", 189, 2, 1, {{0xC000, 5}, {0xC001, 5}, {0xE003, 0}, {0xF001, 0}}, 1, {}, 0},
        {"m189_c002_loads_nothing", 189, 2, 1, {{0xC000, 3}, {0xC002, 9}, {0xC001, 3}, {0xE001, 0}}, 1,
         {{0, 2}, {0, 5}}},
        // ---- 182
        {"m182_five", 182, 2, 1, {{0xE003, 5}}, 2, {{0, 4}}, 1},
        {"m182_three", 182, 2, 1, {{0xE003, 3}}, 2, {{0, 2}}, 1},
        {"m182_line_240_counts", 182, 2, 1, {{0xE003, 241}}, 2, {{0, 240}}, 1},
        {"m182_next_frame", 182, 2, 1, {{0xE003, 242}}, 2, {{1, 0}}, 1},
        {"m182_zero_turns_off", 182, 2, 1, {{0xE003, 5}, {0xE003, 0}}, 2, {}, 0},
        {"m182_background_only", 182, 2, 1, {{0xE003, 5}}, 2, {{0, 4}}, 1, 0x08},
        {"m182_not_shown", 182, 2, 1, {{0xE003, 5}}, 2, {}, 0, 0x00},
        {"m182_address_mask", 182, 2, 1, {{0xE000, 5}, {0xE001, 5}, {0xE00F, 2}}, 1, {{0, 1}}, 1},
        {"m182_crc_keeps_rule", 182, 2, 1, {{0xE003, 5}}, 1, {{0, 4}}, 1, 0x18, 0, kMapper4NewOneCrc},
    };
}
KIT_IRQ_TABLE(Mmc3CommandDataIrqs, irq_cases());

// What each counter holds after it fired, and re-arming 182.
TEST(Mmc3CommandDataIrqs, CountersAfterFiring) {
    {
        kit::board_rig rig(kit::board_image(189, 2, 1));
        auto& b = kit::board_as<cart_mapper_189>(rig);
        // 0x18 in PPU register 1 shows background and sprites. The rows with 0x00 never fire, so
        // the counter needs rendering on.
        rig.ppu().regs[1] = 0x18;
        kit::apply(rig, {{0xC000, 2}, {0xC001, 7}, {0xE001, 0}});
        EXPECT_TRUE(kit::drive_lines(b, {0, 240, 261}).empty());
        EXPECT_EQ(b.irq_counter, 1);
        EXPECT_EQ(kit::drive_lines(b, {1}), (std::vector<kit::irq_event>{{0, 1}}));
        EXPECT_EQ(b.irq_counter, 7);
        EXPECT_EQ(b.irq_enabled, 1);
    }
    {
        kit::board_rig rig(kit::board_image(182, 2, 1));
        auto& b = kit::board_as<cart_mapper_182>(rig);
        rig.ppu().regs[1] = 0x18;
        // Arms the one-shot with a count of 2.
        rig.write(0xE003, 2);
        EXPECT_TRUE(kit::drive_lines(b, {241, 261, 0}).empty());
        EXPECT_EQ(b.irq_counter, 1);
        EXPECT_EQ(kit::drive_lines(b, {240}), (std::vector<kit::irq_event>{{0, 240}}));
        EXPECT_EQ(b.irq_counter, 0);
        // Firing clears irq_enabled and leaves the count at 0, so the lines below stay silent
        // until $E003 is written again.
        EXPECT_EQ(b.irq_enabled, 0);
        EXPECT_TRUE(kit::drive_lines(b, {0, 1, 2, 3}).empty());
        rig.write(0xE003, 1);
        EXPECT_EQ(kit::drive_lines(b, {5}), (std::vector<kit::irq_event>{{0, 5}}));
    }
}

// Command bytes across a reset: 76, 88 and 189 keep theirs, so the first data write
// after the reset still loads the register chosen before it; 95, 182 and 245 start from 0.
TEST(Mmc3CommandDataResets, CommandBytesKeptOrCleared) {
    // Each row applies before, resets, applies after, and then checks the pages. A board that kept
    // its command routes the after write to the register chosen before the reset. For 76, command
    // 3 with data 0x10 puts pages 0x20 and 0x21 at $0800. For 189, 0x46 with 5 puts page 5 at
    // $C000. Boards that cleared it load R0 instead: 95 and 182 put 4 and 5 at $0000, and 95 takes
    // screen 0 from bit 5 of 4. 245's R0 changes nothing.
    const struct {
        int mapper;
        kit::write_list before;  // then a reset
        kit::write_list after;
        std::string prg, chr, nt;
    } rows[] = {
        {76, {{0x8000, 3}}, {{0x8001, 0x10}}, "P0 P1 P14 P15", R({0, 1, 0x20, 0x21, 4, 5, 6, 7}), kHorz},
        {88, {{0x8000, 6}}, {{0x8001, 5}}, "P5 P1 P14 P15", R(0), kHorz},
        {189, {{0x8000, 0x46}}, {{0x8001, 5}}, "P0 P1 P5 P15", R(0), kHorz},
        {95, {{0x8000, 0x46}}, {{0x8001, 4}}, "P0 P1 P14 P15", R({4, 5, 2, 3, 4, 5, 6, 7}), kOne0},
        {182, {{0xA000, 4}}, {{0xC000, 5}}, "P0 P1 P14 P15", R({4, 5, 2, 3, 4, 5, 6, 7}), kHorz},
        {245, {{0x8000, 6}}, {{0x8001, 5}}, "P0 P1 P14 P15", kRamPages, kHorz},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mapper);
        kit::board_rig rig(kit::board_image(r.mapper, 8, 16));
        kit::apply(rig, r.before);
        // The reset falls between the command write and its data write, which is the only point
        // where a kept or cleared command shows.
        rig.reset();
        kit::apply(rig, r.after);
        EXPECT_EQ(rig.prg(), r.prg);
        EXPECT_EQ(rig.chr(), r.chr);
        EXPECT_EQ(rig.nt(), r.nt);
    }
}

// The resets that clear a board's three bytes clear exactly those members: the base
// fields the page routines rely on stay as the image set them.
TEST(Mmc3CommandDataResets, ClearThreeClearsTheNamedMembersOnly) {
    // The base members that the page routines read. The defaulted == compares them all at once, so
    // a reset that cleared or moved any of them fails the check.
    struct base_fields {
        uint32_t prg_count, chr_count, prg_mask, chr_mask;
        const void *prg, *chr, *decoded, *rom, *ppu, *nes;
        bool operator==(const base_fields&) const = default;
    };
    const auto base_of = [](const cart_mapper& b) {
        return base_fields{b.prg_page_count, b.chr_page_count, b.prg_page_mask, b.chr_page_mask, b.prg_rom,
                           b.chr_rom,        b.chr_decoded,    b.rom,           b.ppu,           b.nes};
    };
    {
        kit::board_rig rig(kit::board_image(182, 8, 16));
        auto& b = kit::board_as<cart_mapper_182>(rig);
        const base_fields before = base_of(b);
        // Sets command 5 and counter 9, so the reset below has something to clear; the ASSERTs
        // stop early if the writes did not land.
        kit::apply(rig, join({cmd182(5, 3), {{0xE003, 9}}}));
        ASSERT_EQ(b.command, 5);
        ASSERT_EQ(b.irq_counter, 9);
        rig.reset();
        EXPECT_EQ(b.command, 0);
        EXPECT_EQ(b.irq_enabled, 0);
        EXPECT_EQ(b.irq_counter, 0);
        // Page counts, masks and the ROM, PPU and system pointers must be untouched by the clear.
        EXPECT_EQ(base_of(b), before);
        // With the command back at 0 and the PRG registers unchanged, the reset layout shows.
        EXPECT_EQ(rig.prg(), "P0 P1 P14 P15");
    }
    {
        kit::board_rig rig(kit::board_image(48, 8, 16));
        auto& b = kit::board_as<cart_mapper_048>(rig);
        const base_fields before = base_of(b);
        // Whatever these writes set on 48, the reset must leave the three named members at 0 and
        // the base fields as the image set them.
        kit::apply(rig, {{0xE000, 0}, {0xC000, 9}, {0xC001, 1}});
        rig.reset();
        EXPECT_EQ(b.layout_locked, 0);
        EXPECT_EQ(b.irq_enabled, 0);
        EXPECT_EQ(b.irq_counter, 0);
        EXPECT_EQ(base_of(b), before);
    }
}

// 189's reset clears its counter but not its command; 95's puts the MMC3 registers back.
TEST(Mmc3CommandDataResets, RegistersAfterReset) {
    {
        kit::board_rig rig(kit::board_image(189, 8, 16));
        auto& b = kit::board_as<cart_mapper_189>(rig);
        // 0x42 is one of 189's CHR commands (see m189_chr). The counter writes and $E001 give the
        // reset a nonzero count, reload and enable to clear.
        kit::apply(rig, {{0x8000, 0x42}, {0xC000, 4}, {0xC001, 5}, {0xE001, 0}});
        rig.reset();
        // The command survives, matching the resets table, where 189's data write after a reset
        // still reaches its old register.
        EXPECT_EQ(b.command, 0x42);
        EXPECT_EQ(b.irq_counter, 0);
        EXPECT_EQ(b.irq_reload, 0);
        EXPECT_EQ(b.irq_enabled, 0);
    }
    // Runs once with CHR ROM and once with CHR RAM (0), since 95's reset must restore the banks in
    // both.
    for (int chr_8k : {16, 0}) {
        kit::board_rig rig(kit::board_image(95, 8, chr_8k));
        auto& b = kit::board_as<cart_mapper_095>(rig);
        // Leaves non-default banks and a bank select of 0xC7 with both mode bits set, so the reset
        // has to undo each.
        kit::apply(rig, join({cmd(0, 8), cmd(3, 9), cmd(6, 4), cmd(0xC7, 2)}));
        rig.reset();
        EXPECT_EQ(b.regs[0], 0);  // the bank select
        EXPECT_EQ(b.prg_bank[0], 0u);
        EXPECT_EQ(b.prg_bank[1], 1u);
        // The reset CHR banks R0-R5 as 1 KB page numbers. The 2 KB registers hold even pages 0 and
        // 2, and the 1 KB ones hold 4-7. With CHR RAM all six read 0.
        const uint32_t rom[6] = {0, 2, 4, 5, 6, 7};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(b.chr_bank[i], chr_8k ? rom[i] : 0u) << "R" << i;
    }
}

// Every command byte a decoder tells apart, with every data value, on the odd sizes:
// no page ever lies outside the ROM, the RAM or the board.
TEST(Mmc3CommandDataBounds, NoRegisterValueMapsOutsideTheRom) {
    // The extra address sweeps a second register against the data: mirroring at $C000 for 88,
    // $8001 for 182, and the 32 KB bank at $4100 for 189.
    const struct {
        int mapper;
        uint16_t command, data, extra;  // extra: a second data address (0: none)
    } boards[] = {
        {76, 0x8000, 0x8001, 0}, {88, 0x8000, 0x8001, 0xC000}, {95, 0x8000, 0x8001, 0},
        {182, 0xA000, 0xC000, 0x8001}, {189, 0x8000, 0x8001, 0x4100}, {245, 0x8000, 0x8001, 0},
    };
    // Bits 6 and 7 in all four states, crossed with indices 0-7, give 32 command bytes covering
    // the mode flags and each register index.
    std::vector<uint8_t> commands;
    for (int high : {0x00, 0x40, 0x80, 0xC0})
        for (int low = 0; low < 8; ++low) commands.push_back(static_cast<uint8_t>(high | low));
    for (const auto& board : boards) {
        const size_t size = kit::listed_board_for(static_cast<uint8_t>(board.mapper))->size;
        // Three PRG units give 6 pages under mask 7, and three CHR units give 24 pages under mask
        // 31. Many masked values therefore still lie past the end. Zero tests CHR RAM.
        for (int chr_8k : {3, 0}) {
            SCOPED_TRACE(testing::Message() << "mapper " << board.mapper << " chr " << chr_8k);
            kit::board_rig rig(kit::board_image(board.mapper, 3, chr_8k));
            // State is not reset between commands, so each command starts from whatever the
            // previous sweep left, and combinations of registers build up.
            for (uint8_t c : commands) {
                rig.write(board.command, c);
                for (int v = 0; v < 256; ++v) {
                    rig.write(board.data, static_cast<uint8_t>(v));
                    // 255 - v runs the second register through all 256 values in the opposite
                    // order to the data, so the two are out of step.
                    if (board.extra) rig.write(board.extra, static_cast<uint8_t>(255 - v));
                    const std::string pages = kit::visible_pages(rig.board(), rig.sram(), size);
                    // ASSERT stops at the first stray page and reports the command, the value and
                    // the full page list.
                    ASSERT_FALSE(kit::has_stray_page(pages)) << "command " << int(c) << " value " << v << ": " << pages;
                }
            }
        }
    }
}

}  // namespace
