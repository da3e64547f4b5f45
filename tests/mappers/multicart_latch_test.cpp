// The multicart and address-latch boards: (image, writes) -> PRG, CHR and name-table
// mapping; 41's outer register across resets; 51's PRG ROM at $6000 and its writable
// pattern space; the registers through a state, also in a game that runs through one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "core/save_state.h"
#include "mappers/multicart_latch.h"
#include "support/board_kit.h"
#include "support/board_table.h"
#include "support/real_run.h"

namespace {

using kit::kHorz;
using kit::kRamPages;
using kit::kVert;
using kit::R;

std::vector<kit::board_case> cases() {
    return {
        // ---- 15 (n = 32, CHR RAM): $8000-$8003 exactly; V bit 7 picks the odd half
        {"m15_reset", 15, 16, 0, {}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"m15_8000_v81", 15, 16, 0, {{0x8000, 0x81}}, "P3 P2 P5 P4", kRamPages, kVert},
        {"m15_8000_horizontal", 15, 16, 0, {{0x8000, 0x43}}, "P6 P7 P8 P9", kRamPages, kHorz, 0x01},
        {"m15_8000_bank_wraps", 15, 16, 0, {{0x8000, 0x3F}}, "P30 P31 P0 P1", kRamPages, kVert},
        {"m15_8001", 15, 16, 0, {{0x8001, 0x45}}, "P0 P1 P10 P11", kRamPages, kVert, 0x01},
        {"m15_8001_half", 15, 16, 0, {{0x8001, 0x85}}, "P0 P1 P11 P10", kRamPages, kHorz},
        {"m15_8002_v85", 15, 16, 0, {{0x8002, 0x85}}, "P11 P11 P11 P11", kRamPages, kHorz},
        {"m15_8002_layout_kept", 15, 16, 0, {{0x8002, 0x45}}, "P10 P10 P10 P10", kRamPages, kVert, 0x01},
        {"m15_8003", 15, 16, 0, {{0x8003, 0x45}}, "P0 P1 P10 P11", kRamPages, kHorz, 0x01},
        {"m15_other_addresses", 15, 16, 0, {{0x8004, 0x81}, {0x7FFF, 0x81}, {0xC000, 0x81}, {0xFFFF, 0x81}},
         "P0 P1 P2 P3", kRamPages, kHorz},
        {"m15_48k_per_page", 15, 3, 0, {{0x8000, 0x02}}, "P4 P5 P2 P3", kRamPages, kVert},
        // ---- 41 (n = 32, c = 128): outer from the address at $6000-$67FF, inner CHR at $8000
        {"m41_reset", 41, 16, 16, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m41_inner_off_at_power_up", 41, 16, 16, {{0x8000, 2}, {0xFFFF, 3}}, "P0 P1 P2 P3", R(0), kHorz},
        {"m41_6024_then_inner", 41, 16, 16, {{0x6024, 0}, {0x8000, 2}}, "P16 P17 P18 P19", R(16), kHorz, 0x01},
        {"m41_outer_chr_bits", 41, 16, 16, {{0x601C, 0}, {0xFFFF, 3}}, "P16 P17 P18 P19", R(120), kVert},
        {"m41_67ff", 41, 16, 16, {{0x67FF, 0}}, "P28 P29 P30 P31", R(0), kHorz, 0x01},
        {"m41_6800_up_ignored", 41, 16, 16, {{0x6824, 0}, {0x7FFF, 0}, {0x8000, 2}}, "P0 P1 P2 P3", R(0), kHorz},
        {"m41_value_ignored", 41, 16, 16, {{0x6000, 0xFF}, {0x8000, 2}}, "P0 P1 P2 P3", R(0), kVert},
        {"m41_outer_disables_inner", 41, 16, 16, {{0x6024, 0}, {0x8000, 2}, {0x6020, 0}, {0x8000, 3}},
         "P0 P1 P2 P3", R(16), kHorz, 0x01},
        // ---- 46 (n = 64, c = 256): outer at $6000-$7FFF, inner at $8000-$FFFF
        {"m46_reset", 46, 32, 32, {}, "P0 P1 P2 P3", R(0), kVert},
        {"m46_outer_then_inner", 46, 32, 32, {{0x6000, 0x21}, {0x8000, 0x31}}, "P12 P13 P14 P15", R(152), kVert},
        {"m46_window_ends", 46, 32, 32, {{0x7FFF, 0x12}, {0xFFFF, 0x70}}, "P16 P17 P18 P19", R(120), kVert},
        {"m46_inner_only", 46, 32, 32, {{0x8000, 0x01}}, "P4 P5 P6 P7", R(0), kVert},
        {"m46_5fff_ignored", 46, 32, 32, {{0x5FFF, 0x21}}, "P0 P1 P2 P3", R(0), kVert},
        {"m46_48k_per_page", 46, 3, 3, {{0x8000, 0x11}}, "P4 P5 P2 P3", R(8), kVert},
        // ---- 51 (n = 64): PRG also at $6000; mode and block; pattern RAM
        {"m51_reset", 51, 32, 0, {}, "", kRamPages, kVert, 0, {}, "P35 P0 P1 P2 P3"},
        {"m51_32k_reset", 51, 2, 0, {}, "", kRamPages, kVert, 0, {}, "P3 P0 P1 P2 P3"},
        {"m51_c000_v12", 51, 32, 0, {{0xC000, 0x12}}, "", kRamPages, kHorz, 0, {}, "P43 P8 P9 P10 P11"},
        {"m51_dfff_v12", 51, 32, 0, {{0xDFFF, 0x12}}, "", kRamPages, kHorz, 0, {}, "P43 P8 P9 P10 P11"},
        {"m51_8000_keeps_mode", 51, 32, 0, {{0x8000, 0x12}}, "", kRamPages, kVert, 0, {}, "P43 P8 P9 P10 P11"},
        {"m51_bfff_e000_keep_mode", 51, 32, 0, {{0xBFFF, 0x12}, {0xE000, 0x12}}, "", kRamPages, kVert, 0, {},
         "P43 P8 P9 P10 P11"},
        {"m51_mode0", 51, 32, 0, {{0x6000, 0x00}, {0x8000, 0x03}}, "", kRamPages, kVert, 0, {},
         "P47 P12 P13 P14 P15"},
        {"m51_mode2", 51, 32, 0, {{0x7FFF, 0x10}, {0x8000, 0x05}}, "", kRamPages, kVert, 0, {},
         "P63 P22 P23 P30 P31"},
        {"m51_mode3_from_6000", 51, 32, 0, {{0x6000, 0x12}}, "", kRamPages, kHorz, 0, {}, "P35 P0 P1 P2 P3"},
        {"m51_c000_keeps_mode_bit0", 51, 32, 0, {{0x6000, 0x00}, {0xC000, 0x10}}, "", kRamPages, kVert, 0, {},
         "P47 P2 P3 P14 P15"},
        {"m51_5fff_ignored", 51, 32, 0, {{0x5FFF, 0x12}}, "", kRamPages, kVert, 0, {}, "P35 P0 P1 P2 P3"},
        {"m51_chr_rom_unused", 51, 32, 1, {{0x8000, 0x01}}, "", kRamPages, kVert, 0, {}, "P39 P4 P5 P6 P7"},
        // ---- 57 (n = 16, c = 128): CHR addend at $8000-$8003, game at $8800
        {"m57_reset", 57, 8, 16, {}, "P0 P1 P0 P1", R(0), kHorz},
        {"m57_8800_v45", 57, 8, 16, {{0x8800, 0x45}}, "P4 P5 P4 P5", R(40), kVert},
        {"m57_addend_carries", 57, 8, 16, {{0x8800, 0x45}, {0x8001, 0x43}}, "P4 P5 P4 P5", R(64), kVert},
        {"m57_addend_needs_bit6", 57, 8, 16, {{0x8800, 0x45}, {0x8001, 0x03}}, "P4 P5 P4 P5", R(40), kVert},
        {"m57_8003_on_bit4", 57, 8, 16, {{0x8800, 0x10}, {0x8003, 0x41}}, "P0 P1 P0 P1", R(72), kVert},
        {"m57_8000", 57, 8, 16, {{0x8000, 0x42}}, "P0 P1 P0 P1", R(16), kHorz},
        {"m57_32k_horizontal", 57, 8, 16, {{0x8800, 0xC8}}, "P12 P13 P14 P15", R(0), kHorz, 0x01},
        {"m57_32k_bank2", 57, 8, 16, {{0x8800, 0x80}}, "P8 P9 P10 P11", R(0), kVert},
        {"m57_other_addresses", 57, 8, 16,
         {{0x8004, 0x43}, {0x87FF, 0xC8}, {0x8801, 0xC8}, {0x9000, 0xC8}, {0xC800, 0xC8}, {0x7FFF, 0xC8}},
         "P0 P1 P0 P1", R(0), kHorz},
        // ---- 58 (n = 16, c = 64): banks from the address, layout from the data
        {"m58_reset", 58, 8, 8, {}, "P0 P1 P0 P1", R(0), kHorz},
        {"m58_8047", 58, 8, 8, {{0x8047, 0x00}}, "P14 P15 P14 P15", R(0), kHorz, 0x01},
        {"m58_layout_from_data", 58, 8, 8, {{0x8047, 0x02}}, "P14 P15 P14 P15", R(0), kVert},
        {"m58_32k", 58, 8, 8, {{0x803A, 0x00}}, "P4 P5 P6 P7", R(56), kHorz, 0x01},
        {"m58_ffff", 58, 8, 8, {{0xFFFF, 0x02}}, "P14 P15 P14 P15", R(56), kVert},
        {"m58_7fff_ignored", 58, 8, 8, {{0x7FFF, 0x02}}, "P0 P1 P0 P1", R(0), kHorz},
        {"m58_48k_per_page", 58, 3, 3, {{0x8002, 0x00}}, "P4 P5 P0 P1", R(0), kHorz},
        // ---- 60 (n = 16, c = 64): banks from the address, layout from the data
        {"m60_reset", 60, 8, 8, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m60_80a5", 60, 8, 8, {{0x80A5, 0x08}}, "P4 P5 P4 P5", R(40), kHorz, 0x01},
        {"m60_32k", 60, 8, 8, {{0x8063, 0x00}}, "P12 P13 P14 P15", R(24), kVert},
        {"m60_ffff", 60, 8, 8, {{0xFFFF, 0x00}}, "P14 P15 P14 P15", R(56), kVert},
        {"m60_7fff_ignored", 60, 8, 8, {{0x7FFF, 0x08}}, "P0 P1 P2 P3", R(0), kHorz},
        // ---- 242 (n = 64): 32 KB bank from the address, odd addresses only
        {"m242_reset", 242, 32, 0, {}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"m242_8019", 242, 32, 0, {{0x8019, 0x00}}, "P12 P13 P14 P15", kRamPages, kHorz},
        {"m242_8018_ignored", 242, 32, 0, {{0x8018, 0xFF}}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"m242_ffff", 242, 32, 0, {{0xFFFF, 0x00}}, "P60 P61 P62 P63", kRamPages, kHorz},
        {"m242_7fff_ignored", 242, 32, 0, {{0x7FFF, 0x00}}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"m242_chr_rom_kept", 242, 32, 1, {{0x8019, 0x00}}, "P12 P13 P14 P15", R(0), kHorz},
    };
}

KIT_BOARD_TABLE(MulticartLatchBoard, cases());

// A fresh machine that loads a state decodes its next write with the saved registers.
std::vector<kit::state_case> state_cases() {
    return {
        // 41: outer $2C (PRG bank 4, inner CHR on, CHR bits 2-3 = 1, horizontal); a fresh
        // machine's outer is 0, which would ignore the inner write.
        {{{0x602C, 0}}, {"m41_outer", 41, 16, 16, {{0x8000, 3}}, "P16 P17 P18 P19", R(56), kHorz}},
        // 46: outer PRG 1 and CHR 2; the inner write picks PRG bank 3 and CHR bank 16.
        {{{0x6000, 0x21}, {0x8000, 0x31}}, {"m46_outer", 46, 16, 32, {{0x8000, 0x01}}, "P12 P13 P14 P15", R(128), kVert}},
        // 51: block 8 in mode 3; a mode write keeps the block.
        {{{0xC000, 0x12}}, {"m51_block", 51, 32, 0, {{0x6000, 0x00}}, "", kRamPages, kVert, 0, std::nullopt, "P47 P8 P9 P14 P15"}},
        // 57: the game register's CHR bank 5 is the base of the $8000-$8003 addend.
        {{{0x8800, 0x45}}, {"m57_game_register", 57, 8, 16, {{0x8001, 0x43}}, "P4 P5 P4 P5", R(64), kVert}},
    };
}

KIT_STATE_TABLE(MulticartLatchState, state_cases());

// The outer register outlives a reset, and with it the enable of the inner CHR register.
TEST(MulticartLatchBoards, Mapper41OuterSurvivesResetAndGatesTheInnerRegister) {
    kit::board_rig rig(kit::board_image(41, 16, 16));
    auto& board = kit::board_as<cart_mapper_041>(rig);
    rig.write(0x602C, 0);  // PRG bank 4, inner on, CHR bits 2-3 = 1
    rig.reset();
    EXPECT_EQ(board.outer, 0x2C);
    EXPECT_EQ(rig.prg(), "P0 P1 P2 P3");
    EXPECT_EQ(rig.chr(), R(0));
    rig.write(0x8000, 3);
    EXPECT_EQ(rig.chr(), R(56));  // bank 4 + 3
    rig.write(0x6010, 0);         // inner off
    rig.reset();
    EXPECT_EQ(board.outer, 0x10);
    rig.write(0x8000, 3);
    EXPECT_EQ(rig.chr(), R(0));
}

// 51 clears the CHR-ROM flag: pattern writes reach pattern RAM, the CHR ROM stays as it
// was; $6000-$7FFF reads show PRG ROM while writes there still land in the work RAM.
TEST(MulticartLatchBoards, Mapper51PatternRamWritableRomUntouched) {
    kit::machine_rig rig(kit::board_image(51, 32, 1));
    NES& nes = rig.nes();
    EXPECT_EQ(nes.ppu->chr_is_rom, 0);
    const kit::bytes rom_before(nes.rom->chr, nes.rom->chr + 0x2000);
    nes.write_memory(0x2000, 0x00);  // increment 1
    nes.write_memory(0x2006, 0x00);
    nes.write_memory(0x2006, 0x10);
    for (int i = 0; i < 4; ++i) nes.write_memory(0x2007, 0xFF);
    EXPECT_EQ(nes.ppu->vram[0x10], 0xFF);
    EXPECT_EQ(nes.ppu->vram[0x13], 0xFF);
    EXPECT_EQ(kit::bytes(nes.rom->chr, nes.rom->chr + 0x2000), rom_before);
    // Even a page pointed at the CHR ROM by hand keeps the ROM's bytes.
    rig.board().set_chr_page(0, 0);
    nes.write_memory(0x2006, 0x00);
    nes.write_memory(0x2006, 0x00);
    nes.write_memory(0x2007, 0x77);
    EXPECT_EQ(nes.rom->chr[0], 0);  // its tag byte: page number 0

    EXPECT_EQ(rig.prg6(), "P35 P0 P1 P2 P3");
    nes.write_memory(0x6005, 0x02);  // mode 1 again: $6000 keeps page 35
    EXPECT_EQ(nes.sram[5], 0x02);
    EXPECT_EQ(nes.read_memory(0x6000), 35);
    EXPECT_EQ(nes.read_memory(0x6005), 0xEA);
}

// A game in its second 32 KB bank, saved between frames and loaded into a fresh machine:
// its next write that names no PRG bank (a CHR bank; 51 has no CHR register, so a mode
// write there) keeps it in bank 1. Both banks hold the same program at $E100 but for the
// byte it records in $11, so RAM shows which bank's code ran after that write.
struct bank_switch_game {
    const char* label;
    int mapper;
    int chr_8k;
    const char* to_bank_1;  // ca65 lines
    const char* chr_only;
};
const bank_switch_game kBankSwitchGames[] = {
    {"m243", 243, 8, "lda #5\n sta $4100\n lda #1\n sta $4101", "lda #4\n sta $4100\n lda #1\n sta $4101"},
    {"m46", 46, 2, "lda #1\n sta $8000", "lda #$10\n sta $6000"},
    {"m51", 51, 0, "lda #1\n sta $8000", "lda #2\n sta $6000"},
};

// 64 KB of PRG; pages 3 and 7 end bank 0 and bank 1 at $E000 (their tags stay).
kit::bytes bank_switch_image(const bank_switch_game& g) {
    kit::bytes prg = kit::tagged_prg(8);
    for (int bank = 0; bank < 2; ++bank) {
        const std::string source = std::string(R"(
            frames = $10
            ran = $11
            .segment "CODE"
            reset:  sei
                    cld
                    ldx #$FF
                    txs
                    lda #0
                    sta frames
                    sta ran
            )") + g.to_bank_1 + R"(
                    lda #$80
                    sta $2000          ; NMI on
            wait:   lda frames
                    cmp #3
                    bcc wait
            )" + g.chr_only + "\n lda #$B" + std::to_string(bank) + R"(
                    sta ran            ; the bank whose code runs here
            idle:   jmp idle
            nmi:    inc frames
                    rti
            .segment "VECTORS"
            .word nmi, reset, nmi
            )";
        kit::put_code(prg, 3 + 4 * bank, 0xE100, real_run::assemble(source, 0xE100, 0x1F00));
    }
    kit::ines s;
    s.mapper = g.mapper;
    s.prg_16k = 4;
    s.chr_8k = g.chr_8k;
    return kit::build_ines(s, &prg);
}

TEST(MulticartLatchStates, GameInItsSecondBankStaysThereAfterALoad) {
    for (const bank_switch_game& g : kBankSwitchGames) {
        SCOPED_TRACE(g.label);
        const kit::bytes image = bank_switch_image(g);
        kit::temp_dir dir;
        const std::string path = dir.file("state.ss0");
        {
            kit::machine_rig saving(image);
            saving.nes().emulate_frame(0);
            ASSERT_EQ(saving.prg(), "P4 P5 P6 P7");
            ASSERT_LT(saving.nes().ram[0x10], 3);  // still waiting
            ASSERT_EQ(state_save_file(path.c_str(), &saving.nes()), 1);
            for (int f = 0; f < 4; ++f) saving.nes().emulate_frame(0);
            ASSERT_EQ(saving.nes().ram[0x11], 0xB1);  // the game as it runs on
        }
        kit::machine_rig loading(image);
        ASSERT_EQ(state_load_file(path.c_str(), &loading.nes()), 1);
        for (int f = 0; f < 4; ++f) loading.nes().emulate_frame(0);
        EXPECT_EQ(loading.nes().ram[0x11], 0xB1);
        EXPECT_EQ(loading.prg(), "P4 P5 P6 P7");
    }
}

}  // namespace
