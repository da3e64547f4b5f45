// MMC5: (mode, register, value) -> the PRG, WRAM and CHR pages shown, the WRAM
// layouts and write protection, the ".sav" and state round trips of WRAM, the
// multiplier, the scanline IRQ with its $5204 status, ExRAM and fill mode, an
// extended-attribute frame through both renderers, and the sound forwarding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/save_state.h"
#include "mappers/mmc5.h"
#include "support/board_kit.h"
#include "support/apu_fixture.h"
#include "support/board_table.h"
#include "support/chip_kit.h"
#include "support/program_folder_scope.h"
#include "support/real_run.h"

namespace {

using kit::cat;
using kit::kHorz;
using kit::kRamPages;
using kit::R;

constexpr uint32_t kTwoChipCrc = 0x2B548D75;
constexpr uint32_t k32kCrc = 0xF4120E58;

// ---- ROM windows, CHR set A and the name tables (n = 32, c = 256).
std::vector<kit::board_case> cases() {
    return {
        {"reset", 5, 16, 32, {}, "P31 P31 P31 P31", R(0), kHorz},
        {"mode3_each_window", 5, 16, 32, {{0x5114, 0x82}, {0x5115, 0x83}, {0x5116, 0x84}, {0x5117, 0x85}},
         "P2 P3 P4 P5", R(0), kHorz},
        {"mode3_masked", 5, 16, 32, {{0x5114, 0xFF}, {0x5117, 0xA1}}, "P31 P31 P31 P1", R(0), kHorz},
        {"mode_write_alone_maps_nothing", 5, 16, 32, {{0x5100, 0}, {0x5100, 1}, {0x5100, 2}}, "P31 P31 P31 P31",
         R(0), kHorz},
        {"mode0_32k", 5, 16, 32, {{0x5100, 0}, {0x5117, 0x86}}, "P4 P5 P6 P7", R(0), kHorz},
        {"mode0_other_registers", 5, 16, 32, {{0x5100, 0}, {0x5114, 0x81}, {0x5115, 0x82}, {0x5116, 0x83}},
         "P31 P31 P31 P31", R(0), kHorz},
        {"mode1_16k", 5, 16, 32, {{0x5100, 1}, {0x5115, 0x85}, {0x5117, 0x89}}, "P4 P5 P8 P9", R(0), kHorz},
        {"mode1_other_registers", 5, 16, 32, {{0x5100, 1}, {0x5114, 0x83}, {0x5116, 0x83}}, "P31 P31 P31 P31",
         R(0), kHorz},
        {"mode2_16k_8k_8k", 5, 16, 32, {{0x5100, 2}, {0x5115, 0x87}, {0x5116, 0x8B}, {0x5117, 0x8D}},
         "P6 P7 P11 P13", R(0), kHorz},
        {"mode2_register4", 5, 16, 32, {{0x5100, 2}, {0x5114, 0x83}}, "P31 P31 P31 P31", R(0), kHorz},
        // Register 7 always maps ROM: its bit 7 selects nothing.
        {"register7_rom_without_bit7", 5, 16, 32, {{0x5117, 0x10}}, "P31 P31 P31 P16", R(0), kHorz},
        {"register7_mode0_without_bit7", 5, 16, 32, {{0x5100, 0}, {0x5117, 0x05}}, "P4 P5 P6 P7", R(0), kHorz},
        {"register7_mode1_without_bit7", 5, 16, 32, {{0x5100, 1}, {0x5117, 0x0B}}, "P31 P31 P10 P11", R(0), kHorz},
        {"register7_mode2_without_bit7", 5, 16, 32, {{0x5100, 2}, {0x5117, 0x0B}}, "P31 P31 P31 P11", R(0), kHorz},
        // 6 pages (mask 7): 6 is refused and the window keeps its page.
        {"prg_past_end_refused", 5, 3, 32, {{0x5114, 0x86}, {0x5115, 0x8D}}, "P5 P5 P5 P5", R(0), kHorz},
        // CHR set A
        {"chr_mode3", 5, 16, 32,
         {{0x5120, 10}, {0x5121, 11}, {0x5122, 12}, {0x5123, 13}, {0x5124, 14}, {0x5125, 15}, {0x5126, 16},
          {0x5127, 17}},
         "P31 P31 P31 P31", R(10), kHorz},
        {"chr_mode0", 5, 16, 32, {{0x5101, 0}, {0x5127, 3}}, "P31 P31 P31 P31", R(24), kHorz},
        {"chr_mode1", 5, 16, 32, {{0x5101, 1}, {0x5123, 2}, {0x5127, 5}}, "P31 P31 P31 P31",
         cat(R(8, 4), R(20, 4)), kHorz},
        {"chr_mode2", 5, 16, 32, {{0x5101, 2}, {0x5121, 3}, {0x5123, 4}, {0x5125, 5}, {0x5127, 6}},
         "P31 P31 P31 P31", R(6), kHorz},
        {"chr_mode_alone_maps_nothing", 5, 16, 32, {{0x5101, 0}}, "P31 P31 P31 P31", R(0), kHorz},
        {"chr_set_b_write_maps_nothing", 5, 16, 32, {{0x5128, 9}, {0x512B, 9}}, "P31 P31 P31 P31", R(0), kHorz},
        // 24 pages: page 30 is past the end, so none of the eight change.
        {"chr_all_or_nothing", 5, 16, 3, {{0x5120, 5}, {0x5127, 30}}, "P31 P31 P31 P31",
         "R5 R1 R2 R3 R4 R5 R6 R7", kHorz},
        {"chr_ram", 5, 16, 0, {{0x5120, 5}, {0x5101, 0}, {0x5127, 1}}, "P31 P31 P31 P31", kRamPages, kHorz},
        // Name tables
        {"nt_5105", 5, 16, 32, {{0x5105, 0xE4}}, "P31 P31 P31 P31", R(0), "N0 N1 N2 N3"},
        {"nt_5105_reversed", 5, 16, 32, {{0x5105, 0x1B}}, "P31 P31 P31 P31", R(0), "N3 N2 N1 N0"},
    };
}

KIT_BOARD_TABLE(Mmc5Board, cases());

// A program that picks the bank at $E000 with $5117 = $10 (bit 7 clear) and jumps
// into it: the code it finds there is that bank's.
TEST(Mmc5Program, JumpsIntoTheBankRegister7Chose) {
    kit::ines s;
    s.mapper = 5;
    s.prg_16k = 16;
    kit::bytes prg = kit::tagged_prg(32);
    kit::put_code(prg, 31, 0x8100, {0xA9, 0x10, 0x8D, 0x17, 0x51,   // LDA #$10; STA $5117
                                    0x4C, 0x00, 0xE2});             // JMP $E200
    kit::put_code(prg, 16, 0xE200, {0xA9, 0x42, 0x85, 0x10,         // LDA #$42; STA $10
                                    0x4C, 0xF0, 0xFF});             // JMP $FFF0
    kit::set_vectors(prg, 31, 0xFFF0, 0x8100, 0xFFF0);
    kit::board_rig rig(kit::build_ines(s, &prg));
    ASSERT_EQ(g_cpu_context.pc, 0x8100u);
    rig.run(200);
    EXPECT_EQ(rig.prg(), "P31 P31 P31 P16");
    EXPECT_EQ(rig.ram()[0x10], 0x42);
    EXPECT_EQ(g_cpu_context.pc & 0xFFF0, 0xFFF0u);
}

// ---- Set B reaches the pattern pages only through a background query.
struct set_b_case {
    const char* label;
    kit::write_list writes;
    std::string chr;  // after query(1, 0)
    std::string sprite_chr;  // after query(0, 0) then
};

TEST(Mmc5Chr, SetBOnBackgroundQueriesSetAOnSpriteQueries) {
    const kit::write_list set_a = {{0x5120, 40}, {0x5121, 41}, {0x5122, 42}, {0x5123, 43},
                                   {0x5124, 44}, {0x5125, 45}, {0x5126, 46}, {0x5127, 47}};
    const std::vector<set_b_case> rows = {
        {"mode3", {{0x5128, 20}, {0x5129, 21}, {0x512A, 22}, {0x512B, 23}}, R({20, 21, 22, 23, 20, 21, 22, 23}),
         R(40)},
        {"mode2", {{0x5101, 2}, {0x5128, 20}, {0x5129, 21}, {0x512A, 22}, {0x512B, 23}},
         R({42, 43, 46, 47, 42, 43, 46, 47}), "R82 R83 R86 R87 R90 R91 R94 R95"},
        {"mode1", {{0x5101, 1}, {0x512B, 3}}, cat(R(12, 4), R(12, 4)), cat(R(172, 4), R(188, 4))},
        {"mode0", {{0x5101, 0}, {0x512B, 3}}, R(24), R(120)},
    };
    for (const set_b_case& c : rows) {
        SCOPED_TRACE(c.label);
        kit::board_rig rig(kit::board_image(5, 16, 32));
        kit::apply(rig, kit::join({set_a, c.writes}));
        rig.board().mmc5_ppu_query(1, 0);
        EXPECT_EQ(rig.chr(), c.chr);
        rig.board().mmc5_ppu_query(0, 0);
        EXPECT_EQ(rig.chr(), c.sprite_chr);
    }
}

// ---- WRAM windows: what CPU pages 3-7 show, "W<b>" for WRAM bank b.
template <class Rig>
std::string wram_view(Rig& rig) {
    auto& board = kit::board_as<cart_mapper_005>(rig);
    std::string out;
    for (int k = 3; k < 8; ++k) {
        const uint8_t* p = g_cpu_context.page[k];
        if (k > 3) out.push_back(' ');
        if (const auto n = board.prg_page_shown(k)) {
            out.push_back('P');
            out.append(std::to_string(*n));
        } else if (p >= board.wram && p < board.wram + sizeof board.wram && (p - board.wram) % 0x2000 == 0) {
            out.push_back('W');
            out.append(std::to_string((p - board.wram) / 0x2000));
        } else {
            out.push_back('?');
        }
    }
    return out;
}

struct wram_case {
    const char* label;
    std::optional<uint32_t> crc;
    kit::write_list writes;
    std::string pages;        // CPU pages 3-7
    std::vector<int> banks;   // wram_bank, pages 3-6
};

TEST(Mmc5Wram, WindowsAndLayouts) {
    const std::vector<wram_case> rows = {
        {"reset", {}, {}, "W0 P31 P31 P31 P31", {0, 8, 8, 8}},
        {"layout1_5113_bank5_folds_to_none", {}, {{0x5113, 5}}, "W0 P31 P31 P31 P31", {8, 8, 8, 8}},
        {"layout1_5113_bank3_is_bank0", {}, {{0x5113, 3}}, "W0 P31 P31 P31 P31", {0, 8, 8, 8}},
        {"layout2_5113_bank5", kTwoChipCrc, {{0x5113, 5}}, "W1 P31 P31 P31 P31", {1, 8, 8, 8}},
        {"layout2_bank2_on_chip0", kTwoChipCrc, {{0x5113, 5}, {0x5113, 2}}, "W0 P31 P31 P31 P31", {0, 8, 8, 8}},
        {"layout3_5113_bank2", k32kCrc, {{0x5113, 2}}, "W2 P31 P31 P31 P31", {2, 8, 8, 8}},
        {"layout3_5113_bank5_maps_nothing_new", k32kCrc, {{0x5113, 2}, {0x5113, 5}}, "W2 P31 P31 P31 P31",
         {8, 8, 8, 8}},
        {"mode3_wram_at_8000", k32kCrc, {{0x5114, 0x02}}, "W0 W2 P31 P31 P31", {0, 2, 8, 8}},
        {"mode3_back_to_rom", k32kCrc, {{0x5114, 0x02}, {0x5114, 0x82}}, "W0 P2 P31 P31 P31", {0, 8, 8, 8}},
        {"mode3_three_windows", k32kCrc, {{0x5114, 0x01}, {0x5115, 0x0A}, {0x5116, 0x03}}, "W0 W1 W2 W3 P31",
         {0, 1, 2, 3}},
        {"mode1_16k_wram", k32kCrc, {{0x5100, 1}, {0x5115, 0x03}}, "W0 W2 W3 P31 P31", {0, 2, 3, 8}},
        {"mode2_16k_and_8k_wram", k32kCrc, {{0x5100, 2}, {0x5115, 0x00}, {0x5116, 0x01}}, "W0 W0 W1 W1 P31",
         {0, 0, 1, 1}},
        {"mode2_rom_over_wram", k32kCrc, {{0x5100, 2}, {0x5115, 0x00}, {0x5116, 0x01}, {0x5115, 0x84}},
         "W0 P4 P5 W1 P31", {0, 8, 8, 1}},
        {"mode0_wram_registers_nothing", k32kCrc, {{0x5100, 0}, {0x5114, 0x01}, {0x5115, 0x01}, {0x5116, 0x01}},
         "W0 P31 P31 P31 P31", {0, 8, 8, 8}},
        {"mode0_rom_clears_windows", k32kCrc, {{0x5114, 0x01}, {0x5116, 0x02}, {0x5100, 0}, {0x5117, 0x80}},
         "W0 P0 P1 P2 P3", {0, 8, 8, 8}},
    };
    for (const wram_case& c : rows) {
        SCOPED_TRACE(c.label);
        kit::board_rig rig(kit::board_image(5, 16, 32, 0, c.crc));
        kit::apply(rig, c.writes);
        EXPECT_EQ(wram_view(rig), c.pages);
        const auto& board = kit::board_as<cart_mapper_005>(rig);
        EXPECT_EQ((std::vector<int>{int(board.wram_bank[0]), int(board.wram_bank[1]), int(board.wram_bank[2]),
                                    int(board.wram_bank[3])}),
                  c.banks);
    }
}

// Writes land in the WRAM bank of their window, and only while the protection is {2, 1}.
TEST(Mmc5Wram, WritesFollowWindowsAndProtection) {
    kit::machine_rig rig(kit::board_image(5, 16, 32, 0, k32kCrc));
    NES& nes = rig.nes();
    auto& board = kit::board_as<cart_mapper_005>(rig);
    rig.write(0x6001, 0x11);
    EXPECT_EQ(board.wram[1], 0x11);
    EXPECT_EQ(nes.read_memory(0x6001), 0x11);

    // Bank 2 at $6000: the machine's store into NES::sram[1] is undone.
    kit::apply(rig, {{0x5113, 2}, {0x6001, 0x22}});
    EXPECT_EQ(board.wram[2 * 0x2000 + 1], 0x22);
    EXPECT_EQ(nes.sram[2 * 0x2000 + 1], 0x22);
    EXPECT_EQ(nes.sram[1], 0x11);
    EXPECT_EQ(board.wram[1], 0x11);

    // Bank 3 at $8000 and $C000 (mode 3); $E000 is never WRAM.
    kit::apply(rig, {{0x5114, 0x03}, {0x5116, 0x01}, {0x9FFF, 0x33}, {0xC005, 0x44}, {0xE000, 0x55}});
    EXPECT_EQ(board.wram[3 * 0x2000 + 0x1FFF], 0x33);
    EXPECT_EQ(nes.sram[3 * 0x2000 + 0x1FFF], 0x33);
    EXPECT_EQ(nes.read_memory(0x9FFF), 0x33);
    EXPECT_EQ(board.wram[1 * 0x2000 + 5], 0x44);
    // A ROM window takes no store.
    kit::apply(rig, {{0x5114, 0x83}, {0x8000, 0x66}});
    EXPECT_EQ(board.wram[3 * 0x2000], 0);

    // Protection: each register on its own locks WRAM.
    for (const kit::write_list& lock : std::vector<kit::write_list>{{{0x5102, 0}}, {{0x5103, 0}}, {{0x5102, 7}},
                                                                   {{0x5102, 1}, {0x5103, 2}}}) {
        kit::apply(rig, lock);
        kit::apply(rig, {{0x6001, 0x77}, {0xC005, 0x77}});
        EXPECT_EQ(board.wram[2 * 0x2000 + 1], 0x22);
        EXPECT_EQ(nes.sram[2 * 0x2000 + 1], 0x22);
        EXPECT_EQ(nes.sram[1], 0x11) << "a dropped write leaves no trace in NES::sram";
        EXPECT_EQ(board.wram[1 * 0x2000 + 5], 0x44);
        kit::apply(rig, {{0x5102, 0xFE}, {0x5103, 0x05}});  // & 3 = {2, 1}: writable again
        kit::apply(rig, {{0x6001, 0x22}});
        EXPECT_EQ(board.wram[2 * 0x2000 + 1], 0x22);
    }
    kit::apply(rig, {{0x6001, 0x88}});
    EXPECT_EQ(board.wram[2 * 0x2000 + 1], 0x88);

    // A $6000 window folded to none drops the write.
    kit::apply(rig, {{0x5113, 6}, {0x6001, 0x99}});
    EXPECT_EQ(board.wram[2 * 0x2000 + 1], 0x88);
    EXPECT_EQ(nes.sram[1], 0x11);
    EXPECT_EQ(0, std::memcmp(nes.sram, board.wram, sizeof board.wram));
}

TEST(Mmc5Wram, SavFileRoundTrip) {
    kit::program_folder_scope folder;
    const kit::bytes image = kit::board_image(5, 16, 32, 0x02, k32kCrc);
    {
        kit::machine_rig rig(image);
        kit::apply(rig, {{0x6000, 0xA1}, {0x7FFF, 0xA2}, {0x5113, 3}, {0x6000, 0xB1}, {0x7FFF, 0xB2}});
        rig.nes().save_sram();
    }
    kit::machine_rig rig(image);
    NES& nes = rig.nes();
    auto& board = kit::board_as<cart_mapper_005>(rig);
    EXPECT_EQ(board.wram[0], 0xA1);
    EXPECT_EQ(board.wram[0x1FFF], 0xA2);
    EXPECT_EQ(board.wram[3 * 0x2000], 0xB1);
    EXPECT_EQ(board.wram[3 * 0x2000 + 0x1FFF], 0xB2);
    EXPECT_EQ(nes.read_memory(0x6000), 0xA1);
    rig.write(0x5113, 3);
    EXPECT_EQ(nes.read_memory(0x7FFF), 0xB2);
}

// A state loaded into WRAM reaches NES::sram, so the next reset (and the ".sav") keeps it.
TEST(Mmc5Wram, StateLoadedIntoWramReachesBatteryRam) {
    kit::program_folder_scope folder;
    kit::machine_rig rig(kit::board_image(5, 16, 32, 0x02));
    NES& nes = rig.nes();
    auto& board = kit::board_as<cart_mapper_005>(rig);
    rig.write(0x6010, 0x5A);
    const std::string path = rig.folder() + "/wram.ss0";
    ASSERT_EQ(state_save_file(path.c_str(), &nes), 1);
    rig.write(0x6010, 0xC3);
    ASSERT_EQ(nes.sram[0x10], 0xC3);
    ASSERT_EQ(state_load_file(path.c_str(), &nes), 1);
    EXPECT_EQ(board.wram[0x10], 0x5A);
    EXPECT_EQ(nes.sram[0x10], 0x5A);
    nes.reset();
    EXPECT_EQ(nes.read_memory(0x6010), 0x5A);
    std::ifstream sav(folder.save_file("rig.sav"), std::ios::binary);
    kit::bytes file((std::istreambuf_iterator<char>(sav)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 0x10u);
    EXPECT_EQ(file[0x10], 0x5A);
}

// The state's 8 KB of $6000 belong to the bank $6000 showed when it was saved, not to
// the one the reset before the load maps there.
TEST(Mmc5Wram, StateOfAnotherBankAt6000LandsInThatBank) {
    kit::program_folder_scope folder;
    kit::machine_rig rig(kit::board_image(5, 16, 32, 0x02, k32kCrc));
    NES& nes = rig.nes();
    auto& board = kit::board_as<cart_mapper_005>(rig);
    kit::apply(rig, {{0x6000, 0x11}, {0x5113, 2}, {0x6000, 0x22}});
    ASSERT_TRUE(kit::save_reset_load(rig, [&] { EXPECT_EQ(nes.read_memory(0x6000), 0x11); }));
    EXPECT_EQ(nes.read_memory(0x6000), 0x22);
    EXPECT_EQ(board.wram[2 * 0x2000], 0x22);
    EXPECT_EQ(nes.sram[2 * 0x2000], 0x22);
    EXPECT_EQ(board.wram[0], 0x11);
    EXPECT_EQ(nes.sram[0], 0x11);
}

// A state brings back WRAM windows, modes and the CHR sets (which a reset replaces).
TEST(Mmc5State, WindowsAndRegistersComeBack) {
    kit::machine_rig rig(kit::board_image(5, 16, 32, 0, k32kCrc));
    kit::apply(rig, {{0x5115, 0x02}, {0x5101, 1}, {0x5123, 6}, {0x5127, 7}, {0x512B, 9}, {0x5104, 2},
                     {0x5203, 77}, {0x5204, 0x80}, {0x5205, 9}, {0x5206, 10}});
    auto& board = kit::board_as<cart_mapper_005>(rig);
    const auto bytes = kit::board_bytes(board);
    const uint8_t* a000 = g_cpu_context.page[5];
    ASSERT_EQ(a000, board.wram + 2 * 0x2000);
    ASSERT_TRUE(kit::save_reset_load(rig));
    EXPECT_EQ(kit::board_bytes(board), bytes);
    EXPECT_EQ(g_cpu_context.page[5], a000);
    EXPECT_EQ(board.wram_bank[2], 2u);
    board.mmc5_ppu_query(1, 0);
    EXPECT_EQ(rig.chr(), cat(R(36, 4), R(36, 4)));
    board.mmc5_ppu_query(0, 0);
    EXPECT_EQ(rig.chr(), cat(R(24, 4), R(28, 4)));
    EXPECT_EQ(rig.nes().read_memory(0x5205), 90);
}

// A state brings back which WRAM bank each window shows and which one takes its writes:
// a chip-1 bank of the two-chip layout, and a window a later write folded to no bank,
// which goes on showing its bank while writes stop landing.
TEST(Mmc5State, WramWindowsComeBackInEveryLayout) {
    struct row {
        const char* label;
        std::optional<uint32_t> crc;
        kit::write_list writes;
        std::string pages;       // CPU pages 3-7
        int lands;               // WRAM offset a write of $6005 lands at, -1 for none
    };
    const row rows[] = {
        {"layout2_6000_on_chip1", kTwoChipCrc, {{0x5113, 5}}, "W1 P31 P31 P31 P31", 0x2005},
        {"layout2_8000_on_chip1", kTwoChipCrc, {{0x5114, 0x04}}, "W0 W1 P31 P31 P31", 0x0005},
        {"layout3_6000_folded_to_none", k32kCrc, {{0x5113, 2}, {0x5113, 5}}, "W2 P31 P31 P31 P31", -1},
        {"layout1_8000_folded_to_none", {}, {{0x5114, 0x00}, {0x5114, 0x05}}, "W0 W0 P31 P31 P31", 0x0005},
        {"layout3_rom_over_wram", k32kCrc, {{0x5100, 2}, {0x5115, 0x00}, {0x5116, 0x01}, {0x5115, 0x84}},
         "W0 P4 P5 W1 P31", 0x0005},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        kit::machine_rig rig(kit::board_image(5, 16, 32, 0, r.crc));
        auto& board = kit::board_as<cart_mapper_005>(rig);
        kit::apply(rig, r.writes);
        ASSERT_EQ(wram_view(rig), r.pages);
        const std::vector<uint32_t> banks(board.wram_bank, board.wram_bank + 4);
        ASSERT_TRUE(kit::save_reset_load(rig));
        EXPECT_EQ(wram_view(rig), r.pages);
        EXPECT_EQ(std::vector<uint32_t>(board.wram_bank, board.wram_bank + 4), banks);
        std::vector<uint8_t> before(board.wram, board.wram + sizeof board.wram);
        rig.write(0x6005, 0x77);
        if (r.lands >= 0) before[static_cast<size_t>(r.lands)] = 0x77;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), board.wram));
    }
}

// ---- Multiplier
TEST(Mmc5Registers, Multiplier) {
    struct row {
        uint8_t a, b, low, high;
    };
    kit::board_rig rig(kit::board_image(5, 16, 32));
    for (const row& r : {row{0x12, 0x34, 0xA8, 0x03}, row{0xFF, 0xFF, 0x01, 0xFE}, row{0x00, 0x80, 0, 0},
                         row{0x10, 0x10, 0x00, 0x01}, row{0x01, 0xC7, 0xC7, 0x00}}) {
        kit::apply(rig, {{0x5205, r.a}, {0x5206, r.b}});
        EXPECT_EQ(rig.read(0x5205), r.low) << int(r.a) << "x" << int(r.b);
        EXPECT_EQ(rig.read(0x5206), r.high) << int(r.a) << "x" << int(r.b);
    }
    rig.reset();  // the operands survive
    EXPECT_EQ(rig.read(0x5205), 0xC7);
}

TEST(Mmc5Registers, OpenBusAndExram) {
    kit::board_rig rig(kit::board_image(5, 16, 32));
    uint8_t* exram = rig.ppu().vram + NES_PPU::kNametableRamOffset + 2 * 0x400;
    EXPECT_EQ(rig.read(0x5015), 0x50);
    EXPECT_EQ(rig.read(0x5100), 0x51);
    EXPECT_EQ(rig.read(0x4020), 0x40);
    // Mode 0: writes land, reads give the high byte.
    kit::apply(rig, {{0x5C00, 0x12}, {0x5FFF, 0x34}});
    EXPECT_EQ(exram[0], 0x12);
    EXPECT_EQ(exram[0x3FF], 0x34);
    EXPECT_EQ(rig.read(0x5C00), 0x5C);
    EXPECT_EQ(rig.read(0x5FFF), 0x5F);
    // Mode 2: both.
    kit::apply(rig, {{0x5104, 0xFE}, {0x5C01, 0x56}});
    EXPECT_EQ(rig.read(0x5C01), 0x56);
    EXPECT_EQ(rig.read(0x5FFF), 0x34);
    // Mode 3: read only.
    kit::apply(rig, {{0x5104, 3}, {0x5C01, 0x78}});
    EXPECT_EQ(exram[1], 0x56);
    EXPECT_EQ(rig.read(0x5C01), 0x56);
}

TEST(Mmc5Registers, FillModeTable) {
    kit::board_rig rig(kit::board_image(5, 16, 32));
    const uint8_t* fill = rig.ppu().vram + NES_PPU::kNametableRamOffset + 3 * 0x400;
    kit::apply(rig, {{0x5106, 0x21}, {0x5107, 2}});
    int tiles = 0, attributes = 0;
    for (int i = 0; i < 960; ++i) tiles += fill[i] == 0x21;
    for (int i = 960; i < 1024; ++i) attributes += fill[i] == 0xAA;
    EXPECT_EQ(tiles, 960);
    EXPECT_EQ(attributes, 64);
    kit::apply(rig, {{0x5107, 0xFD}});
    EXPECT_EQ(fill[1023], 0x55);
    EXPECT_EQ(fill[959], 0x21);
}

// ---- Scanline IRQ
std::vector<kit::irq_case> irq_cases() {
    return {
        // Line 100 to 240 of the first frame; nothing reads $5204, so the second
        // frame's lines 0-240 all assert it too.
        {"line100", 5, 16, 32, {{0x5203, 100}, {0x5204, 0x80}}, 2, {{0, 100}, {0, 101}}, 141 + 241},
        {"line0", 5, 16, 32, {{0x5203, 0}, {0x5204, 0x80}}, 1, {{0, 0}, {0, 1}}, 241},
        {"line240", 5, 16, 32, {{0x5203, 240}, {0x5204, 0xFF}}, 1, {{0, 240}}, 1},
        {"line_above_240_never", 5, 16, 32, {{0x5203, 241}, {0x5204, 0x80}}, 2, {}, 0},
        {"disabled", 5, 16, 32, {{0x5203, 100}, {0x5204, 0x7F}}, 2, {}, 0},
        {"sprites_off", 5, 16, 32, {{0x5203, 100}, {0x5204, 0x80}}, 2, {}, 0, 0x08},
        {"background_off", 5, 16, 32, {{0x5203, 100}, {0x5204, 0x80}}, 2, {}, 0, 0x10},
    };
}
KIT_IRQ_TABLE(Mmc5Irq, irq_cases());

TEST(Mmc5IrqStatus, ReadAcknowledgesBit7AndBit6Stays) {
    kit::board_rig rig(kit::board_image(5, 16, 32));
    rig.ppu().regs[1] = 0x18;
    kit::apply(rig, {{0x5203, 100}, {0x5204, 0x80}});
    EXPECT_TRUE(kit::drive_lines(rig.board(), {99}).empty());
    EXPECT_EQ(rig.read(0x5204), 0x00);
    EXPECT_EQ(kit::drive_lines(rig.board(), {100, 101, 102}).size(), 3u);
    EXPECT_EQ(rig.read(0x5204), 0x80);
    EXPECT_EQ(rig.read(0x5204), 0x00);
    EXPECT_TRUE(kit::drive_lines(rig.board(), {103, 200}).empty()) << "acknowledged";
    // Any line above 240 sets bit 6 for good; bit 7 waits for the compare line.
    kit::drive_lines(rig.board(), {241});
    EXPECT_EQ(rig.read(0x5204), 0x40);
    EXPECT_EQ(rig.read(0x5204), 0x40);
    EXPECT_EQ(kit::drive_lines(rig.board(), {100}).size(), 1u);
    EXPECT_EQ(rig.read(0x5204), 0xC0);
    EXPECT_EQ(rig.read(0x5204), 0x40);
    // Matched with the IRQ disabled: the status shows it, no IRQ is taken; enabling
    // it later asserts on the next line.
    kit::apply(rig, {{0x5204, 0x00}});
    EXPECT_TRUE(kit::drive_lines(rig.board(), {100, 101}).empty());
    kit::apply(rig, {{0x5204, 0x80}});
    EXPECT_EQ(kit::drive_lines(rig.board(), {102}).size(), 1u);
    EXPECT_EQ(rig.read(0x5204), 0xC0);
    rig.reset();
    EXPECT_EQ(rig.read(0x5204), 0x00);
}

// ---- An extended-attribute frame through both renderers: ExRAM picks each tile's
// ---- 4 KB bank and palette. Top half: bank 1, palette 1; bottom half: bank 2, palette 2.
TEST(Mmc5Frame, ExtendedAttributesInBothRenderers) {
    kit::bytes chr(32 * 1024, 0);
    for (int r = 0; r < 8; ++r) {
        chr[1 * 4096 + r] = 0xFF;      // bank 1, tile 0: colour 1
        chr[2 * 4096 + r] = 0xFF;      // bank 2, tile 0: colour 3
        chr[2 * 4096 + 8 + r] = 0xFF;
    }
    kit::ines s;
    s.mapper = 5;
    s.prg_16k = 2;
    s.chr_8k = 4;
    const kit::bytes image = kit::build_ines(s, nullptr, &chr);
    for (int exact = 0; exact < 2; ++exact) {
        SCOPED_TRACE(exact ? "exact" : "batched");
        kit::machine_rig rig(image);
        NES& nes = rig.nes();
        nes.exact_render = static_cast<uint8_t>(exact);
        kit::write_list w = {{0x5104, 1}};
        for (int i = 0; i < 960; ++i) w.push_back({static_cast<uint16_t>(0x5C00 + i), i < 480 ? 0x41 : 0x82});
        kit::apply(rig, w);
        // Palettes: every entry distinct, so a wrong palette or colour shows.
        kit::write_list p = {{0x2000, 0x00}, {0x2006, 0x3F}, {0x2006, 0x00}};
        for (int i = 0; i < 16; ++i) p.push_back({0x2007, static_cast<uint8_t>(0x10 + i)});
        kit::apply(rig, p);
        kit::apply(rig, {{0x2006, 0x00}, {0x2006, 0x00}, {0x2001, 0x0A}});
        nes.emulate_frame(1);
        const uint8_t* frame = rig.screen().pixels();
        int wrong = 0;
        for (int line = 0; line < 240; ++line)
            for (int x = 0; x < 256; ++x)
                if (frame[line * 272 + 8 + x] != (line < 120 ? 0x10 + 5 : 0x10 + 11)) ++wrong;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(frame[10 * 272 + 100], 0x15);
        EXPECT_EQ(frame[200 * 272 + 100], 0x1B);
    }
}

// ---- Sound: the expansion kind and the forwarded registers.
TEST(Mmc5Sound, ResetSelectsTheChipAndRegistersReachIt) {
    kit::machine_rig rig(kit::board_image(5, 16, 32));
    apu_core* core = rig.nes().apu->core;
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->ext_chip_flags, APU_EXT_MMC5);
    kit::apply(rig, {{0x5015, 0x03}, {0x5000, 0xBF}, {0x5002, 0x34}, {0x5003, 0x12}, {0x5006, 0x56},
                     {0x5016, 0x99}, {0x5014, 0x77}});
    rig.nes().emulate_frame(0);
    const mmc5_pulse& p = core->mmc5.pulse[0];
    EXPECT_EQ(p.reg[0], 0xBF);
    EXPECT_EQ(p.reg[2], 0x34);
    EXPECT_EQ(p.reg[3], 0x12);
    EXPECT_EQ(core->mmc5.pulse[1].reg[2], 0x56);
    EXPECT_EQ(p.state & 1, 1);
    // $5016 is no sound register: it stays open bus and reaches nothing.
    EXPECT_EQ(rig.nes().read_memory(0x5016), 0x50);
}

// ---- Real runs: a program plays a note on the first MMC5 pulse (timer t, constant
// ---- volume 15, the length halted) and the runner's WAV has its pitch.
std::string mmc5_note(int timer) {
    char source[512];
    std::snprintf(source, sizeof source, R"(
.segment "CODE"
reset:  sei
        ldx #$FF
        txs
        lda #$01
        sta $5015
        lda #$BF
        sta $5000
        lda #$%02X
        sta $5002
        lda #$%02X
        sta $5003
idle:   jmp idle
nmi:    rti
.segment "VECTORS"
.word nmi, reset, nmi
)",
                  timer & 0xFF, (timer >> 8) & 7);
    return source;
}

kit::bytes note_image(int mapper, int timer) { return real_run::image_with(mapper, mmc5_note(timer)); }

TEST(Mmc5RealRun, TheRunnersWavHasTheNotesPitch) {
    for (int timer : {253, 400}) {
        SCOPED_TRACE(timer);
        const auto pcm = real_run::runner_wav(note_image(5, timer), 30);
        ASSERT_GT(pcm.size(), 44100u / 3);
        const double want = apu_test::kCpuClock / (16.0 * (timer + 1));
        EXPECT_NEAR(chip_kit::pitch(pcm, 44100, 4410), want, want * 0.005);
    }
}

TEST(Mmc5RealRun, SilentWithoutItsBoard) {
    const auto pcm = real_run::runner_wav(note_image(0, 253), 30);
    ASSERT_GT(pcm.size(), 44100u / 3);
    EXPECT_LT(chip_kit::peak(chip_kit::centred(pcm, 2000)), 64);
}

}  // namespace
