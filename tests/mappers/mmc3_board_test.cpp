// Mapper 4 (MMC3): register writes -> pages, the scanline counter's three fire
// rules, board RAM, states (and those of the family's boards on the one MMC3 model),
// and programs that switch the bank they run from.
#include <gtest/gtest.h>

#include <array>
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
#include "core/save_state.h"
#include "mappers/mmc3.h"
#include "support/board_kit.h"
#include "support/board_table.h"
#include "support/test_screen.h"

namespace {

using kit::board_as;
using kit::board_image;
using kit::join;
using kit::R;
using kit::token;
using kit::kVert;
using kit::kHorz;
using kit::kRamPages;
using kit::mmc3::bank;
using kit::mmc3::load_and_enable;

// n = 32 PRG pages and 128 CHR pages unless the case says otherwise.
std::vector<kit::board_case> register_cases() {
    const std::string reset_chr = R(0);
    const kit::write_list chr_set = join({bank(0, 0x21), bank(1, 0x33), bank(2, 0x40), bank(3, 0x41),
                                          bank(4, 0x50), bank(5, 0x7F)});
    return {
        {"reset", 4, 16, 16, {}, "P0 P1 P30 P31", reset_chr, kHorz},
        {"r6_r7_normal_mode", 4, 16, 16, join({bank(6, 5), bank(7, 9)}), "P5 P9 P30 P31", reset_chr, kHorz},
        {"r6_r7_swapped_mode", 4, 16, 16, join({bank(6, 5), bank(7, 9), {{0x8000, 0x40}}}), "P30 P9 P5 P31",
         reset_chr, kHorz},
        {"r6_written_in_swapped_mode", 4, 16, 16, bank(6, 12, 0x40), "P30 P1 P12 P31", reset_chr, kHorz},
        {"r6_masked_by_rom_size", 4, 16, 16, bank(6, 37), "P5 P1 P30 P31", reset_chr, kHorz},
        {"small_rom_fixed_pages", 4, 2, 1, bank(7, 0), "P0 P0 P2 P3", reset_chr, kHorz},
        {"chr_normal", 4, 16, 16, chr_set, "P0 P1 P30 P31", R({32, 33, 50, 51, 64, 65, 80, 127}), kHorz},
        {"chr_inverted", 4, 16, 16, join({chr_set, {{0x8000, 0x80}}}), "P0 P1 P30 P31",
         R({64, 65, 80, 127, 32, 33, 50, 51}), kHorz},
        {"chr_written_while_inverted", 4, 16, 16, bank(2, 16, 0x80), "P0 P1 P30 P31",
         R({16, 5, 6, 7, 0, 1, 2, 3}), kHorz},
        {"both_modes_at_once", 4, 16, 16, join({bank(6, 3), {{0x8000, 0xC0}}}), "P30 P1 P3 P31",
         R({4, 5, 6, 7, 0, 1, 2, 3}), kHorz},
        // 48 CHR pages (mask 63): page 50 is past the end, so the whole call is refused
        // and stays refused while R2 holds it.
        {"chr_past_end_refused", 4, 16, 6, join({bank(2, 50), bank(3, 9)}), "P0 P1 P30 P31",
         R({0, 1, 2, 3, 4, 5, 6, 7}), kHorz},
        {"chr_past_end_then_fixed", 4, 16, 6, join({bank(2, 50), bank(3, 9), bank(2, 10)}), "P0 P1 P30 P31",
         R({0, 1, 2, 3, 10, 9, 6, 7}), kHorz},
        // 48 PRG pages (mask 63).
        {"prg_past_end_refused", 4, 24, 16, join({bank(6, 50), bank(7, 3)}), "P0 P1 P46 P47", reset_chr, kHorz},
        {"mirroring_vertical", 4, 16, 16, {{0xA000, 0}}, "P0 P1 P30 P31", reset_chr, kVert},
        {"mirroring_horizontal", 4, 16, 16, {{0xA000, 1}}, "P0 P1 P30 P31", reset_chr, kHorz, 0x01},
        {"four_screen_ignores_a000", 4, 16, 16, {{0xA000, 0}, {0xA000, 1}}, "P0 P1 P30 P31", reset_chr,
         "N0 N1 N2 N3", 0x08},
        {"a001_changes_nothing", 4, 16, 16, {{0xA001, 0xFF}, {0xA001, 0x00}}, "P0 P1 P30 P31", reset_chr,
         kVert, 0x01},
        {"register_mirrors", 4, 16, 16, {{0x9FFE, 6}, {0x9FFF, 7}, {0xBFFE, 1}, {0x8FF0, 0x40}},
         "P30 P1 P7 P31", reset_chr, kHorz, 0x01},
        {"irq_registers_map_nothing", 4, 16, 16, {{0xC000, 9}, {0xC001, 9}, {0xE001, 0}, {0xE000, 0}},
         "P0 P1 P30 P31", reset_chr, kHorz},
        // CHR RAM: R1-R5 start at 0, and bank numbers are taken modulo 8.
        {"chr_ram_reset", 4, 16, 0, {}, "P0 P1 P30 P31", kRamPages, kHorz},
        {"chr_ram_r2_9", 4, 16, 0, bank(2, 9), "P0 P1 P30 P31", "V0 V1 V0 V1 V1 V0 V0 V0", kHorz},
        {"chr_ram_inverted", 4, 16, 0, join({bank(0, 6), {{0x8000, 0x80}}}), "P0 P1 P30 P31",
         "V0 V0 V0 V0 V6 V7 V0 V1", kHorz},
    };
}

KIT_BOARD_TABLE(Mmc3Registers, register_cases());

// R6 keeps bits 0-3 and 6 of a value above 0x4F; 128 pages show every number.
TEST(Mmc3Registers, R6Rule) {
    const struct {
        uint8_t written;
        uint32_t held;
        std::string page;
    } cases[] = {
        {0x40, 0x40, "P64"}, {0x4F, 0x4F, "P79"}, {0x50, 0x40, "P64"},
        {0x7F, 0x4F, "P79"}, {0xC5, 0x45, "P69"}, {0x3E, 0x3E, "P62"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        kit::board_rig rig(board_image(4, 64, 1));
        kit::apply(rig, bank(6, c.written));
        EXPECT_EQ(board_as<cart_mapper_004>(rig).prg_bank[0], c.held);
        EXPECT_EQ(token(rig.prg(), 0), c.page);
        // R7 has no such rule.
        kit::apply(rig, bank(7, c.written));
        EXPECT_EQ(board_as<cart_mapper_004>(rig).prg_bank[1], c.written);
    }
}

// A page pointer moved behind the board's back shows whether a write remapped.
TEST(Mmc3Registers, RemapsOnlyOnChange) {
    kit::board_rig rig(board_image(4, 16, 16));
    NES_PPU& ppu = rig.ppu();
    auto tamper = [&] {
        ppu.page[0] = ppu.vram;
        ppu.decoded_page[0] = ppu.decoded_vram;
        ppu.page_is_rom[0] = 0;
        g_cpu_context.page[4] = rig.rom().prg + 3 * 0x2000;
    };
    tamper();
    ASSERT_EQ(token(rig.chr(), 0), "V0");
    ASSERT_EQ(rig.prg(), "P3 P1 P30 P31");

    // Bank select with bits 6 and 7 unchanged, whatever bits 0-5 say.
    kit::apply(rig, {{0x8000, 0x05}, {0x8000, 0x3F}, {0x8000, 0x00}});
    // Bank data equal to what the register holds (R0 stores value & 0xFE).
    kit::apply(rig, join({bank(5, 7), bank(0, 1), bank(6, 0), bank(7, 1)}));
    EXPECT_EQ(token(rig.chr(), 0), "V0");
    EXPECT_EQ(rig.prg(), "P3 P1 P30 P31");

    kit::apply(rig, bank(5, 8));
    EXPECT_EQ(rig.chr(), R({0, 1, 2, 3, 4, 5, 6, 8}));
    EXPECT_EQ(rig.prg(), "P3 P1 P30 P31");
    kit::apply(rig, {{0x8000, 0x40}});
    EXPECT_EQ(rig.prg(), "P30 P1 P0 P31");

    tamper();
    kit::apply(rig, {{0x8000, 0x00}});  // bit 6 back: PRG only
    EXPECT_EQ(rig.prg(), "P0 P1 P30 P31");
    EXPECT_EQ(token(rig.chr(), 0), "V0");
}

TEST(Mmc3BoardRam, SitsAtCpuPage2AndSurvivesReset) {
    kit::board_rig rig(board_image(4, 2, 1));
    cart_mapper_004& b = board_as<cart_mapper_004>(rig);
    EXPECT_EQ(g_cpu_context.page[2], b.ram);
    rig.write(0x4018, 0x11);
    rig.write(0x5000, 0x22);
    rig.write(0x5FFF, 0x33);
    EXPECT_EQ(b.ram[0x18], 0x11);
    EXPECT_EQ(b.ram[0x1000], 0x22);
    EXPECT_EQ(rig.read(0x5FFF), 0x33);
    EXPECT_EQ(rig.read(0x4018), 0x11);
    rig.reset();
    EXPECT_EQ(g_cpu_context.page[2], b.ram);
    EXPECT_EQ(rig.read(0x5000), 0x22);
}

// ---------------------------------------------------------------- IRQ counter

constexpr uint32_t kVariant1Crc = 0xDEBEA5A6;
constexpr uint32_t kVariant1CrcB = 0xC5FEA9F2;
constexpr uint32_t kVariant2Crc = 0xD7A97B38;

// The counter loaded with N and reloading N, by the rule its game's CRC chooses: the
// first three IRQs over four frames (lines 240-261 never count).
std::vector<kit::irq_case> fire_rule_cases() {
    return {
        {"old_zero_reload_0", 4, 2, 1, load_and_enable(0), 4, {{0, 0}, {0, 1}, {0, 2}}},
        {"old_zero_reload_1", 4, 2, 1, load_and_enable(1), 4, {{0, 1}, {0, 3}, {0, 5}}},
        {"old_zero_reload_5", 4, 2, 1, load_and_enable(5), 4, {{0, 5}, {0, 11}, {0, 17}}},
        {"new_zero_reload_0", 4, 2, 1, load_and_enable(0), 4, {{1, 15}, {2, 31}, {3, 47}}, -1, 0x18, 0, kVariant1Crc},
        {"new_zero_reload_1", 4, 2, 1, load_and_enable(1), 4, {{0, 0}, {0, 1}, {0, 2}}, -1, 0x18, 0, kVariant1CrcB},
        {"new_zero_reload_5", 4, 2, 1, load_and_enable(5), 4, {{0, 4}, {0, 9}, {0, 14}}, -1, 0x18, 0, kVariant1Crc},
        {"new_one_reload_0", 4, 2, 1, load_and_enable(0), 4, {{1, 14}, {2, 29}, {3, 44}}, -1, 0x18, 0, kVariant2Crc},
        {"new_one_reload_1", 4, 2, 1, load_and_enable(1), 4, {{1, 15}, {2, 31}, {3, 47}}, -1, 0x18, 0, kVariant2Crc},
        {"new_one_reload_5", 4, 2, 1, load_and_enable(5), 4, {{0, 3}, {0, 7}, {0, 11}}, -1, 0x18, 0, kVariant2Crc},
    };
}
KIT_IRQ_TABLE(Mmc3Irq, fire_rule_cases());

// The reset takes the rule from the game's CRC.
TEST(Mmc3Irq, ResetChoosesTheRuleByCrc) {
    const struct {
        std::optional<uint32_t> crc;
        uint8_t variant;
    } cases[] = {{std::nullopt, 0}, {kVariant1Crc, 1}, {kVariant1CrcB, 1}, {kVariant2Crc, 2}};
    for (const auto& c : cases) {
        kit::board_rig rig(board_image(4, 2, 1, 0, c.crc));
        EXPECT_EQ(board_as<cart_mapper_004>(rig).irq_variant, c.variant);
    }
}

TEST(Mmc3Irq, CountsOnlyVisibleLinesWithSomethingShown) {
    for (uint8_t shown : {uint8_t{0x08}, uint8_t{0x10}}) {
        kit::board_rig rig(board_image(4, 2, 1));
        cart_mapper_004& b = board_as<cart_mapper_004>(rig);
        rig.ppu().regs[1] = shown;
        kit::apply(rig, {{0xC000, 3}, {0xC001, 3}, {0xE001, 0}});
        EXPECT_EQ(kit::drive_lines(b, {0, 1, 2, 3}), (std::vector<kit::irq_event>{{3, 3}})) << int(shown);
        // Lines 240 to the end of a PAL frame never count.
        std::vector<int> late;
        for (int l = 240; l <= 311; ++l) late.push_back(l);
        EXPECT_TRUE(kit::drive_lines(b, late).empty());
        EXPECT_EQ(b.irq_counter, 3);
    }
    kit::board_rig rig(board_image(4, 2, 1));
    cart_mapper_004& b = board_as<cart_mapper_004>(rig);
    rig.ppu().regs[1] = 0x06;  // only the left-column bits: nothing is shown
    kit::apply(rig, {{0xC000, 0}, {0xE001, 0}});
    EXPECT_TRUE(kit::drive_frames(b, 2).empty());
    EXPECT_EQ(b.irq_counter, 0);
}

TEST(Mmc3Irq, DisabledCounterStandsStill) {
    kit::board_rig rig(board_image(4, 2, 1));
    cart_mapper_004& b = board_as<cart_mapper_004>(rig);
    rig.ppu().regs[1] = 0x18;
    kit::apply(rig, {{0xC000, 2}, {0xC001, 2}, {0xE001, 0}});
    EXPECT_EQ(kit::drive_lines(b, {0, 1}).size(), 0u);
    kit::apply(rig, {{0xE000, 0}});
    EXPECT_TRUE(kit::drive_lines(b, {2, 3, 4, 5}).empty());
    EXPECT_EQ(b.irq_counter, 0);
    kit::apply(rig, {{0xE001, 0}});
    EXPECT_EQ(kit::drive_lines(b, {6}), (std::vector<kit::irq_event>{{0, 6}}));
}

// The IRQ is an edge: with I set it is lost, and nothing is left pending for later.
TEST(Mmc3Irq, LostWhileTheIFlagIsSet) {
    kit::board_rig rig(board_image(4, 2, 1));
    cart_mapper_004& b = board_as<cart_mapper_004>(rig);
    rig.ppu().regs[1] = 0x18;
    kit::apply(rig, {{0xC000, 1}, {0xC001, 4}, {0xE001, 0}});
    EXPECT_TRUE(kit::drive_lines(b, {0, 1}, /*i_flag_clear=*/false).empty());
    EXPECT_EQ(b.irq_counter, 4);  // it fired (and reloaded) all the same
    EXPECT_EQ(g_cpu_context.irq_pending, 0);
    EXPECT_TRUE(kit::drive_lines(b, {2, 3, 4, 5}).empty());
    EXPECT_EQ(kit::drive_lines(b, {6}), (std::vector<kit::irq_event>{{0, 6}}));
}

// The shared counter always uses the "old count was 0" rule, on the fields it is given.
TEST(Mmc3Irq, SharedCounterUsesVariant0OnTheCallersFields) {
    kit::board_rig rig(board_image(4, 2, 1, 0, kVariant2Crc));
    cart_mapper& board = rig.board();
    rig.ppu().regs[1] = 0x08;
    uint8_t counter = 2;
    std::vector<int> fired;
    for (int line = 0; line < 10; ++line)
        if (board.mmc3_irq_on_scanline(line, 1, counter, 2)) fired.push_back(line);
    EXPECT_EQ(fired, (std::vector<int>{2, 5, 8}));
    EXPECT_FALSE(board.mmc3_irq_on_scanline(240, 1, counter, 2));
    EXPECT_FALSE(board.mmc3_irq_on_scanline(11, 0, counter, 2));
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(board_as<cart_mapper_004>(rig).irq_counter, 0);  // the board's own counter was not touched
}

// ---------------------------------------------------------------- family pieces

TEST(Mmc3FamilyPieces, FireRuleByCrc) {
    EXPECT_EQ(mmc3_fire_rule_for_crc(kVariant1Crc), mmc3_fire_new_zero);
    EXPECT_EQ(mmc3_fire_rule_for_crc(kVariant1CrcB), mmc3_fire_new_zero);
    EXPECT_EQ(mmc3_fire_rule_for_crc(kVariant2Crc), mmc3_fire_new_one);
    for (uint32_t crc : {0u, 0xFFFFFFFFu, 0xDEBEA5A7u}) EXPECT_EQ(mmc3_fire_rule_for_crc(crc), mmc3_fire_old_zero);
}

TEST(Mmc3FamilyPieces, Arrangements) {
    const uint32_t r[6] = {0x20, 0x32, 0x40, 0x41, 0x50, 0x7F};
    const struct {
        uint8_t bank_select;
        std::array<uint32_t, 4> prg;
        std::array<uint32_t, 8> chr;
    } cases[] = {
        {0x00, {5, 9, 30, 31}, {0x20, 0x21, 0x32, 0x33, 0x40, 0x41, 0x50, 0x7F}},
        {0x40, {30, 9, 5, 31}, {0x20, 0x21, 0x32, 0x33, 0x40, 0x41, 0x50, 0x7F}},
        {0x80, {5, 9, 30, 31}, {0x40, 0x41, 0x50, 0x7F, 0x20, 0x21, 0x32, 0x33}},
        {0xC7, {30, 9, 5, 31}, {0x40, 0x41, 0x50, 0x7F, 0x20, 0x21, 0x32, 0x33}},
        {0x3F, {5, 9, 30, 31}, {0x20, 0x21, 0x32, 0x33, 0x40, 0x41, 0x50, 0x7F}},  // bits 0-5 change nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mmc3_prg_arrangement(c.bank_select, 5, 9, 30, 31), c.prg) << int(c.bank_select);
        EXPECT_EQ(mmc3_chr_arrangement(c.bank_select, r), c.chr) << int(c.bank_select);
    }
}

// One all-or-none call with the board's own last two pages; a page past the end refuses all four.
TEST(Mmc3FamilyPieces, SyncPrgUsesTheLastTwoPages) {
    kit::board_rig rig(board_image(4, 3, 1));  // 6 pages, mask 7
    cart_mapper& board = rig.board();
    board.mmc3_sync_prg(0x00, 3, 2);
    EXPECT_EQ(rig.prg(), "P3 P2 P4 P5");
    board.mmc3_sync_prg(0x40, 1, 0);
    EXPECT_EQ(rig.prg(), "P4 P0 P1 P5");
    board.mmc3_sync_prg(0x00, 6, 0);
    EXPECT_EQ(rig.prg(), "P4 P0 P1 P5");
    board.mmc3_sync_prg(0x00, 9, 0);  // 9 & 7 = 1
    EXPECT_EQ(rig.prg(), "P1 P0 P4 P5");
}

// The counter with each rule, on fields that are not a board's: counter loaded with 5.
TEST(Mmc3FamilyPieces, CountLineByRuleOnTheCallersFields) {
    const struct {
        mmc3_fire_rule rule;
        std::vector<int> fires;  // lines of the first frame (0-9) that fired
    } cases[] = {
        {mmc3_fire_old_zero, {5}},
        {mmc3_fire_new_zero, {4, 8}},
        {mmc3_fire_new_one, {3, 6, 9}},
    };
    kit::board_rig rig(board_image(4, 2, 1));
    rig.ppu().regs[1] = 0x10;
    for (const auto& c : cases) {
        uint8_t counter = 5;
        std::vector<int> fired;
        for (int line = 0; line < 10; ++line)
            if (mmc3_count_line(rig.board(), line, 1, counter, 4, c.rule)) fired.push_back(line);
        EXPECT_EQ(fired, c.fires) << int(c.rule);
    }
    uint8_t counter = 0;
    EXPECT_FALSE(mmc3_count_line(rig.board(), 10, 0, counter, 4, mmc3_fire_old_zero));  // IRQ off
    EXPECT_FALSE(mmc3_count_line(rig.board(), 240, 1, counter, 4, mmc3_fire_old_zero));  // not a visible line
    EXPECT_EQ(counter, 0);
}

// ---------------------------------------------------------------- programs

// Code in the $8000 window switches that window under itself and goes on at the next
// address in the new bank, then jumps into board RAM at $5000.
TEST(Mmc3Program, SwitchesTheBankItRunsFrom) {
    kit::ines s;
    s.mapper = 4;
    s.prg_16k = 4;  // 8 pages, fixed 6 and 7
    kit::bytes prg = kit::tagged_prg(8);
    kit::put_code(prg, 7, 0xE100, {0xA9, 0x06, 0x8D, 0x00, 0x80,   // LDA #6; STA $8000
                         0xA9, 0x02, 0x8D, 0x01, 0x80,   // LDA #2; STA $8001 (R6 = 2)
                         0x4C, 0x00, 0x81});             // JMP $8100
    kit::put_code(prg, 2, 0x8100, {0xA9, 0x03, 0x8D, 0x01, 0x80,   // LDA #3; STA $8001: $8000 = page 3
                         0xA9, 0xEE, 0x85, 0x10,         // (page 2 only) LDA #$EE; STA $10
                         0x4C, 0xF0, 0xFF});
    kit::put_code(prg, 3, 0x8105, {0xA9, 0x42, 0x85, 0x10,         // LDA #$42; STA $10
                         0x4C, 0x00, 0x50});             // JMP $5000
    kit::set_vectors(prg, 7, 0xFFF0, 0xE100, 0xFFF0);
    kit::board_rig rig(kit::build_ines(s, &prg));
    // Board RAM code: LDA $10; STA $11; JMP $FFF0.
    const uint8_t ram_code[] = {0xA5, 0x10, 0x85, 0x11, 0x4C, 0xF0, 0xFF};
    for (size_t i = 0; i < sizeof ram_code; ++i) rig.write(static_cast<uint16_t>(0x5000 + i), ram_code[i]);

    ASSERT_EQ(g_cpu_context.pc, 0xE100u);
    rig.run(400);
    EXPECT_EQ(rig.ram()[0x10], 0x42);
    EXPECT_EQ(rig.ram()[0x11], 0x42);
    EXPECT_EQ(rig.prg(), "P3 P1 P6 P7");
    EXPECT_EQ(g_cpu_context.pc & 0xFFF0, 0xFFF0u);
}

// Stripes of 8-pixel tiles (blank, solid, blank, ...). The NMI sets X scroll 0 and
// loads the counter with N; the IRQ sets X scroll 8, which swaps the stripes.
kit::bytes scroll_split_image(uint8_t n) {
    kit::bytes prg = kit::tagged_prg(4);
    kit::put_code(prg, 3, 0xE000, {
        0x78, 0xA2, 0xFF, 0x9A,              // SEI; LDX #$FF; TXS
        0xA9, 0x00, 0x8D, 0x00, 0x20,        // LDA #0; STA $2000 (increment 1)
        0xAD, 0x02, 0x20,                    // LDA $2002
        0xA9, 0x3F, 0x8D, 0x06, 0x20,        // $2006 = $3F00
        0xA9, 0x00, 0x8D, 0x06, 0x20,
        0xA9, 0x0F, 0x8D, 0x07, 0x20,        // backdrop $0F
        0xA9, 0x30, 0x8D, 0x07, 0x20,        // colour 1 $30
        0xA9, 0x20, 0x8D, 0x06, 0x20,        // $2006 = $2000
        0xA9, 0x00, 0x8D, 0x06, 0x20,
        0xA0, 0x04,                          // LDY #4
        0xA2, 0x78,                          // outer: LDX #120
        0xA9, 0x00, 0x8D, 0x07, 0x20,        // inner: LDA #0; STA $2007
        0xA9, 0x01, 0x8D, 0x07, 0x20,        //        LDA #1; STA $2007
        0xCA, 0xD0, 0xF3,                    //        DEX; BNE inner
        0x88, 0xD0, 0xEE,                    // DEY; BNE outer
        0xAD, 0x02, 0x20,                    // LDA $2002
        0xA9, 0x00, 0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,  // scroll 0, 0
        0xA9, 0x80, 0x8D, 0x00, 0x20,        // NMI on
        0xA9, 0x0A, 0x8D, 0x01, 0x20,        // background on, left column shown
        0x58,                                // CLI
        0x4C, 0x54, 0xE0,                    // loop: JMP loop
    });
    // NMI at $E080: scroll 0, counter = N, IRQ on.
    kit::put_code(prg, 3, 0xE080, {
        0x48, 0xAD, 0x02, 0x20,              // PHA; LDA $2002
        0xA9, 0x00, 0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,
        0xA9, n, 0x8D, 0x00, 0xC0, 0x8D, 0x01, 0xC0,  // $C000 = $C001 = N
        0x8D, 0x01, 0xE0,                    // $E001
        0x68, 0x40,                          // PLA; RTI
    });
    // IRQ at $E0C0: scroll 8, IRQ off.
    kit::put_code(prg, 3, 0xE0C0, {
        0x48,
        0xA9, 0x08, 0x8D, 0x05, 0x20,
        0xA9, 0x00, 0x8D, 0x05, 0x20,
        0x8D, 0x00, 0xE0,                    // $E000
        0x68, 0x40,
    });
    kit::set_vectors(prg, 3, 0xE080, 0xE000, 0xE0C0);
    kit::bytes chr(8192, 0);
    std::memset(chr.data() + 16, 0xFF, 8);  // tile 1: every pixel colour 1
    kit::ines s;
    s.mapper = 4;
    s.prg_16k = 2;
    s.chr_8k = 1;
    return kit::build_ines(s, &prg, &chr);
}

TEST(Mmc3Program, MidFrameIrqMovesTheScrollOnTheCountedLine) {
    for (uint8_t n : {uint8_t{40}, uint8_t{99}, uint8_t{200}}) {
        SCOPED_TRACE(int(n));
        kit::temp_dir dir;
        kit::test_screen screen;
        null_sound_mgr sound;
        NES nes(dir.write("split.nes", scroll_split_image(n)).c_str(), &screen, &sound);
        // Loop address check: the main loop must be where the JMP says.
        ASSERT_EQ(nes.rom->prg[3 * 0x2000 + 0x54], 0x4C);
        for (int f = 0; f < 3; ++f) nes.emulate_frame(1);
        // The counter fires on line n; the handler runs during the next line.
        int first_moved = -1;
        for (int y = 0; y < 240; ++y) {
            const uint8_t left = screen.pixels()[y * 272 + 8];
            const uint8_t next = screen.pixels()[y * 272 + 16];
            if (left == 0x30) {
                if (first_moved < 0) first_moved = y;
                EXPECT_EQ(next, 0x0F) << "row " << y;
            } else {
                EXPECT_EQ(left, 0x0F) << "row " << y;
                EXPECT_EQ(next, 0x30) << "row " << y;
                EXPECT_LT(first_moved, 0) << "row " << y << " went back";
            }
        }
        EXPECT_EQ(first_moved, n + 1);
    }
}

// ---------------------------------------------------------------- states

// Every bank register, both modes, the counter and its reload.
const kit::write_list kEveryRegister = join({bank(0, 0x20), bank(1, 0x30), bank(2, 70), bank(3, 71), bank(4, 72),
                                             bank(5, 73), bank(6, 9), bank(7, 12),
                                             {{0x8000, 0xC3}, {0xC000, 77}, {0xC001, 5}, {0xE001, 0}}});

// The registers kEveryRegister leaves (the counter not run since).
void expect_every_register(const cart_mapper_004& b) {
    EXPECT_EQ(b.irq_counter, 77);
    EXPECT_EQ(b.regs[4], 77);
    EXPECT_EQ(b.irq_enabled, 1);
    EXPECT_EQ(b.regs[0], 0xC3);
    EXPECT_EQ(b.prg_bank[0], 9u);
    EXPECT_EQ(b.prg_bank[1], 12u);
    const uint32_t want_chr[6] = {32, 48, 70, 71, 72, 73};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b.chr_bank[i], want_chr[i]) << i;
}

TEST(Mmc3State, RoundTripBringsBackTheBankRegisters) {
    kit::machine_rig rig(board_image(4, 16, 16));
    cart_mapper_004& b = board_as<cart_mapper_004>(rig);
    kit::apply(rig, kEveryRegister);
    const std::string prg = rig.prg(), chr = rig.chr();
    ASSERT_EQ(prg, "P30 P12 P9 P31");
    ASSERT_EQ(chr, R({70, 71, 72, 73, 32, 33, 48, 49}));
    ASSERT_EQ(b.irq_reload, 5);
    ASSERT_TRUE(kit::save_reset_load(rig, [&] {
        EXPECT_EQ(rig.prg(), "P0 P1 P30 P31");
        EXPECT_EQ(b.irq_reload, 0);
    }));
    EXPECT_EQ(b.irq_reload, 5);
    EXPECT_EQ(rig.prg(), prg);
    EXPECT_EQ(rig.chr(), chr);
    expect_every_register(b);

    // The next bank-data write compares against the restored R3 (= 71).
    NES_PPU& ppu = *rig.nes().ppu;
    ppu.page[1] = ppu.vram;
    ppu.decoded_page[1] = ppu.decoded_vram;
    ppu.page_is_rom[1] = 0;
    rig.write(0x8001, 71);
    EXPECT_EQ(token(rig.chr(), 1), "V0");
    rig.write(0x8001, 74);
    EXPECT_EQ(rig.chr(), R({70, 74, 72, 73, 32, 33, 48, 49}));
    // And a bank-select write of the same mode bits keeps the pages.
    rig.write(0x8000, 0xC6);
    EXPECT_EQ(rig.prg(), prg);
}

// A state written before boards kept their whole list holds four bytes: irq_counter,
// regs[4], irq_enabled and regs[0]. They come back, R0-R7 are rebuilt from the pages the
// state put back, and nothing else is taken from the bytes after them.
TEST(Mmc3State, OlderFourByteStateRebuildsTheRegistersFromItsPages) {
    kit::machine_rig rig(board_image(4, 16, 16));
    cart_mapper_004& b = board_as<cart_mapper_004>(rig);
    kit::apply(rig, kEveryRegister);
    const std::string prg = rig.prg(), chr = rig.chr();
    const std::string path = rig.folder() + "/older.ss0";
    ASSERT_EQ(state_save_file(path.c_str(), &rig.nes()), 1);
    ASSERT_TRUE(kit::make_state_older(path, b, 0xA5));
    rig.nes().reset();
    ASSERT_EQ(state_load_file(path.c_str(), &rig.nes()), 1);
    EXPECT_EQ(rig.prg(), prg);
    EXPECT_EQ(rig.chr(), chr);
    expect_every_register(b);
    EXPECT_EQ(b.irq_reload, 0);  // the reset's, not the 0xA5 past the layout
    EXPECT_EQ(b.regs[1], 0);

    // The next writes decode with the rebuilt registers: R3 again changes nothing, a
    // new R3 and R6 map beside what the state showed.
    rig.write(0x8001, 71);
    EXPECT_EQ(rig.chr(), chr);
    kit::apply(rig, {{0x8001, 74}, {0x8000, 0xC6}, {0x8001, 3}});
    EXPECT_EQ(rig.chr(), R({70, 74, 72, 73, 32, 33, 48, 49}));
    EXPECT_EQ(rig.prg(), "P30 P12 P3 P31");
}

// The reload value is part of a state: one written after the save does not survive a load.
TEST(Mmc3State, RestoreBringsBackTheReloadValue) {
    kit::machine_rig rig(board_image(4, 16, 16));
    cart_mapper_004& b = board_as<cart_mapper_004>(rig);
    kit::apply(rig, {{0xC001, 5}, {0xC000, 9}, {0xE001, 0}});
    const std::string path = rig.folder() + "/reload.ss0";
    ASSERT_EQ(state_save_file(path.c_str(), &rig.nes()), 1);
    kit::apply(rig, {{0xC001, 33}, {0xC000, 1}});
    ASSERT_EQ(state_load_file(path.c_str(), &rig.nes()), 1);
    EXPECT_EQ(b.irq_counter, 9);
    EXPECT_EQ(b.irq_reload, 5);
}

TEST(Mmc3State, UntrustedBytesAndForeignPagesAreHarmless) {
    kit::board_rig rig(board_image(4, 16, 0));
    cart_mapper_004& b = board_as<cart_mapper_004>(rig);
    kit::apply(rig, join({bank(6, 9), bank(2, 3)}));
    // A window that shows no PRG ROM and a pattern page elsewhere keep their registers.
    g_cpu_context.page[4] = b.ram;
    rig.ppu().page[4] = rig.ppu().vram + 0x2000;  // name-table RAM
    uint8_t data[128];
    std::memset(data, 0xFF, sizeof data);
    data[3] = 0x00;
    b.restore_state_bytes(data, false);  // an older state: four bytes, the rest rebuilt
    EXPECT_EQ(b.irq_enabled, 1);
    EXPECT_EQ(b.irq_counter, 0xFF);
    EXPECT_EQ(b.prg_bank[0], 9u);
    EXPECT_EQ(b.prg_bank[1], 1u);
    EXPECT_EQ(b.chr_bank[2], 3u);

    uint8_t out[128] = {};
    b.save_state_bytes(out);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], 0);
    for (size_t i = kBoardStateBytes; i < 128; ++i) EXPECT_EQ(out[i], 0) << i;
}

// Across the family: a state brings back every register the next write decodes with.
// Each row saves after its writes; a fresh machine loads the state and loads R6 with 5
// (100: its $8000 command; 112: command 0 at $A000; 182: command 4). The pages must be
// those of the registers saved, not those of the reset's (R7 = 1, R0-R5 = 0, 2, 4-7,
// outer registers 0).
std::vector<kit::state_case> next_bank_write_cases() {
    const auto m45_outer = kit::write_list{{0x6000, 0x00}, {0x6000, 0x10}, {0x6000, 0x0F}};
    const auto m100_cmd = [](uint8_t command, uint8_t data) { return kit::write_list{{0x8000, command}, {0x8001, data}}; };
    const auto m112_cmd = [](uint8_t command, uint8_t data) { return kit::write_list{{0x8000, command}, {0xA000, data}}; };
    const kit::write_list r6_5 = bank(6, 5);
    return {
        {join({{{0xA001, 6}}, bank(7, 4), bank(2, 0x10)}),
         {"m44_block_6", 44, 64, 128, r6_5, "P101 P100 P126 P127", R({768, 769, 770, 771, 784, 773, 774, 775}), kHorz}},
        {join({m45_outer, bank(7, 4), bank(2, 0x30)}),
         {"m45_outer", 45, 32, 32, r6_5, "P21 P20 P62 P63", R({0, 1, 2, 3, 48, 5, 6, 7}), kHorz}},
        {join({{{0x6000, 1}}, bank(7, 4), bank(2, 0x30)}),
         {"m47_game_1", 47, 16, 32, r6_5, "P21 P20 P30 P31", R({128, 129, 130, 131, 176, 133, 134, 135}), kHorz}},
        {join({{{0xA001, 0x80}, {0x6000, 0x41}}, bank(7, 4), bank(2, 0x30)}),
         {"m49_outer", 49, 32, 64, r6_5, "P21 P20 P30 P31", R({128, 129, 130, 131, 176, 133, 134, 135}), kHorz}},
        {join({{{0x6000, 0x1B}}, bank(7, 4), bank(2, 0x30)}),
         {"m52_outer", 52, 32, 128, r6_5, "P53 P52 P62 P63", R({128, 129, 130, 131, 176, 133, 134, 135}), kHorz}},
        {join({bank(7, 4), bank(2, 0x10)}), {"m95_r7", 95, 8, 16, r6_5, "P5 P4 P14 P15", R({0, 1, 2, 3, 16, 5, 6, 7}), kit::kOne0}},
        {join({m100_cmd(0x07, 4), m100_cmd(0x46, 9), m100_cmd(0x02, 0x40)}),
         {"m100_registers", 100, 16, 32, m100_cmd(0x06, 5), "P5 P4 P9 P31", R({0, 1, 2, 3, 64, 5, 6, 7}), kHorz}},
        {join({m112_cmd(1, 4), m112_cmd(4, 0x10)}),
         {"m112_registers", 112, 16, 32, m112_cmd(0, 5), "P5 P4 P30 P31", R({0, 1, 2, 3, 16, 5, 6, 7}), kHorz}},
        {join({bank(7, 4), bank(2, 0x10)}), {"m118_r7", 118, 16, 32, r6_5, "P5 P4 P30 P31", R({0, 1, 2, 3, 16, 5, 6, 7}), kit::kOne1}},
        {join({bank(7, 4), bank(2, 0x41)}), {"m119_r7", 119, 16, 8, r6_5, "P5 P4 P30 P31", "R0 R1 R2 R3 V1 R5 R6 R7", kHorz}},
        {join({bank(7, 4), bank(2, 0x10)}), {"m187_r7", 187, 16, 32, r6_5, "P5 P4 P30 P31", R({0, 1, 2, 3, 16, 5, 6, 7}), kHorz}},
        {join({bank(7, 4), bank(2, 0x10)}), {"m248_r7", 248, 16, 32, r6_5, "P5 P4 P30 P31", R({0, 1, 2, 3, 16, 5, 6, 7}), kHorz}},
        // 182's command 4 loads the $8000 window.
        {{{0xA000, 4}}, {"m182_command", 182, 16, 32, {{0xC000, 5}}, "P5 P1 P30 P31", R(0), kHorz}},
    };
}

KIT_STATE_TABLE(Mmc3StateNextBankWrite, next_bank_write_cases());

// A state file is untrusted: whatever a complete list's bytes hold, every board of the
// family then maps only pages of its own memories, through writes and frames after it.
TEST(Mmc3State, AnyBoardBytesMapNothingStray) {
    const kit::write_list after = join({bank(0, 0x7F), bank(2, 0xC3), bank(6, 0xFF), bank(7, 0x42),
                                        {{0x6000, 0x55}, {0x5000, 0xA0}, {0xA001, 0xFF}, {0x8000, 0xC0}}});
    for (uint8_t mapper : {4, 44, 45, 47, 49, 52, 76, 88, 95, 100, 112, 118, 119, 182, 187, 189, 245, 248}) {
        for (int chr_8k : {0, 3}) {
            for (uint8_t fill : {uint8_t{0xFF}, uint8_t{0xA5}, uint8_t{0x7F}}) {
                SCOPED_TRACE(testing::Message() << "mapper " << int(mapper) << " chr " << chr_8k << " fill " << int(fill));
                kit::board_rig rig(board_image(mapper, 3, chr_8k));
                const size_t size = kit::listed_board_for(mapper)->size;
                uint8_t data[128];
                std::memset(data, fill, sizeof data);
                rig.board().restore_state_bytes(data, true);
                rig.ppu().regs[1] = 0x18;
                for (const auto& [address, value] : after) {
                    rig.write(address, value);
                    kit::drive_frames(rig.board(), 1);
                    const std::string shown = kit::visible_pages(rig.board(), rig.sram(), size);
                    ASSERT_FALSE(kit::has_stray_page(shown)) << shown;
                }
            }
        }
    }
}

// The counter comes back too: a state saved part-way through a count raises the
// following IRQs on the lines the machine that saved it would have.
TEST(Mmc3State, CounterGoesOnAfterALoad) {
    const kit::write_list count_5 = {{0xC000, 5}, {0xC001, 5}, {0xE001, 0}};
    const struct {
        int mapper;
        kit::write_list writes;
    } rows[] = {
        {4, count_5}, {44, count_5}, {45, count_5}, {47, count_5}, {100, count_5},
        {112, count_5}, {187, count_5}, {248, {{0xC001, 0}}}, {189, count_5}, {182, {{0xE003, 9}}},
    };
    std::vector<int> lines;
    for (int l = 0; l < 262; ++l) lines.push_back(l);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "mapper " << row.mapper);
        kit::machine_rig rig(board_image(row.mapper, 8, 16));
        rig.nes().ppu->regs[1] = 0x18;
        kit::apply(rig, row.writes);
        kit::drive_lines(rig.board(), {0, 1, 2});
        const std::string path = rig.folder() + "/counter.ss0";
        ASSERT_EQ(state_save_file(path.c_str(), &rig.nes()), 1);
        const std::vector<kit::irq_event> went_on = kit::drive_lines(rig.board(), lines);
        ASSERT_FALSE(went_on.empty());
        rig.nes().reset();
        ASSERT_EQ(state_load_file(path.c_str(), &rig.nes()), 1);
        EXPECT_EQ(kit::drive_lines(rig.board(), lines), went_on);
    }
}

}  // namespace
