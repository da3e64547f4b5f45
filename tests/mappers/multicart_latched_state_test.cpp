// The multicarts with latched state: the mapping tables; 230's game sets over resets;
// 234's lock; 235's absent chips at 1, 2 and 3 MB, seen by a program running from RAM;
// 237's rebuilt copy, its masking, and code that runs over the end of board memory at
// $FFFF; states taken while board memory or a game set is showing; 232's and 234's
// registers through a state.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

#include "core/cpu_context.h"
#include "core/nes.h"
#include "mappers/multicart_latched_state.h"
#include "support/board_kit.h"
#include "support/board_table.h"

namespace {

using kit::kHorz;
using kit::operator+;
using kit::kOne0;
using kit::kRamPages;
using kit::kVert;
using kit::R;

std::vector<kit::board_case> cases() {
    return {
        // ---- 230 (n = 128) at power-up: the first game set, 16 KB at $8000 only
        {"m230_power_up", 230, 64, 0, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"m230_set1_v3", 230, 64, 0, {{0x8000, 0x03}}, "P6 P7 P14 P15", kRamPages, kHorz},
        {"m230_set1_uses_v_bits_0_2", 230, 64, 0, {{0xFFFF, 0x6D}}, "P10 P11 P14 P15", kRamPages, kVert, 0x01},
        // ---- 232 (n = 32): outer block at exactly $9000, inner bank at $A000-$FFFF
        {"m232_reset", 232, 16, 0, {}, "P0 P1 P30 P31", kRamPages, kHorz},
        {"m232_outer_then_inner", 232, 16, 0, {{0x9000, 0x08}, {0xC000, 0x02}}, "P12 P13 P14 P15", kRamPages, kHorz},
        {"m232_8000_remaps", 232, 16, 0, {{0x9000, 0x08}, {0xC000, 0x02}, {0x8000, 0xFF}}, "P12 P13 P14 P15",
         kRamPages, kHorz},
        {"m232_first_write_uses_block_3", 232, 16, 0, {{0x8000, 0x00}}, "P24 P25 P30 P31", kRamPages, kHorz},
        {"m232_9001_is_no_outer", 232, 16, 0, {{0x9001, 0x08}, {0x9FFF, 0x08}}, "P24 P25 P30 P31", kRamPages, kHorz},
        {"m232_inner_at_a000", 232, 16, 0, {{0xA000, 0x03}}, "P30 P31 P30 P31", kRamPages, kHorz},
        {"m232_inner_at_ffff", 232, 16, 0, {{0x9000, 0x10}, {0xFFFF, 0xFD}}, "P18 P19 P22 P23", kRamPages, kHorz},
        // ---- 234 (n = 64, c = 512): outer at $FF80-$FF9F (locks), inner at $FFE8-$FFF7
        {"m234_reset", 234, 32, 64, {}, "P0 P1 P2 P3", R(0), kVert},
        {"m234_outer_inner", 234, 32, 64, {{0xFF80, 0x41}, {0xFFE8, 0x31}}, "P4 P5 P6 P7", R(24), kVert},
        {"m234_outer_locked", 234, 32, 64, {{0xFF80, 0x41}, {0xFFE8, 0x31}, {0xFF80, 0x05}}, "P4 P5 P6 P7", R(24),
         kVert},
        {"m234_zero_leaves_it_open", 234, 32, 64, {{0xFF80, 0x00}, {0xFF9F, 0x83}}, "P12 P13 P14 P15", R(96), kHorz,
         0x01},
        {"m234_inner_chr_bits_0_1", 234, 32, 64, {{0xFF80, 0x02}, {0xFFF7, 0x71}}, "P8 P9 P10 P11", R(88), kVert},
        {"m234_mode_top", 234, 32, 64, {{0xFF80, 0x4E}, {0xFFE8, 0x71}}, "P60 P61 P62 P63", R(504), kVert},
        {"m234_outside_the_windows", 234, 32, 64, {{0xFF7F, 0x41}, {0xFFA0, 0x41}, {0xFFE7, 0x31}, {0xFFF8, 0x31}},
         "P0 P1 P2 P3", R(0), kVert},
        // ---- 235: chip, 32 KB or 16 KB bank and layout from the address
        {"m235_reset", 235, 64, 0, {}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"m235_1m_16k", 235, 64, 0, {{0x8805, 0x00}}, "P20 P21 P20 P21", kRamPages, kVert},
        {"m235_1m_16k_odd_half", 235, 64, 0, {{0x9805, 0x00}}, "P22 P23 P22 P23", kRamPages, kVert},
        {"m235_one_screen_0", 235, 64, 0, {{0xA400, 0x00}}, "P0 P1 P2 P3", kRamPages, kOne0},
        {"m235_horizontal", 235, 64, 0, {{0xA000, 0x00}}, "P0 P1 P2 P3", kRamPages, kHorz, 0x01},
        {"m235_2m_chip2", 235, 128, 0, {{0x8205, 0x00}}, "P148 P149 P150 P151", kRamPages, kVert},
        {"m235_3m_chip3", 235, 192, 0, {{0x8305, 0x00}}, "P276 P277 P278 P279", kRamPages, kVert},
        {"m235_512k_every_chip_fitted", 235, 32, 0, {{0x8305, 0x00}}, "P20 P21 P22 P23", kRamPages, kVert},
        // ---- 237 (n = 16, c = 64): CHR and layout below $C000, PRG modes above
        {"m237_reset", 237, 8, 8, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"m237_c005", 237, 8, 8, {{0xC005, 0x00}}, "P10 P11 P14 P15", R(0), kHorz},
        {"m237_8025", 237, 8, 8, {{0x8025, 0x00}}, "P0 P1 P14 P15", R(40), kVert},
        {"m237_bfff", 237, 8, 8, {{0xBFFF, 0x00}}, "P0 P1 P14 P15", R(56), kVert},
        {"m237_horizontal", 237, 8, 8, {{0x8005, 0x00}}, "P0 P1 P14 P15", R(40), kHorz, 0x01},
        {"m237_32k", 237, 8, 8, {{0xC026, 0x00}}, "P12 P13 P14 P15", R(0), kHorz},
        {"m237_16k_both", 237, 8, 8, {{0xC033, 0x00}}, "P6 P7 P6 P7", R(0), kHorz},
        {"m237_512k_last_16k", 237, 32, 8, {{0xC005, 0x00}}, "P10 P11 P62 P63", R(0), kHorz},
    };
}

KIT_BOARD_TABLE(MulticartLatchedStateBoard, cases());

// A fresh machine that loads a state decodes its next write with the saved registers.
std::vector<kit::state_case> state_cases() {
    return {
        // 232: outer block 4; the inner write stays inside it.
        {{{0x9000, 0x08}}, {"m232_outer_block", 232, 16, 0, {{0xC000, 0x02}}, "P12 P13 P14 P15", kRamPages, kHorz}},
        // 234: outer $43 locked; the second outer write changes nothing, the inner one
        // picks inside the locked bank.
        {{{0xFF80, 0x43}, {0xFFE8, 0x31}},
         {"m234_outer_locked", 234, 32, 64, {{0xFF80, 0x05}, {0xFFE8, 0x20}}, "P8 P9 P10 P11", R(80), kVert}},
    };
}

KIT_STATE_TABLE(MulticartLatchedStateState, state_cases());

// ---- 6502 code placed in the machine's RAM and run from there

constexpr uint16_t kRoutine = 0x0300;

// Runs code from $0300 for one frame (interrupts stay masked: the reset left I set and
// the PPU's NMI off).
void run_from_ram(kit::machine_rig& rig, const kit::bytes& code) {
    std::copy(code.begin(), code.end(), rig.nes().ram + kRoutine);
    g_cpu_context.pc = kRoutine;
    rig.nes().emulate_frame(0);
}

kit::bytes sta_abs(uint16_t a) { return {0x8D, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8)}; }
kit::bytes lda_abs(uint16_t a) { return {0xAD, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8)}; }
kit::bytes sta_zp(uint8_t z) { return {0x85, z}; }
kit::bytes idle_at(uint16_t a) { return {0x4C, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8)}; }

// ---- 230

TEST(MulticartLatchedStateBoards, Mapper230AlternatesGameSetsOverResets) {
    kit::machine_rig rig(kit::board_image(230, 64, 0));
    auto& board = kit::board_as<cart_mapper_230>(rig);
    EXPECT_EQ(board.game_set, 1);  // the power-up reset flipped the zero start value
    EXPECT_EQ(rig.prg(), "P0 P1 P14 P15");
    rig.write(0x8000, 0x03);
    EXPECT_EQ(rig.prg(), "P6 P7 P14 P15");

    rig.nes().reset();
    EXPECT_EQ(board.game_set, 0);
    EXPECT_EQ(rig.prg(), "P16 P17 P126 P127");
    rig.write(0x8000, 0x25);
    EXPECT_EQ(rig.prg(), "P26 P27 P26 P27");
    EXPECT_EQ(rig.nt(), kHorz);
    rig.write(0x8000, 0x42);
    EXPECT_EQ(rig.prg(), "P20 P21 P22 P23");
    EXPECT_EQ(rig.nt(), kVert);
    rig.write(0x8000, 0x01);  // the second set never reaches the first 128 KB
    EXPECT_EQ(rig.prg(), "P16 P17 P18 P19");

    rig.nes().reset();
    EXPECT_EQ(board.game_set, 1);
    EXPECT_EQ(rig.prg(), "P0 P1 P14 P15");
    const std::string layout = rig.nt();
    rig.write(0x8000, 0x25);
    EXPECT_EQ(rig.prg(), "P10 P11 P14 P15");
    EXPECT_EQ(rig.nt(), layout);  // the first set leaves the layout alone

    rig.nes().reset();
    EXPECT_EQ(rig.prg(), "P16 P17 P126 P127");
}

// A state carries the game set: loaded after a reset flipped it, the game's next write
// still decodes as its own set.
TEST(MulticartLatchedStateBoards, Mapper230StateKeepsItsGameSet) {
    kit::machine_rig rig(kit::board_image(230, 64, 0));
    rig.nes().reset();  // the second set
    rig.write(0x8000, 0x42);
    ASSERT_TRUE(kit::save_reset_load(rig, [&] { EXPECT_EQ(rig.prg(), "P0 P1 P14 P15"); }));
    EXPECT_EQ(rig.prg(), "P20 P21 P22 P23");
    EXPECT_EQ(kit::board_as<cart_mapper_230>(rig).game_set, 0);
    rig.write(0x8000, 0x25);
    EXPECT_EQ(rig.prg(), "P26 P27 P26 P27");
}

// ---- 234

TEST(MulticartLatchedStateBoards, Mapper234LocksUntilReset) {
    kit::board_rig rig(kit::board_image(234, 32, 64));
    auto& board = kit::board_as<cart_mapper_234>(rig);
    rig.write(0xFF80, 0x41);
    rig.write(0xFFE8, 0x31);
    EXPECT_EQ(rig.prg(), "P4 P5 P6 P7");
    rig.write(0xFF9F, 0x85);  // locked
    EXPECT_EQ(board.outer, 0x41);
    EXPECT_EQ(rig.nt(), kVert);
    rig.write(0xFFF0, 0x20);  // the inner register stays open
    EXPECT_EQ(rig.prg(), "P0 P1 P2 P3");
    EXPECT_EQ(rig.chr(), R(16));

    rig.reset();  // unlocks
    EXPECT_EQ(board.outer, 0);
    EXPECT_EQ(board.inner, 0);
    EXPECT_EQ(rig.prg(), "P0 P1 P2 P3");
    EXPECT_EQ(rig.chr(), R(0));
    rig.write(0xFF80, 0x85);
    EXPECT_EQ(rig.prg(), "P20 P21 P22 P23");
    EXPECT_EQ(rig.chr(), R(160));
    EXPECT_EQ(rig.nt(), kHorz);
    rig.write(0xFF80, 0x41);
    EXPECT_EQ(board.outer, 0x85);
}

// The CPU reads $8000-$FFFF from its pages: reading the register windows latches nothing.
TEST(MulticartLatchedStateBoards, Mapper234ReadsOfTheWindowsLatchNothing) {
    kit::machine_rig rig(kit::board_image(234, 32, 64));
    run_from_ram(rig, lda_abs(0xFF80) + lda_abs(0xFF9F) + lda_abs(0xFFE8) + lda_abs(0xFFF7) + sta_zp(0x10) +
                          idle_at(kRoutine + 14));
    EXPECT_EQ(rig.nes().ram[0x10], 0xEA);  // the byte the ROM holds there
    auto& board = kit::board_as<cart_mapper_234>(rig);
    EXPECT_EQ(board.outer, 0);
    EXPECT_EQ(board.inner, 0);
    EXPECT_EQ(rig.prg(), "P0 P1 P2 P3");
}

// ---- 235

struct chip_size {
    const char* label;
    int prg_16k;
    std::vector<int> fitted_first_page;  // per chip 0-3: first page of its 32 KB bank 0, -1 absent
};

const chip_size kChipSizes[] = {
    {"1MB", 64, {0, -1, -1, -1}},
    {"2MB", 128, {0, -1, 128, -1}},
    {"3MB", 192, {0, -1, 128, 256}},
};

TEST(MulticartLatchedStateBoards, Mapper235ChipsFittedBySize) {
    for (const chip_size& s : kChipSizes) {
        SCOPED_TRACE(s.label);
        kit::board_rig rig(kit::board_image(235, s.prg_16k, 0));
        auto& board = kit::board_as<cart_mapper_235>(rig);
        for (int k = 0; k < 4; ++k) {
            rig.write(static_cast<uint16_t>(0x8000 | (k << 8)), 0);
            const int p = s.fitted_first_page[k];
            if (p < 0) {
                EXPECT_EQ(rig.prg(board.absent_page), "B B B B") << "chip " << k;
                EXPECT_EQ(rig.read(0x8000), 0xFF);
                EXPECT_EQ(rig.read(0xFFFF), 0xFF);
            } else {
                char want[64];
                std::snprintf(want, sizeof want, "P%d P%d P%d P%d", p, p + 1, p + 2, p + 3);
                EXPECT_EQ(rig.prg(), want) << "chip " << k;
            }
        }
    }
}

// A program in RAM selects an absent chip, reads 0xFF from both ends of $8000-$FFFF, and
// switches back to a fitted chip, whose tag it reads.
TEST(MulticartLatchedStateBoards, Mapper235RoutineInRamReadsTheAbsentChip) {
    const struct {
        const char* label;
        int prg_16k;
        uint16_t absent, fitted;
        uint32_t fitted_page;
    } runs[] = {
        {"1MB", 64, 0x8100, 0x8805, 20},
        {"2MB", 128, 0x8300, 0x8205, 148},
        {"3MB", 192, 0x8100, 0x8305, 276},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.label);
        kit::machine_rig rig(kit::board_image(235, r.prg_16k, 0));
        const kit::bytes code = sta_abs(r.absent) + lda_abs(0x8000) + sta_zp(0x10) + lda_abs(0xFFFC) + sta_zp(0x11) +
                                sta_abs(r.fitted) + lda_abs(0x8000) + sta_zp(0x12) + lda_abs(0xA001) + sta_zp(0x13);
        run_from_ram(rig, code + idle_at(static_cast<uint16_t>(kRoutine + code.size())));
        const uint8_t* ram = rig.nes().ram;
        EXPECT_EQ(ram[0x10], 0xFF);
        EXPECT_EQ(ram[0x11], 0xFF);
        EXPECT_EQ(ram[0x12], static_cast<uint8_t>(r.fitted_page));
        EXPECT_EQ(ram[0x13], static_cast<uint8_t>((r.fitted_page + 1) >> 8));
        char want[16];
        std::snprintf(want, sizeof want, "P%u", r.fitted_page);
        EXPECT_EQ(kit::token(rig.prg(), 0), want);
    }
}

// ---- 237

// PRG bytes that differ from offset to offset and page to page (the tags kept).
kit::bytes patterned_prg(uint32_t pages) {
    kit::bytes prg = kit::tagged_prg(pages);
    for (size_t o = 0; o < prg.size(); ++o)
        if ((o & 0x1FFF) > 2) prg[o] = static_cast<uint8_t>(o * 31 + (o >> 8) * 7 + (o >> 13) * 101);
    return prg;
}

// What the CPU reads at $8000-$FFFF, through the page pointers.
kit::bytes cpu_view() {
    kit::bytes out;
    for (uint32_t a = 0x8000; a <= 0xFFFF; ++a) out.push_back(g_cpu_context.page[a >> 13][a & 0x1FFF]);
    return out;
}

// Every 16 bytes of each window repeat the 14th byte of the same 16 bytes of its source page.
kit::bytes expected_copy(const kit::bytes& prg, const uint32_t (&source)[4]) {
    kit::bytes out;
    for (uint32_t w = 0; w < 4; ++w)
        for (uint32_t j = 0; j < 0x2000; ++j)
            out.push_back(source[w] == ~0u ? 0xFF : prg[source[w] * 0x2000 + (j & 0x1FF0) + 13]);
    return out;
}

TEST(MulticartLatchedStateBoards, Mapper237CopyHoldsTheFixedLowAddressBits) {
    const kit::bytes prg = patterned_prg(16);  // n = 16
    kit::ines s;
    s.mapper = 237;
    s.prg_16k = 8;
    s.chr_8k = 1;
    kit::board_rig rig(kit::build_ines(s, &prg));
    auto& board = kit::board_as<cart_mapper_237>(rig);

    rig.write(0xC010, 0);  // b = 0
    for (uint16_t a = 0x8000; a < 0x8010; ++a) EXPECT_EQ(rig.read(a), prg[0x000D]) << std::hex << a;
    for (uint16_t a = 0xC000; a < 0xC010; ++a) EXPECT_EQ(rig.read(a), prg[14 * 0x2000 + 13]) << std::hex << a;
    EXPECT_EQ(rig.read(0x8010), prg[0x001D]);
    EXPECT_EQ(cpu_view(), expected_copy(prg, {0, 1, 14, 15}));
    EXPECT_EQ(g_cpu_context.page[4], board.scrambled_prg);
    EXPECT_EQ(g_cpu_context.page[7], board.scrambled_prg + 3 * 0x2000);

    rig.write(0xD016, 0);  // rebuilt from b = 6
    EXPECT_EQ(cpu_view(), expected_copy(prg, {12, 13, 14, 15}));
    rig.write(0xC005, 0);  // back to PRG ROM: 16 KB bank 5, the last 16 KB fixed
    EXPECT_EQ(rig.prg(), "P10 P11 P14 P15");
    rig.write(0x8005, 0);  // CHR and layout leave the PRG alone
    EXPECT_EQ(rig.prg(), "P10 P11 P14 P15");
}

// With a PRG that is no power of two (48 KB, six pages, mask 7) source pages are masked
// like every PRG page, and a page still past the end reads as 0xFF: nothing outside
// the ROM is read.
TEST(MulticartLatchedStateBoards, Mapper237CopyOfPagesPastTheEnd) {
    const kit::bytes prg = patterned_prg(6);
    kit::ines s;
    s.mapper = 237;
    s.prg_16k = 3;
    s.chr_8k = 1;
    kit::board_rig rig(kit::build_ines(s, &prg));
    const uint32_t none = ~0u;
    rig.write(0xC013, 0);  // pages 6, 7: past the end
    EXPECT_EQ(cpu_view(), expected_copy(prg, {none, none, 4, 5}));
    rig.write(0xC015, 0);  // pages 10, 11: masked to 2, 3
    EXPECT_EQ(cpu_view(), expected_copy(prg, {2, 3, 4, 5}));
    rig.write(0xC017, 0);  // pages 14, 15: masked to 6, 7, past the end
    EXPECT_EQ(cpu_view(), expected_copy(prg, {none, none, 4, 5}));
}

// Switched from code in RAM, the copy is what the very next instruction reads.
TEST(MulticartLatchedStateBoards, Mapper237RoutineInRamReadsTheCopy) {
    kit::machine_rig rig(kit::board_image(237, 8, 1));
    const kit::bytes code = sta_abs(0xC012) + lda_abs(0x8000) + sta_zp(0x10) + lda_abs(0xC001) + sta_zp(0x11) +
                            sta_abs(0xC002) + lda_abs(0x8000) + sta_zp(0x12);
    run_from_ram(rig, code + idle_at(static_cast<uint16_t>(kRoutine + code.size())));
    const uint8_t* ram = rig.nes().ram;
    EXPECT_EQ(ram[0x10], 0xEA);  // offset 13 of page 4: the tag bytes are at 0-2
    EXPECT_EQ(ram[0x11], 0xEA);
    EXPECT_EQ(ram[0x12], 4);     // PRG page 4's tag
    EXPECT_EQ(rig.prg(), "P4 P5 P14 P15");
}

// ---- Board memory at the end of the address space

// An instruction at $FFFE takes its last operand byte from $0000: the CPU stitches it
// from the RAM instead of reading past the board's memory (the absent page and the copy
// both end where the board object ends), and goes on at $0001.
TEST(MulticartLatchedStateBoards, InstructionOverTheEndOfBoardMemory) {
    const struct {
        const char* label;
        int mapper, prg_16k;
        uint16_t map_own, back;
        const char* prg_after;
    } runs[] = {
        {"absent chip", 235, 64, 0x8100, 0x8000, "P0 P1 P2 P3"},
        {"copy", 237, 8, 0xC010, 0xC000, "P0 P1 P14 P15"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.label);
        kit::machine_rig rig(kit::board_image(r.mapper, r.prg_16k, 1));
        // The memory ends where the board object ends, so a read past it leaves the
        // allocation (and AddressSanitizer reports it).
        const uint8_t* object_end = reinterpret_cast<const uint8_t*>(&rig.board()) + kit::listed_board_for(r.mapper)->size;
        const uint8_t* memory_end = r.mapper == 235 ? std::end(kit::board_as<cart_mapper_235>(rig).absent_page)
                                                    : std::end(kit::board_as<cart_mapper_237>(rig).scrambled_prg);
        EXPECT_EQ(memory_end, object_end);
        uint8_t* ram = rig.nes().ram;
        // $FFFE, $FFFF read 0xFF 0xFF: ISC $00FF,X with its high byte from $0000.
        const kit::bytes at_zero = kit::bytes{0x00, 0xA9, 0x42} + sta_zp(0x20) + sta_abs(r.back) + idle_at(0x0008);
        std::copy(at_zero.begin(), at_zero.end(), ram);
        run_from_ram(rig, sta_abs(r.map_own) + kit::bytes{0xA2, 0x00} + kit::bytes{0x4C, 0xFE, 0xFF});
        EXPECT_EQ(ram[0xFF], 1);  // ISC incremented $00FF
        EXPECT_EQ(ram[0x20], 0x42);
        EXPECT_EQ(rig.prg(), r.prg_after);
    }
}

// States taken while the absent chip or the copy shows bring them back after a reset.
TEST(MulticartLatchedStateBoards, StatesKeepBoardMemoryWindows) {
    {
        kit::machine_rig rig(kit::board_image(235, 64, 0));
        auto& board = kit::board_as<cart_mapper_235>(rig);
        rig.write(0x8300, 0);
        ASSERT_TRUE(kit::save_reset_load(rig, [&] { EXPECT_EQ(rig.prg(), "P0 P1 P2 P3"); }));
        EXPECT_EQ(rig.prg(board.absent_page), "B B B B");
    }
    // 48 KB: a 32 KB switch to pages 4-7 maps 4 and 5 and leaves the copy at $C000/$E000.
    kit::machine_rig rig(kit::board_image(237, 3, 1));
    auto& board = kit::board_as<cart_mapper_237>(rig);
    rig.write(0xC013, 0);
    rig.write(0xC022, 0);
    ASSERT_EQ(rig.prg(), "P4 P5 ? ?");
    const kit::bytes shown = cpu_view();
    ASSERT_TRUE(kit::save_reset_load(rig, [&] { EXPECT_EQ(rig.prg(), "P0 P1 P4 P5"); }));
    EXPECT_EQ(rig.prg(), "P4 P5 ? ?");
    EXPECT_EQ(g_cpu_context.page[6], board.scrambled_prg + 2 * 0x2000);
    EXPECT_EQ(g_cpu_context.page[7], board.scrambled_prg + 3 * 0x2000);
    EXPECT_EQ(cpu_view(), shown);
}

}  // namespace
