// Mapper 69: the command and parameter registers (CHR, PRG, $6000, mirroring), the
// 16-bit counter and its firing line, and $C000-$FFFF forwarded to the sound chip.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/nes.h"
#include "mappers/sunsoft_fme7.h"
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

constexpr uint32_t kNoRomAt6000Crc = 0xAD28AEF6;

// Command c, then parameter v.
kit::write_list cmd(uint8_t c, uint8_t v) { return {{0x8000, c}, {0xA000, v}}; }

// n = 16 PRG pages and c = 128 CHR pages.
std::vector<kit::board_case> bank_cases() {
    const auto no_rom = std::optional<uint32_t>(kNoRomAt6000Crc);
    const std::string ends = "S0 P0 P1 P14 P15";
    return {
        {"reset", 69, 8, 16, {}, "", R(0), kHorz, 0, std::nullopt, ends},
        {"reset_chr_ram", 69, 8, 0, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"chr_commands", 69, 8, 16,
         kit::join({cmd(0, 9), cmd(1, 8), cmd(2, 7), cmd(3, 6), cmd(4, 5), cmd(5, 4), cmd(6, 3), cmd(7, 0xFF)}),
         "P0 P1 P14 P15", R({9, 8, 7, 6, 5, 4, 3, 0x7F}), kHorz},
        {"prg_commands", 69, 8, 16, kit::join({cmd(9, 3), cmd(10, 4), cmd(11, 5)}), "P3 P4 P5 P15", R(0), kHorz},
        {"only_bits_0_to_3_count", 69, 8, 16, cmd(0x19, 6), "P6 P1 P14 P15", R(0), kHorz},
        {"command_and_parameter_mirrors", 69, 8, 16, {{0x9FFF, 10}, {0xBFFF, 7}, {0xA001, 0x4F}}, "P0 P15 P14 P15",
         R(0), kHorz},
        {"command_kept_between_parameters", 69, 8, 16, {{0x8000, 2}, {0xA000, 5}, {0xA000, 6}}, "P0 P1 P14 P15",
         cat("R0 R1 R6", R(3, 5)), kHorz},
        {"prg_48k_past_end", 69, 3, 1, kit::join({cmd(9, 5), cmd(9, 6), cmd(10, 7)}), "P5 P1 P4 P5", R(0), kHorz},
        {"vertical", 69, 8, 16, cmd(12, 0), "P0 P1 P14 P15", R(0), kVert, 0x01},
        {"horizontal", 69, 8, 16, cmd(12, 1), "P0 P1 P14 P15", R(0), kHorz, 0x01},
        {"one_screen_0", 69, 8, 16, cmd(12, 2), "P0 P1 P14 P15", R(0), kOne0},
        {"one_screen_1", 69, 8, 16, cmd(12, 0xFF), "P0 P1 P14 P15", R(0), kOne1},
        // ---- $6000
        {"rom_at_6000", 69, 8, 16, cmd(8, 0x83), "", R(0), kHorz, 0, std::nullopt, "P3 P0 P1 P14 P15"},
        {"rom_at_6000_masked", 69, 8, 16, cmd(8, 0x1D), "", R(0), kHorz, 0, std::nullopt, "P13 P0 P1 P14 P15"},
        {"ram_select_keeps_ram", 69, 8, 16, cmd(8, 0xC0), "", R(0), kHorz, 0, std::nullopt, ends},
        // Selecting RAM after a ROM page shows the battery RAM again.
        {"ram_select_after_rom", 69, 8, 16, kit::join({cmd(8, 0x05), cmd(8, 0x40)}), "", R(0), kHorz, 0,
         std::nullopt, ends},
        {"ram_select_then_rom", 69, 8, 16, kit::join({cmd(8, 0xC0), cmd(8, 0x02)}), "", R(0), kHorz, 0,
         std::nullopt, "P2 P0 P1 P14 P15"},
        {"rom_at_6000_past_end", 69, 3, 1, kit::join({cmd(8, 0x03), cmd(8, 0x06)}), "", R(0), kHorz, 0,
         std::nullopt, "P3 P0 P1 P4 P5"},
        {"no_rom_at_6000_game", 69, 8, 16, kit::join({cmd(8, 0x03), cmd(8, 0x83), cmd(8, 0x40)}), "", R(0), kHorz, 0,
         no_rom, ends},
        // ---- what maps nothing
        {"counter_commands_map_nothing", 69, 8, 16, kit::join({cmd(13, 1), cmd(14, 2), cmd(15, 3)}), "", R(0), kHorz,
         0, std::nullopt, ends},
        {"sound_ports_map_nothing", 69, 8, 16, {{0x8000, 9}, {0xC000, 3}, {0xE000, 3}, {0xDFFF, 3}, {0xFFFF, 3}}, "",
         R(0), kHorz, 0, std::nullopt, ends},
    };
}
KIT_BOARD_TABLE(Fme7Banks, bank_cases());

std::vector<kit::irq_case> irq_cases() {
    const kit::write_list count_256 = kit::join({cmd(14, 0x00), cmd(15, 0x01), cmd(13, 0x01)});
    return {
        // 256 -> 143 -> 30, the third line fires, then every line until stopped.
        {"count_256", 69, 2, 1, count_256, 2, {{0, 2}, {0, 3}, {0, 4}}, 2 * 262 - 2},
        {"count_256_not_shown", 69, 2, 1, count_256, 1, {{0, 2}}, 260, 0x00},
        {"control_80_runs_it", 69, 2, 1, kit::join({cmd(14, 0x00), cmd(15, 0x01), cmd(13, 0x80)}), 1, {{0, 2}}, 260},
        {"control_0_stops_it", 69, 2, 1, kit::join({count_256, cmd(13, 0)}), 2, {}, 0},
        {"count_0_fires_at_once", 69, 2, 1, cmd(13, 1), 1, {{0, 0}, {0, 1}}, 262},
        // 0xFFFF - 579 x 113 = 108: call 579 (frame 2, line 55).
        {"count_ffff", 69, 2, 1, kit::join({cmd(14, 0xFF), cmd(15, 0xFF), cmd(13, 1)}), 3, {{2, 55}}, 262 - 55},
        // 0x171 = 369 -> 256 -> 143 -> 30: the fourth line fires.
        {"counter_bytes_kept_apart", 69, 2, 1, kit::join({cmd(15, 0x01), cmd(14, 0x71), cmd(13, 1)}), 1, {{0, 3}},
         259},
    };
}
KIT_IRQ_TABLE(Fme7Counter, irq_cases());

// The line the counter fires on, and what stopping and reloading it does after.
TEST(Fme7Counter, FiringLineStopAndReload) {
    kit::board_rig rig(kit::board_image(69, 2, 1));
    auto& b = kit::board_as<cart_mapper_069>(rig);
    kit::apply(rig, kit::join({cmd(14, 0x00), cmd(15, 0x01), cmd(13, 0x01)}));
    EXPECT_EQ(kit::drive_lines(b, {0}).size(), 0u);
    EXPECT_EQ(b.irq_counter, 143u);
    EXPECT_EQ(kit::drive_lines(b, {1}).size(), 0u);
    EXPECT_EQ(b.irq_counter, 30u);
    EXPECT_EQ(kit::drive_lines(b, {2, 3, 4}), (std::vector<kit::irq_event>{{0, 2}, {1, 3}, {2, 4}}));
    EXPECT_EQ(b.irq_counter, 0u);
    // Stopped, it keeps its count and fires no more.
    kit::apply(rig, cmd(13, 0));
    EXPECT_TRUE(kit::drive_lines(b, {5, 6}).empty());
    // Reloaded with 200 and restarted: 87 after one line, fires on the next.
    kit::apply(rig, kit::join({cmd(14, 200), cmd(15, 0), cmd(13, 1)}));
    EXPECT_EQ(kit::drive_lines(b, {7, 8}), (std::vector<kit::irq_event>{{1, 8}}));
    // A reset stops it and clears it; the command register is kept.
    rig.write(0x8000, 0x0B);
    rig.reset();
    EXPECT_EQ(b.irq_control, 0);
    EXPECT_EQ(b.irq_counter, 0u);
    EXPECT_EQ(b.command, 0x0B);
    rig.write(0xA000, 2);
    EXPECT_EQ(rig.prg(), "P0 P1 P2 P3");
}

// $C000-$FFFF go to the 5B chip with the address as written; the reset selects it.
TEST(Fme7Sound, WritesOfC000ToFfffReachTheChip) {
    kit::machine_rig rig(kit::board_image(69, 8, 16));
    apu_core* core = rig.nes().apu->core;
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->ext_chip_flags, APU_EXT_S5B);
    apu_render(nullptr, 1);
    const uint32_t start = core->ext_queue.write_index;
    rig.write(0xC005, 0x07);
    rig.write(0xE000, 0x38);
    rig.write(0xFFFF, 0x01);
    rig.write(0xA000, 0x01);  // a parameter: not the chip's
    ASSERT_EQ((core->ext_queue.write_index - start) & kApuRingMask, 3u);
    const apu_write* e = core->ext_queue.entries;
    EXPECT_EQ(e[start].address, 0xC005u);
    EXPECT_EQ(e[start].value, 0x07);
    EXPECT_EQ(e[(start + 1) & kApuRingMask].address, 0xE000u);
    EXPECT_EQ(e[(start + 2) & kApuRingMask].address, 0xFFFFu);
    // Register 7 reached through $C000 / $E000.
    rig.write(0xC000, 0x07);
    rig.write(0xE000, 0x38);
    apu_render(nullptr, 4);
    EXPECT_EQ(core->s5b.tone[0].mix, 1);
}

// A state taken with a ROM page at $6000 brings that page back, and the battery RAM
// behind it, which selecting RAM then shows again.
TEST(Fme7States, RomPageAt6000OverAStateRoundTrip) {
    kit::machine_rig rig(kit::board_image(69, 8, 16));
    rig.write(0x6010, 0x42);
    kit::apply(rig, kit::join({cmd(8, 0x03), cmd(9, 5)}));
    rig.write(0x6011, 0x43);  // stored in the battery RAM behind the ROM page
    ASSERT_EQ(rig.prg6(), "P3 P5 P1 P14 P15");
    std::string after_reset;
    ASSERT_TRUE(kit::save_reset_load(rig, [&] { after_reset = rig.prg6(); }));
    EXPECT_EQ(after_reset, "S0 P0 P1 P14 P15");
    EXPECT_EQ(rig.prg6(), "P3 P5 P1 P14 P15");
    EXPECT_EQ(rig.nes().read_memory(0x6000), 3);  // the page's tag
    kit::apply(rig, cmd(8, 0x40));
    EXPECT_EQ(rig.prg6(), "S0 P5 P1 P14 P15");
    EXPECT_EQ(rig.nes().read_memory(0x6010), 0x42);
    EXPECT_EQ(rig.nes().read_memory(0x6011), 0x43);
}

}  // namespace
