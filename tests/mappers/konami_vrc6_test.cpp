// Mappers 24 and 26: the two wirings' decodes, mirroring values and counters, the sound
// chip chosen by the reset, every write reaching the expansion queue in the chip's own
// layout, and mapper 24's counter bytes in a state.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/cart_mapper.h"
#include "core/nes.h"
#include "mappers/konami_vrc6.h"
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

// n = 32 PRG pages and c = 256 CHR pages unless the row says otherwise.
std::vector<kit::board_case> cases() {
    // The reset PRG layout of 32 pages: the first two and the last two.
    const std::string untouched = "P0 P1 P30 P31";
    // One write per CHR register; 0xFF names the last of the 256 pages.
    const kit::write_list chr_writes = {{0xD000, 0x10}, {0xD001, 0x11}, {0xD002, 0x12}, {0xD003, 0x13},
                                        {0xE000, 0x14}, {0xE001, 0x15}, {0xE002, 0x16}, {0xE003, 0xFF}};
    // Row traces: $8FFC AND $F003 is $8000, so 3 maps 16 KB bank 3 as pages 6 and 7; $D005 and
    // $EFFE decode as $D001 and $E002, the second and seventh CHR registers. On $B003, value bits
    // 3-2 pick 00 vertical (0xF3), 01 horizontal, 10 one-screen 0, 11 one-screen 1.
    return {
        // ---- 24: address AND 0xF003
        {"m24_reset", 24, 16, 32, {}, untouched, R(0), kHorz},
        {"m24_reset_chr_ram", 24, 16, 0, {}, untouched, kRamPages, kHorz},
        {"m24_prg_16k", 24, 16, 32, {{0x8000, 3}}, "P6 P7 P30 P31", R(0), kHorz},
        {"m24_prg_16k_alias", 24, 16, 32, {{0x8FFC, 3}}, "P6 P7 P30 P31", R(0), kHorz},
        {"m24_prg_8k", 24, 16, 32, {{0xC000, 5}}, "P0 P1 P5 P31", R(0), kHorz},
        {"m24_prg_8k_alias", 24, 16, 32, {{0xCFF4, 5}}, "P0 P1 P5 P31", R(0), kHorz},
        {"m24_chr", 24, 16, 32, chr_writes, untouched, R({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0xFF}), kHorz},
        {"m24_chr_alias", 24, 16, 32, {{0xD005, 9}, {0xEFFE, 7}}, untouched, R({0, 9, 2, 3, 4, 5, 7, 7}), kHorz},
        {"m24_chr_ram_ignores_chr", 24, 16, 0, chr_writes, untouched, kRamPages, kHorz},
        {"m24_vertical", 24, 16, 32, {{0xB003, 0xF3}}, untouched, R(0), kVert},
        {"m24_horizontal", 24, 16, 32, {{0xB003, 0x04}}, untouched, R(0), kHorz, 0x01},
        {"m24_one_screen_0", 24, 16, 32, {{0xBFFF, 0x08}}, untouched, R(0), kOne0},
        {"m24_one_screen_1", 24, 16, 32, {{0xB003, 0x0C}}, untouched, R(0), kOne1},
        {"m24_not_decoded", 24, 16, 32,
         {{0x8001, 5}, {0x8003, 5}, {0x9000, 5}, {0xA002, 5}, {0xB000, 0x0C}, {0xB002, 0x0C}, {0xC001, 5},
          {0xC003, 5}, {0xF003, 5}},
         untouched, R(0), kHorz},
        // ---- 26: exact addresses, A0 and A1 exchanged
        {"m26_reset", 26, 16, 32, {}, untouched, R(0), kHorz},
        {"m26_prg", 26, 16, 32, {{0x8000, 3}, {0xC000, 5}}, "P6 P7 P5 P31", R(0), kHorz},
        {"m26_chr_exchanged", 26, 16, 32, chr_writes, untouched, R({0x10, 0x12, 0x11, 0x13, 0x14, 0x16, 0x15, 0xFF}),
         kHorz},
        {"m26_vertical", 26, 16, 32, {{0xB003, 0x20}}, untouched, R(0), kVert},
        {"m26_horizontal", 26, 16, 32, {{0xB003, 0x24}}, untouched, R(0), kHorz, 0x01},
        {"m26_one_screen_0", 26, 16, 32, {{0xB003, 0xA8}}, untouched, R(0), kOne0},
        {"m26_one_screen_1", 26, 16, 32, {{0xB003, 0x2C}}, untouched, R(0), kOne1},
        {"m26_08_is_one_screen_1", 26, 16, 32, {{0xB003, 0x88}}, untouched, R(0), kOne1},
        {"m26_other_values_keep_mirroring", 26, 16, 32, {{0xB003, 0x28}, {0xB003, 0x04}, {0xB003, 0x0C}, {0xB003, 0x00}},
         untouched, R(0), kOne0},
        {"m26_not_decoded", 26, 16, 32,
         {{0x8004, 3}, {0x8001, 3}, {0xC004, 5}, {0xC001, 5}, {0xD004, 9}, {0xE00F, 9}, {0xB007, 0x24}, {0xB002, 0x24}},
         untouched, R(0), kHorz},
    };
}
KIT_BOARD_TABLE(KonamiVrc6Banks, cases());

// Rows: label, mapper, PRG and CHR units, writes, frames run, the first expected IRQs as (frame,
// line) and their total.
std::vector<kit::irq_case> irq_cases() {
    return {
        // ---- 24: fires at 0xFF and reloads, bit 1 kept: repeats with or without bit 0
        {"m24_fe", 24, 2, 1, {{0xF000, 0xFE}, {0xF001, 2}}, 1, {{0, 1}, {0, 3}, {0, 5}}, 131},
        {"m24_fc", 24, 2, 1, {{0xF000, 0xFC}, {0xF001, 2}}, 1, {{0, 3}, {0, 7}}, 65},
        {"m24_fc_repeat_bit", 24, 2, 1, {{0xF000, 0xFC}, {0xF001, 3}}, 1, {{0, 3}, {0, 7}}, 65},
        {"m24_fc_alias", 24, 2, 1, {{0xF004, 0xFC}, {0xFFF5, 2}}, 1, {{0, 3}, {0, 7}}, 65},
        {"m24_counts_unshown_lines", 24, 2, 1, {{0xF000, 0xFC}, {0xF001, 2}}, 1, {{0, 3}}, 65, 0x00},
        {"m24_bit0_alone_stands_still", 24, 2, 1, {{0xF000, 0xFC}, {0xF001, 1}}, 2, {}, 0},
        {"m24_ack_with_bit0_counts_on", 24, 2, 1, {{0xF000, 0xFC}, {0xF001, 1}, {0xF002, 0}}, 1, {{0, 255}, {0, 259}},
         2},
        {"m24_ack_without_bit0_stops", 24, 2, 1, {{0xF000, 0xFC}, {0xF001, 2}, {0xF002, 0}}, 1, {}, 0},
        // ---- 26: fires from 0xFE on, then turns itself off
        {"m26_fe_once", 26, 2, 1, {{0xF000, 0xFE}, {0xF002, 2}}, 2, {{0, 0}}, 1},
        {"m26_fc_once", 26, 2, 1, {{0xF000, 0xFC}, {0xF002, 2}}, 2, {{0, 2}}, 1},
        {"m26_bit0_counts_without_reload", 26, 2, 1, {{0xF000, 0xFC}, {0xF001, 1}}, 2, {{0, 254}}, 1},
        {"m26_f001_keeps_only_bit0", 26, 2, 1, {{0xF000, 0xFC}, {0xF001, 2}}, 2, {}, 0},
        {"m26_f003_does_nothing", 26, 2, 1, {{0xF000, 0xFC}, {0xF003, 3}}, 2, {}, 0},
    };
}
KIT_IRQ_TABLE(KonamiVrc6Irqs, irq_cases());

// Mapper 26's reset leaves the latch as it was.
TEST(KonamiVrc6, Mapper26ResetKeepsTheLatch) {
    kit::board_rig rig(kit::board_image(26, 2, 1));
    kit::apply(rig, {{0xF000, 0xFC}, {0xF002, 2}});
    rig.reset();
    const auto& b = kit::board_as<cart_mapper_026>(rig);
    EXPECT_EQ(b.irq_latch, 0xFC);
    // The OR checks that control and counter are both zero at once.
    EXPECT_EQ(b.irq_control | b.irq_counter, 0);
    kit::apply(rig, {{0xF002, 2}});
    EXPECT_EQ(kit::drive_lines(rig.board(), {0, 1, 2, 3}), (std::vector<kit::irq_event>{{2, 2}}));
}

TEST(KonamiVrc6, ResetSelectsTheChipAndEveryWriteIsQueued) {
    // Every write from $8000 up is expected in the queue, sound register or not.
    const std::vector<std::pair<uint32_t, uint8_t>> writes = {
        {0x9000, 0x7F}, {0x9001, 0x20}, {0x9002, 0x81}, {0x9003, 0x01}, {0xB003, 0x04},
        {0x8000, 0x02}, {0xF000, 0xFC}, {0x8FFF, 0x10}, {0xFFFF, 0x55}};
    // Mapper 24 passes addresses unchanged, without the AND $F003; mapper 26 exchanges A0 and A1,
    // so $9001 and $9002 trade places while addresses whose two low bits are equal stay put.
    const struct {
        int mapper;
        std::vector<uint32_t> chip_addresses;  // what the chip sees for each write
    } boards[] = {
        {24, {0x9000, 0x9001, 0x9002, 0x9003, 0xB003, 0x8000, 0xF000, 0x8FFF, 0xFFFF}},
        {26, {0x9000, 0x9002, 0x9001, 0x9003, 0xB003, 0x8000, 0xF000, 0x8FFF, 0xFFFF}},
    };
    for (const auto& board : boards) {
        SCOPED_TRACE(board.mapper);
        // A full machine gives the board an APU core to select and feed.
        kit::machine_rig rig(kit::board_image(board.mapper, 8, 16));
        apu_core* core = rig.nes().apu->core;
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(core->ext_chip_flags, APU_EXT_VRC6);
        // Counting from this index leaves out anything the reset queued.
        const uint32_t from = core->ext_queue.write_index;
        for (const auto& [a, v] : writes) rig.write(static_cast<uint16_t>(a), v);
        std::vector<std::pair<uint32_t, uint8_t>> want;
        // The expected queue pairs each written value with the address the chip sees.
        for (size_t i = 0; i < writes.size(); ++i) want.emplace_back(board.chip_addresses[i], writes[i].second);
        EXPECT_EQ(expansion_queue::since(core->ext_queue, from), want);
        // Writes below $8000 are not the chip's.
        const uint32_t after = core->ext_queue.write_index;
        rig.write(0x6000, 1);
        rig.write(0x4018, 1);
        // An unmoved write index: neither write added an entry.
        EXPECT_EQ(core->ext_queue.write_index, after);
    }
}

// Without the machine (no APU core) the board registers still act.
TEST(KonamiVrc6, BareBoardActsWithoutAnApu) {
    // board_rig has no APU core; the $9000 sound write still must not block the PRG write after
    // it.
    kit::board_rig rig(kit::board_image(24, 16, 32));
    kit::apply(rig, {{0x9000, 0x7F}, {0x8000, 3}});
    EXPECT_EQ(rig.prg(), "P6 P7 P30 P31");
}

TEST(KonamiVrc6, Mapper24StateKeepsTheCounter) {
    // 16 pages of 8 KB, so the reset PRG is P0 P1 P14 P15.
    kit::machine_rig rig(kit::board_image(24, 8, 16));
    kit::apply(rig, {{0x8000, 2}, {0xC000, 7}, {0xD002, 9}, {0xB003, 0x08}, {0xF000, 0x80}, {0xF001, 3}});
    auto& b = kit::board_as<cart_mapper_024>(rig);
    // Control with bit 1 set loaded the counter from latch 0x80; five lines step it to 0x85, short
    // of the 0xFF that would fire.
    for (int line = 0; line < 5; ++line) b.on_scanline(line);
    ASSERT_EQ(b.irq_counter, 0x85);
    const std::string prg = rig.prg(), chr = rig.chr();
    const auto bytes = kit::board_bytes(b);
    // Byte 0 of the state is the counter, byte 1 the control.
    EXPECT_EQ(bytes[0], 0x85);
    EXPECT_EQ(bytes[1], 3);
    // The check runs between the reset and the load: the reset cleared what the load must restore.
    ASSERT_TRUE(kit::save_reset_load(rig, [&] {
        EXPECT_EQ(b.irq_counter, 0);
        EXPECT_EQ(b.irq_control, 0);
        EXPECT_EQ(rig.prg(), "P0 P1 P14 P15");
    }));
    EXPECT_EQ(b.irq_counter, 0x85);
    EXPECT_EQ(b.irq_control, 3);
    EXPECT_EQ(rig.prg(), prg);
    EXPECT_EQ(rig.chr(), chr);
    EXPECT_EQ(kit::board_bytes(b), bytes);

    // Bytes from an untrusted state keep the control register to its two bits.
    uint8_t data[128] = {};
    data[0] = 0xFE;
    data[1] = 0xFF;
    // With the flag set, 0xFF in byte 1 comes back as 3, while 0xFE in byte 0 is taken as written.
    b.restore_state_bytes(data, true);
    EXPECT_EQ(b.irq_counter, 0xFE);
    EXPECT_EQ(b.irq_control, 3);
}

// Mapper 26's counter, control and latch come back with a state: the IRQ comes on the
// line it would have, and a later enable reloads the latch the state kept.
TEST(KonamiVrc6, Mapper26StateKeepsTheCounter) {
    kit::machine_rig rig(kit::board_image(26, 8, 16));
    kit::apply(rig, {{0xF000, 0xFC}, {0xF002, 2}});
    kit::drive_lines(rig.board(), {0});
    ASSERT_TRUE(kit::save_reset_load(rig));
    EXPECT_EQ(kit::drive_lines(rig.board(), {1, 2, 3}), (std::vector<kit::irq_event>{{1, 2}}));
    rig.write(0xF002, 2);
    EXPECT_EQ(kit::drive_lines(rig.board(), {4, 5, 6, 7}), (std::vector<kit::irq_event>{{2, 6}}));
}

}  // namespace
