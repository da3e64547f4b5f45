// Mappers 1 and 105 (MMC1): serial sequences -> pages, the outer block of large
// images, the two-bank battery RAM game, mapper 105's lock and timer, states, and
// programs that switch the bank they run from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/cart_mapper.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "core/save_paths.h"
#include "core/save_state.h"
#include "mappers/mmc1.h"
#include "support/board_kit.h"
#include "support/board_table.h"
#include "support/program_folder_scope.h"
#include "support/temp_dir.h"
#include "tests/core/nes_fixture.h"

namespace {

using kit::board_as;
using kit::board_image;
using kit::cat;
using kit::join;
using kit::R;
using kit::kRamPages;
using kit::kHorz;
using kit::kVert;
using kit::kOne0;
using kit::kOne1;

// Five serial writes of v (bit 0 first) to address a.
kit::write_list ser(uint16_t a, uint8_t v) {
    kit::write_list w;
    for (int k = 0; k < 5; ++k) w.push_back({a, static_cast<uint8_t>((v >> k) & 1)});
    return w;
}

// 256 KB PRG (n = 32) and 128 KB CHR ROM unless the case says otherwise.
std::vector<kit::board_case> mapper1_cases() {
    return {
        // CHR ROM shows its first 8 KB until a CHR register is written.
        {"reset", 1, 16, 16, {}, "P0 P1 P30 P31", R(0), kHorz},
        {"prg_16k_at_8000", 1, 16, 16, ser(0xE000, 5), "P10 P11 P30 P31", R(0), kHorz},
        {"prg_16k_at_c000", 1, 16, 16, join({ser(0x8000, 0x08), ser(0xE000, 5)}), "P0 P1 P10 P11", R(0), kOne0},
        {"prg_32k_even", 1, 16, 16, join({ser(0x8000, 0x02), ser(0xE000, 4)}), "P8 P9 P10 P11", R(0), kVert},
        // 32 KB mode drops the bank's low bit: never a window across two 32 KB banks.
        {"prg_32k_odd_drops_low_bit", 1, 16, 16, join({ser(0x8000, 0x03), ser(0xE000, 5)}), "P8 P9 P10 P11",
         R(0), kHorz},
        {"prg_bit4_drops_out", 1, 16, 16, ser(0xE000, 0x15), "P10 P11 P30 P31", R(0), kHorz},
        {"control_alone_changes_no_prg", 1, 16, 16, join({ser(0xE000, 5), ser(0x8000, 0x01)}), "P10 P11 P30 P31",
         R(0), kOne1},
        {"mode_applies_at_next_prg_write", 1, 16, 16, join({ser(0xE000, 5), ser(0x8000, 0x00), ser(0xE000, 5)}),
         "P8 P9 P10 P11", R(0), kOne0},
        // Bit 7 empties the port and nothing else: control keeps 32 KB mode.
        {"bit7_empties_port_only", 1, 16, 16,
         join({ser(0x8000, 0x00), {{0xE000, 1}, {0xE000, 1}, {0xE000, 0x80}}, ser(0xE000, 4)}),
         "P8 P9 P10 P11", R(0), kOne0},
        // Four bits to $8000, the fifth to $A000: the address change empties the port
        // first, so that bit starts a new value for $A000.
        {"address_change_between_writes", 1, 16, 16,
         {{0x8000, 0}, {0x8000, 0}, {0x8000, 0}, {0x8000, 0}, {0xA000, 1}, {0xA000, 0}, {0xA000, 0},
          {0xA000, 0}, {0xA000, 0}},
         "P0 P1 P30 P31", R(4), kHorz},
        {"same_register_other_address", 1, 16, 16,
         {{0xE000, 1}, {0xE001, 1}, {0xFFFF, 0}, {0xF000, 0}, {0xEFFF, 0}}, "P6 P7 P30 P31", R(0), kHorz},
        {"chr_8k_even", 1, 16, 16, ser(0xA000, 2), "P0 P1 P30 P31", R(8), kHorz},
        {"chr_8k_odd_taken_as_is", 1, 16, 16, ser(0xA000, 3), "P0 P1 P30 P31", R(12), kHorz},
        {"chr_8k_ignores_register_2", 1, 16, 16, join({ser(0xA000, 2), ser(0xC000, 6)}), "P0 P1 P30 P31", R(8),
         kHorz},
        {"chr_4k", 1, 16, 16, join({ser(0x8000, 0x1C), ser(0xA000, 3), ser(0xC000, 6)}), "P0 P1 P30 P31",
         cat(R(12, 4), R(24, 4)), kOne0},
        {"chr_4k_then_8k_write", 1, 16, 16, join({ser(0x8000, 0x1C), ser(0xC000, 6), ser(0x8000, 0x0C), ser(0xA000, 1)}),
         "P0 P1 P30 P31", R(4), kOne0},
        {"mirroring_0", 1, 16, 16, ser(0x8000, 0x0C), "P0 P1 P30 P31", R(0), kOne0},
        {"mirroring_1", 1, 16, 16, ser(0x8000, 0x0D), "P0 P1 P30 P31", R(0), kOne1},
        {"mirroring_2", 1, 16, 16, ser(0x8000, 0x0E), "P0 P1 P30 P31", R(0), kVert},
        {"mirroring_3", 1, 16, 16, ser(0x9FFF, 0x0F), "P0 P1 P30 P31", R(0), kHorz},
        // CHR RAM: 4 KB banks modulo 8; 8 KB mode switches nothing.
        {"chr_ram_4k", 1, 16, 0, join({ser(0x8000, 0x1C), ser(0xA000, 1)}), "P0 P1 P30 P31",
         "V4 V5 V6 V7 V4 V5 V6 V7", kOne0},
        {"chr_ram_4k_both", 1, 16, 0, join({ser(0x8000, 0x1C), ser(0xA000, 3), ser(0xC000, 4)}), "P0 P1 P30 P31",
         "V4 V5 V6 V7 V0 V1 V2 V3", kOne0},
        {"chr_ram_8k_nothing", 1, 16, 0, ser(0xA000, 1), "P0 P1 P30 P31", kRamPages, kHorz},
        // Small images: the base mask wraps numbers.
        {"prg_128k", 1, 8, 1, ser(0xE000, 9), "P2 P3 P14 P15", R(0), kHorz},
        {"prg_32k_image", 1, 2, 1, ser(0xE000, 1), "P2 P3 P2 P3", R(0), kHorz},
        // 512 KB without CHR ROM: CHR register 0 bit 4 picks the 256 KB block.
        {"512k_reset", 1, 32, 0, {}, "P0 P1 P30 P31", kRamPages, kHorz},
        {"512k_outer_block", 1, 32, 0, ser(0xA000, 0x10), "P32 P33 P62 P63", kRamPages, kHorz},
        {"512k_outer_then_prg", 1, 32, 0, join({ser(0xA000, 0x10), ser(0xE000, 3)}), "P38 P39 P62 P63", kRamPages,
         kHorz},
        {"512k_outer_back", 1, 32, 0, join({ser(0xA000, 0x10), ser(0xE000, 3), ser(0xA000, 0)}), "P6 P7 P30 P31",
         kRamPages, kHorz},
        {"512k_32k_mode_keeps_upper", 1, 32, 0, join({ser(0x8000, 0x00), ser(0xE000, 2)}), "P4 P5 P30 P31",
         kRamPages, kOne0},
        {"512k_c000_mode_keeps_pages", 1, 32, 0, join({ser(0x8000, 0x08), ser(0xE000, 2)}), "P0 P1 P30 P31",
         kRamPages, kOne0},
        {"512k_with_chr_rom_switches_chr", 1, 32, 16, ser(0xA000, 0x10), "P0 P1 P30 P31", R(64), kHorz},
        // 1 MB: control bit 4 clear, CHR 0 bit 4 picks block 0 or 3.
        {"1m_bit4_clear", 1, 64, 0, ser(0xA000, 0x10), "P96 P97 P126 P127", kRamPages, kHorz},
        {"1m_bit4_clear_back", 1, 64, 0, join({ser(0xA000, 0x10), ser(0xA000, 0x00)}), "P0 P1 P30 P31", kRamPages,
         kHorz},
        // Control bit 4 set: every second CHR-register write carries the block.
        {"1m_first_write_ignored", 1, 64, 0, join({ser(0x8000, 0x1C), ser(0xA000, 0x10)}), "P0 P1 P30 P31",
         "V0 V1 V2 V3 V4 V5 V6 V7", kOne0},
        {"1m_second_write_sets", 1, 64, 0, join({ser(0x8000, 0x1C), ser(0xA000, 0x10), ser(0xA000, 0x10)}),
         "P32 P33 P62 P63", kRamPages, kOne0},
        {"1m_register_2_high_bit", 1, 64, 0, join({ser(0x8000, 0x1C), ser(0xC000, 0x10), ser(0xC000, 0x10)}),
         "P64 P65 P94 P95", "V0 V1 V2 V3 V0 V1 V2 V3", kOne0},
        {"1m_both_high_bits", 1, 64, 0,
         join({ser(0x8000, 0x1C), ser(0xC000, 0x10), ser(0xA000, 0x10), ser(0xA000, 0x10)}), "P96 P97 P126 P127",
         "V0 V1 V2 V3 V0 V1 V2 V3", kOne0},
        {"1m_32k_mode_block_from_chr0_only", 1, 64, 0,
         join({ser(0x8000, 0x10), ser(0xC000, 0x10), ser(0xA000, 0x10), ser(0xA000, 0x10)}), "P32 P33 P62 P63",
         "V0 V1 V2 V3 V0 V1 V2 V3", kOne0},
        // An image over 256 KB of another size keeps its own last page at $C000.
        {"384k_reset_maps_true_last_pages", 1, 24, 0, {}, "P0 P1 P46 P47", kRamPages, kHorz},
        {"384k_prg_write_keeps_them", 1, 24, 0, ser(0xE000, 5), "P10 P11 P46 P47", kRamPages, kHorz},
        {"384k_32k_mode_in_first_256k", 1, 24, 0, join({ser(0x8000, 0x00), ser(0xE000, 0x12)}), "P4 P5 P6 P7",
         kRamPages, kOne0},
    };
}

KIT_BOARD_TABLE(Mmc1Registers, mapper1_cases());

TEST(Mmc1Registers, PortAndRegistersAfterEachStep) {
    kit::board_rig rig(board_image(1, 16, 16));
    cart_mapper_001& b = board_as<cart_mapper_001>(rig);
    kit::apply(rig, {{0xC000, 1}, {0xC000, 0}, {0xC000, 1}});
    EXPECT_EQ(b.shift_count, 3u);
    EXPECT_EQ(b.shift_value, 0x05);
    rig.write(0xC000, 0x81);  // bit 7: emptied, nothing stored
    EXPECT_EQ(b.shift_count, 0u);
    EXPECT_EQ(b.shift_value, 0);
    EXPECT_EQ(b.regs[0], 0x0C);
    EXPECT_EQ(b.regs[2], 0);
    kit::apply(rig, ser(0xC000, 0x1F));
    EXPECT_EQ(b.regs[2], 0x1F);
    EXPECT_EQ(b.shift_count, 0u);
    // The address of the last write survives a reset; the port does not.
    kit::apply(rig, {{0x8000, 1}, {0x8000, 1}});
    rig.reset();
    EXPECT_EQ(b.shift_count, 0u);
    EXPECT_EQ(b.last_address, 0x8000u);
    EXPECT_EQ(b.regs[0], 0x0C);
}

// ---------------------------------------------------------------- two-bank RAM game

constexpr uint32_t kTwoBankCrc = 0xB8747ABF;

TEST(Mmc1TwoBankRam, BankSelectAndSavFileRoundTrip) {
    kit::program_folder_scope folder;
    const kit::bytes rom = board_image(1, 16, 0, 0, kTwoBankCrc);
    {
        kit::machine_rig rig(rom, "two.nes");
        NES& nes = rig.nes();
        cart_mapper_001& b = board_as<cart_mapper_001>(rig);
        ASSERT_EQ(b.second_sram, 1);
        ASSERT_EQ(nes.rom->sram_size, 16384u);
        EXPECT_EQ(g_cpu_context.page[3], b.sram_banks);

        rig.write(0x6000, 0xA0);
        rig.write(0x7FFF, 0xA1);
        // 0, 0, 1, 0, 0: bank 1.
        kit::apply(rig, {{0xBFFF, 0}, {0xBFFF, 0}, {0xBFFF, 1}, {0xBFFF, 0}, {0xBFFF, 0}});
        EXPECT_EQ(b.sram_half, 1);
        EXPECT_EQ(g_cpu_context.page[3], b.sram_banks + 8192);
        EXPECT_EQ(nes.read_memory(0x6000), 0x00);
        rig.write(0x6000, 0xB0);
        rig.write(0x7FFF, 0xB1);
        EXPECT_EQ(nes.read_memory(0x6000), 0xB0);
        // Bank 0 is still what was written to it; the first 16 KB of sram hold both.
        EXPECT_EQ(b.sram_banks[0], 0xA0);
        EXPECT_EQ(nes.sram[0], 0xA0);
        EXPECT_EQ(nes.sram[0x1FFF], 0xA1);
        EXPECT_EQ(nes.sram[0x2000], 0xB0);
        EXPECT_EQ(nes.sram[0x3FFF], 0xB1);
        // Five writes with bit 0 clear: bank 0. Other addresses do not count.
        kit::apply(rig, {{0xBFFE, 1}, {0xBFFF, 0}, {0xBFFF, 0}, {0xBFFF, 0}, {0xBFFF, 0}, {0xBFFF, 0}});
        EXPECT_EQ(b.sram_half, 0);
        EXPECT_EQ(nes.read_memory(0x7FFF), 0xA1);
    }
    const std::vector<uint8_t> sav = kit::read_file(folder.save_file("two.sav")).value_or(kit::bytes{});
    ASSERT_EQ(sav.size(), 16384u);
    EXPECT_EQ(sav[0], 0xA0);
    EXPECT_EQ(sav[0x1FFF], 0xA1);
    EXPECT_EQ(sav[0x2000], 0xB0);
    EXPECT_EQ(sav[0x3FFF], 0xB1);

    kit::machine_rig again(rom, "two.nes");
    NES& nes = again.nes();
    EXPECT_EQ(nes.read_memory(0x6000), 0xA0);
    kit::apply(again, {{0xBFFF, 1}, {0xBFFF, 1}, {0xBFFF, 1}, {0xBFFF, 1}, {0xBFFF, 1}});
    EXPECT_EQ(nes.read_memory(0x6000), 0xB0);
    EXPECT_EQ(nes.read_memory(0x7FFF), 0xB1);
}

// A state's SRAM block lands in the bank that $6000 shows and in the battery RAM.
TEST(Mmc1TwoBankRam, StateRestoreReachesTheBatteryRam) {
    kit::program_folder_scope folder;
    kit::machine_rig rig(board_image(1, 16, 0, 0, kTwoBankCrc), "two.nes");
    NES& nes = rig.nes();
    cart_mapper_001& b = board_as<cart_mapper_001>(rig);
    kit::apply(rig, {{0xBFFF, 1}, {0xBFFF, 0}, {0xBFFF, 0}, {0xBFFF, 0}, {0xBFFF, 0}});
    rig.write(0x6123, 0x5A);
    const std::string path = rig.folder() + "/two.ss0";
    ASSERT_EQ(state_save_file(path.c_str(), &nes), 1);
    rig.write(0x6123, 0x00);
    ASSERT_EQ(nes.sram[0x2123], 0x00);
    ASSERT_EQ(state_load_file(path.c_str(), &nes), 1);
    EXPECT_EQ(b.sram_banks[0x2123], 0x5A);
    EXPECT_EQ(nes.sram[0x2123], 0x5A);
}

TEST(Mmc1TwoBankRam, OtherGamesKeepTheMachinesRam) {
    kit::machine_rig rig(board_image(1, 16, 0));
    cart_mapper_001& b = board_as<cart_mapper_001>(rig);
    EXPECT_EQ(b.second_sram, 0);
    EXPECT_EQ(g_cpu_context.page[3], rig.nes().sram);
    kit::apply(rig, {{0xBFFF, 1}, {0xBFFF, 1}, {0xBFFF, 1}, {0xBFFF, 1}, {0xBFFF, 1}});
    EXPECT_EQ(g_cpu_context.page[3], rig.nes().sram);
    rig.write(0x6000, 7);
    EXPECT_EQ(rig.nes().sram[0], 7);
    EXPECT_EQ(rig.nes().sram[0x2000], 0);
}

// ---------------------------------------------------------------- states

TEST(Mmc1State, RoundTripKeepsRegistersAndAHalfFilledPort) {
    kit::machine_rig rig(board_image(1, 16, 16));
    cart_mapper_001& b = board_as<cart_mapper_001>(rig);
    kit::apply(rig, join({ser(0x8000, 0x1E), ser(0xA000, 5), ser(0xC000, 9), ser(0xE000, 6),
                          {{0xE000, 1}, {0xE000, 1}}}));
    const std::string prg = rig.prg(), chr = rig.chr();
    ASSERT_EQ(prg, "P12 P13 P30 P31");
    ASSERT_EQ(chr, cat(R(20, 4), R(36, 4)));
    ASSERT_TRUE(kit::save_reset_load(rig, [&] { EXPECT_EQ(rig.prg(), "P0 P1 P30 P31"); }));
    EXPECT_EQ(rig.prg(), prg);
    EXPECT_EQ(rig.chr(), chr);
    EXPECT_EQ(rig.nt(), kVert);
    const uint8_t want[4] = {0x1E, 5, 9, 6};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.regs[i], want[i]) << i;
    EXPECT_EQ(b.shift_value, 3);
    EXPECT_EQ(b.shift_count, 2u);
    // The three remaining bits complete PRG register 3 (binary 00011).
    kit::apply(rig, {{0xE000, 0}, {0xE000, 0}, {0xE000, 0}});
    EXPECT_EQ(rig.prg(), "P6 P7 P30 P31");
}

// After a restore the outer block follows the restored pages, so the next PRG
// write switches inside the block that is showing.
TEST(Mmc1State, RestoreRebuildsTheOuterBlock) {
    for (int prg_16k : {32, 64}) {
        SCOPED_TRACE(prg_16k);
        kit::machine_rig rig(board_image(1, prg_16k, 0));
        cart_mapper_001& b = board_as<cart_mapper_001>(rig);
        const kit::write_list to_block1 = prg_16k == 32 ? ser(0xA000, 0x10)
                                                        : join({ser(0x8000, 0x1C), ser(0xA000, 0x10),
                                                                ser(0xA000, 0x10), ser(0x8000, 0x0C)});
        kit::apply(rig, join({to_block1, ser(0xE000, 3)}));
        ASSERT_EQ(rig.prg(), "P38 P39 P62 P63");
        ASSERT_TRUE(kit::save_reset_load(rig, [&] { EXPECT_EQ(b.outer_block, 0u); }));
        EXPECT_EQ(rig.prg(), "P38 P39 P62 P63");
        EXPECT_EQ(b.outer_block, 1u);
        kit::apply(rig, ser(0xE000, 5));
        EXPECT_EQ(rig.prg(), "P42 P43 P62 P63");
    }
}

TEST(Mmc1State, UntrustedBytesAreKeptInRange) {
    kit::board_rig rig(board_image(1, 16, 16));
    cart_mapper_001& b = board_as<cart_mapper_001>(rig);
    uint8_t data[128];
    std::memset(data, 0xFF, sizeof data);
    b.restore_state_bytes(data, true);
    for (int i = 0; i < 4; ++i) EXPECT_LE(b.regs[i], 0x1F) << i;
    EXPECT_EQ(b.shift_count, 0u);
    EXPECT_EQ(b.shift_value, 0);
    data[4] = 0xFF;
    data[5] = 3;
    b.restore_state_bytes(data, false);  // an older state's six bytes
    b.last_address = 0xE000;  // older states hold none: the next write goes to the same register
    EXPECT_EQ(b.shift_count, 3u);
    EXPECT_EQ(b.shift_value, 0x07);
    // The port goes on normally: two more bits complete a value.
    kit::apply(rig, {{0xE000, 1}, {0xE000, 1}});
    EXPECT_EQ(b.regs[3], 0x1F);

    uint8_t out[128] = {};
    b.save_state_bytes(out);
    const uint8_t want[6] = {0x1F, 0x1F, 0x1F, 0x1F, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], want[i]) << i;
    for (size_t i = kBoardStateBytes; i < 128; ++i) EXPECT_EQ(out[i], 0) << i;
}

// Mapper 105 alike: its port, five-bit registers and unlock count (at most 2).
TEST(Mmc1State, Board105UntrustedBytesAreKeptInRange) {
    kit::board_rig rig(board_image(105, 16, 0));
    cart_mapper_105& b = board_as<cart_mapper_105>(rig);
    std::vector<uint8_t> data(128, 0xFF);
    b.restore_state_bytes(data.data(), true);
    EXPECT_EQ(b.shift_count + b.shift_value, 0);
    for (int i = 0; i < 4; ++i) EXPECT_LE(b.regs[i], 0x1F) << i;
    EXPECT_EQ(b.timer_running, 1);
    EXPECT_EQ(b.unlock_writes, 2);
}

// ---------------------------------------------------------------- mapper 105

std::vector<kit::board_case> mapper105_cases() {
    return {
        {"reset", 105, 16, 0, {}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"first_half_block", 105, 16, 0, ser(0xA000, 0x04), "P8 P9 P10 P11", kRamPages, kOne0},
        {"first_half_block_odd_bit_ignored", 105, 16, 0, ser(0xA000, 0x07), "P12 P13 P14 P15", kRamPages, kOne0},
        {"second_half_32k", 105, 16, 0, join({ser(0x8000, 0x02), ser(0xA000, 0x08), ser(0xE000, 0x03)}),
         "P20 P21 P22 P23", kRamPages, kVert},
        {"second_half_16k_at_8000", 105, 16, 0, join({ser(0xA000, 0x08), ser(0xE000, 0x03)}), "P22 P23 P30 P31",
         kRamPages, kOne0},
        {"second_half_16k_at_c000", 105, 16, 0, join({ser(0x8000, 0x0B), ser(0xA000, 0x08), ser(0xE000, 0x03)}),
         "P16 P17 P22 P23", kRamPages, kHorz},
        // Register 3 starts at 0x10: page bits 0.
        {"second_half_reset_prg", 105, 16, 0, ser(0xA000, 0x08), "P16 P17 P30 P31", kRamPages, kOne0},
        // Bit 7 ORs 0x0C into control only at $8000-$9FFF, and the write remaps.
        {"bit7_outside_8000_leaves_control", 105, 16, 0,
         join({ser(0x8000, 0x00), ser(0xA000, 0x08), {{0xC000, 0x80}}}), "P16 P17 P18 P19", kRamPages, kOne0},
        {"bit7_at_8000_sets_16k_mode", 105, 16, 0, join({ser(0x8000, 0x00), ser(0xA000, 0x08), {{0x8000, 0x80}}}),
         "P16 P17 P30 P31", kRamPages, kOne0},
        // No address-change rule: bits collected from any register range.
        {"no_address_rule", 105, 16, 0, {{0x8000, 0}, {0x8000, 0}, {0xE000, 0}, {0xE000, 1}, {0xA000, 0}},
         "P16 P17 P30 P31", kRamPages, kOne0},
    };
}

KIT_BOARD_TABLE(Mmc1Board105, mapper105_cases());

// The first two writes after a reset never touch PRG; from the third on every write maps.
TEST(Mmc1Board105, FirstTwoWritesAfterResetSwitchNothing) {
    kit::board_rig rig(board_image(105, 16, 0));
    cart_mapper_105& b = board_as<cart_mapper_105>(rig);
    for (int round = 0; round < 2; ++round) {
        g_cpu_context.page[4] = rig.rom().prg + 9 * 0x2000;
        rig.write(0x8000, 0x80);
        rig.write(0xA000, 0x80);
        EXPECT_EQ(rig.prg(), "P9 P1 P2 P3") << round;
        EXPECT_EQ(b.unlock_writes, 2);
        rig.write(0xE000, 0x80);
        EXPECT_EQ(rig.prg(), "P0 P1 P2 P3") << round;
        rig.reset();
        EXPECT_EQ(b.unlock_writes, 0);
    }
}

// Line 0 of each frame only: bits 25-28 all set from frame 16,901 to 18,027.
TEST(Mmc1Board105, TimerFiresOnItsFrames) {
    kit::board_rig rig(board_image(105, 16, 0));
    cart_mapper_105& b = board_as<cart_mapper_105>(rig);
    kit::apply(rig, {{0xE000, 0}, {0xE000, 0}, {0xE000, 0}});  // third write starts it
    ASSERT_EQ(b.timer_running, 1);
    std::vector<int> rest;
    for (int l = 1; l <= 261; ++l) rest.push_back(l);
    EXPECT_TRUE(kit::drive_lines(b, rest).empty());
    EXPECT_EQ(b.timer, 0u);

    const std::vector<int> frames(18100, 0);
    const auto events = kit::drive_lines(b, frames);
    ASSERT_EQ(events.size(), 1127u);
    EXPECT_EQ(events.front().call, 16900);  // the 16,901st frame
    EXPECT_EQ(events.back().call, 18026);   // the 18,027th
    for (size_t i = 1; i < events.size(); ++i) ASSERT_EQ(events[i].call, events[i - 1].call + 1);
}

TEST(Mmc1Board105, BoardControlBit4StopsAndClearsTheTimer) {
    kit::board_rig rig(board_image(105, 16, 0));
    cart_mapper_105& b = board_as<cart_mapper_105>(rig);
    kit::apply(rig, {{0xE000, 0}, {0xE000, 0}, {0xE000, 0}});
    b.timer = 0x1E000000u - 29781u;
    EXPECT_EQ(kit::drive_lines(b, {0, 0}).size(), 2u);
    // Stopped while in the firing window: cleared at once, so no IRQ, not even held.
    // (Bit 7 first: the three starting writes left bits in the port.)
    kit::apply(rig, join({{{0xA000, 0x80}}, ser(0xA000, 0x10)}));
    EXPECT_EQ(b.timer, 0u);
    EXPECT_EQ(b.timer_running, 0);
    EXPECT_TRUE(kit::drive_lines(b, std::vector<int>(50, 0)).empty());
    EXPECT_EQ(b.timer, 0u);
    // Released: counts from 0 again.
    kit::apply(rig, ser(0xA000, 0x00));
    EXPECT_EQ(b.timer_running, 1);
    kit::drive_lines(b, {0, 0});
    EXPECT_EQ(b.timer, 2u * 29781u);
}

TEST(Mmc1Board105, HeldTimerStillFiresInTheWindow) {
    kit::board_rig rig(board_image(105, 16, 0));
    cart_mapper_105& b = board_as<cart_mapper_105>(rig);
    b.timer = 0x1F000000u;  // not running, bits 25-28 set
    EXPECT_EQ(kit::drive_lines(b, {0, 5, 0}).size(), 2u);
    EXPECT_EQ(b.timer, 0x1F000000u);
}

// A state keeps 105's timer, its half-filled port and the unlock count: after a load
// the IRQ comes on the frame it would have and the port completes the value it held.
TEST(Mmc1Board105, StateKeepsTimerPortAndUnlock) {
    kit::machine_rig rig(board_image(105, 16, 0));
    cart_mapper_105& b = board_as<cart_mapper_105>(rig);
    // The second half, 16 KB at $8000; the timer runs; two bits of a value in the port.
    kit::apply(rig, join({ser(0xA000, 0x08), {{0xE000, 1}, {0xE000, 0}}}));
    ASSERT_EQ(rig.prg(), "P16 P17 P30 P31");
    b.timer = 0x1E000000u - 2 * 29781u;
    ASSERT_TRUE(kit::save_reset_load(rig, [&] { EXPECT_EQ(b.timer_running, 0); }));
    EXPECT_EQ(b.unlock_writes, 2);
    EXPECT_EQ(kit::drive_lines(b, {0, 0, 0}), (std::vector<kit::irq_event>{{1, 0}, {2, 0}}));
    kit::apply(rig, {{0xE000, 1}, {0xE000, 0}, {0xE000, 0}});
    EXPECT_EQ(b.regs[3], 0x05);
    EXPECT_EQ(rig.prg(), "P26 P27 P30 P31");
}

// ---------------------------------------------------------------- programs

// Five serial writes of A's low bits to `address`: STA, LSR A, STA, ... (14 bytes).
std::vector<uint8_t> serial_store(uint8_t value, uint16_t address) {
    std::vector<uint8_t> code = {0xA9, value};
    const uint8_t lo = static_cast<uint8_t>(address), hi = static_cast<uint8_t>(address >> 8);
    for (int k = 0; k < 5; ++k) {
        if (k) code.push_back(0x4A);
        code.insert(code.end(), {0x8D, lo, hi});
    }
    return code;
}

using kit::operator+;

const std::vector<uint8_t> kStoreMarkAndIdle = {0xA9, 0x42, 0x85, 0x10, 0x4C, 0xF0, 0xFF};
const std::vector<uint8_t> kStoreFailAndIdle = {0xA9, 0xEE, 0x85, 0x10, 0x4C, 0xF0, 0xFF};

// Code at $8100 switches its own 16 KB bank with the fifth serial write and goes
// on at the next address in the new bank.
TEST(Mmc1Program, SwitchesTheBankItRunsFrom) {
    kit::bytes prg = kit::tagged_prg(16);
    kit::put_code(prg, 14, 0xC100, serial_store(1, 0xE000) + std::vector<uint8_t>{0x4C, 0x00, 0x81});  // $8000 = pages 2, 3
    const std::vector<uint8_t> switcher = serial_store(2, 0xE000);                          // $8000 = pages 4, 5
    kit::put_code(prg, 2, 0x8100, switcher + kStoreFailAndIdle);
    kit::put_code(prg, 4, static_cast<uint16_t>(0x8100 + switcher.size()), kStoreMarkAndIdle);
    kit::set_vectors(prg, 15, 0xFFF0, 0xC100, 0xFFF0);
    kit::ines s;
    s.mapper = 1;
    s.prg_16k = 8;
    s.chr_8k = 0;
    kit::board_rig rig(kit::build_ines(s, &prg));
    ASSERT_EQ(g_cpu_context.pc, 0xC100u);
    rig.run(500);
    EXPECT_EQ(rig.ram()[0x10], 0x42);
    EXPECT_EQ(rig.prg(), "P4 P5 P14 P15");
}

// Mapper 105: the fifth write of board control moves the whole 32 KB under the code.
TEST(Mmc1Program, Board105SwitchesThe32kItRunsFrom) {
    kit::bytes prg = kit::tagged_prg(32);
    const std::vector<uint8_t> switcher = serial_store(2, 0xA000);  // block 1: pages 4-7
    kit::put_code(prg, 3, 0xE100, switcher + kStoreFailAndIdle);
    kit::put_code(prg, 7, static_cast<uint16_t>(0xE100 + switcher.size()), kStoreMarkAndIdle);
    kit::set_vectors(prg, 3, 0xFFF0, 0xE100, 0xFFF0);
    kit::ines s;
    s.mapper = 105;
    s.prg_16k = 16;
    s.chr_8k = 0;
    kit::board_rig rig(kit::build_ines(s, &prg));
    ASSERT_EQ(g_cpu_context.pc, 0xE100u);
    rig.run(500);
    EXPECT_EQ(rig.ram()[0x10], 0x42);
    EXPECT_EQ(rig.prg(), "P4 P5 P6 P7");
}

// A game with one 8 KB CHR bank never writes a CHR register: its tiles must
// show from reset, not the blank pattern RAM.
TEST(Mmc1Program, SingleChrBankShowsWithoutACHRWrite) {
    nes_test::prg32 p;
    p.put(0x8000, {0xA9, 0x00, 0x8D, 0x00, 0x20,              // LDA #0; STA $2000
                   0xA9, 0x3F, 0x8D, 0x06, 0x20,              // LDA #$3F; STA $2006
                   0xA9, 0x00, 0x8D, 0x06, 0x20,              // LDA #$00; STA $2006
                   0xA9, 0x0F, 0x8D, 0x07, 0x20,              // backdrop black
                   0xA9, 0x30, 0x8D, 0x07, 0x20,              // colour 1 white
                   0xA9, 0x20, 0x8D, 0x06, 0x20,              // v = $2000
                   0xA9, 0x00, 0x8D, 0x06, 0x20,
                   0xA9, 0x0A, 0x8D, 0x01, 0x20,              // background on, left column shown
                   0x4C, 0x28, 0x80});                        // JMP *
    p.vectors(0x8028, 0x8000, 0x8028);
    kit::ines img = nes_test::program_image(p);
    img.mapper = 1;
    for (int r = 0; r < 8; ++r) img.chr->push_back(0xFF);  // tile 0: every pixel value 1
    nes_test::machine m(img);
    for (int f = 0; f < 2; ++f) m.nes->emulate_frame(1);
    const uint8_t* line = m.screen.buffer.data() + 100 * 272 + 8;
    for (int x = 0; x < 256; x += 37) EXPECT_EQ(line[x], 0x30) << "column " << x;
}

}  // namespace
