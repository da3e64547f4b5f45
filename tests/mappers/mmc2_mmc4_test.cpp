// MMC2 and MMC4: (image, writes) -> mapping, the latch flipped by pattern fetches of
// tiles $FD and $FE, a frame of the scanline-exact renderer whose $FD and $FE tiles
// switch the bank for the tiles after them, and states that bring the latches back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/nes.h"
#include "core/nes_ppu.h"
#include "mappers/mmc2_mmc4.h"
#include "support/board_kit.h"
#include "support/board_table.h"

namespace {

using kit::cat;
using kit::kHorz;
using kit::kRamPages;
using kit::kVert;
using kit::R;

// Reset CHR: the low half on 4 KB bank 4 (its FE register), the high half on bank 0.
const std::string kResetChr = cat(R(16, 4), R(0, 4));

std::vector<kit::board_case> cases() {
    return {
        // ---- 9 (n = 16, c = 128)
        {"m9_reset", 9, 8, 16, {}, "P0 P13 P14 P15", kResetChr, kHorz},
        {"m9_prg_a000", 9, 8, 16, {{0xA000, 3}}, "P3 P13 P14 P15", kResetChr, kHorz},
        {"m9_prg_afff_masked", 9, 8, 16, {{0xAFFF, 0x15}}, "P5 P13 P14 P15", kResetChr, kHorz},
        {"m9_fd_registers_wait_for_the_latch", 9, 8, 16, {{0xB000, 7}, {0xD000, 9}}, "P0 P13 P14 P15", kResetChr,
         kHorz},
        {"m9_fe_registers_map_at_once", 9, 8, 16, {{0xC000, 7}, {0xEFFF, 9}}, "P0 P13 P14 P15",
         cat(R(28, 4), R(36, 4)), kHorz},
        {"m9_mirroring", 9, 8, 16, {{0xF000, 1}}, "P0 P13 P14 P15", kResetChr, kHorz, 0x01},
        {"m9_mirroring_vertical", 9, 8, 16, {{0xF000, 1}, {0xFFFF, 0xFE}}, "P0 P13 P14 P15", kResetChr, kVert},
        {"m9_8000_9fff_nothing", 9, 8, 16, {{0x8000, 3}, {0x9FFF, 3}, {0x9000, 0xFF}}, "P0 P13 P14 P15", kResetChr,
         kHorz},
        {"m9_chr_ram_stays", 9, 8, 0, {{0xB000, 1}, {0xC000, 2}, {0xD000, 3}, {0xE000, 4}}, "P0 P13 P14 P15",
         kRamPages, kHorz},
        // 24 CHR pages (mask 31): bank 6 is pages 24-27, all past the end.
        {"m9_bank_past_end_skipped", 9, 8, 3, {{0xC000, 6}, {0xE000, 5}}, "P0 P13 P14 P15",
         cat(R(16, 4), R(20, 4)), kHorz},
        // ---- 10 (n = 16)
        {"m10_reset", 10, 8, 16, {}, "P0 P1 P14 P15", kResetChr, kHorz},
        {"m10_prg_16k", 10, 8, 16, {{0xA000, 3}}, "P6 P7 P14 P15", kResetChr, kHorz},
        {"m10_prg_masked", 10, 8, 16, {{0xA000, 9}}, "P2 P3 P14 P15", kResetChr, kHorz},
        {"m10_chr", 10, 8, 16, {{0xC000, 2}, {0xE000, 3}}, "P0 P1 P14 P15", cat(R(8, 4), R(12, 4)), kHorz},
        {"m10_8000_9fff_nothing", 10, 8, 16, {{0x8000, 3}, {0x9FFF, 3}}, "P0 P1 P14 P15", kResetChr, kHorz},
    };
}

KIT_BOARD_TABLE(Mmc2Mmc4Board, cases());

// ---- The latch: (fetch address) -> what the two halves show, after FD/FE registers
// ---- low 2/3 and high 5/6.
struct fetch_case {
    uint16_t address;
    std::string chr;
};

TEST(Mmc2Mmc4Latch, FetchesPickTheRegisterOfTheirHalf) {
    const std::vector<std::vector<fetch_case>> runs = {
        {{0x0FD8, cat(R(8, 4), R(24, 4))}, {0x0FE0, cat(R(12, 4), R(24, 4))}},
        {{0x1FD0, cat(R(12, 4), R(20, 4))}, {0x1FEF, cat(R(12, 4), R(24, 4))}},
        // Any tile other than $FD selects the FE register.
        {{0x0FD0, cat(R(8, 4), R(24, 4))}, {0x0FC0, cat(R(12, 4), R(24, 4))}},
        {{0x1FD0, cat(R(12, 4), R(20, 4))}, {0x1000, cat(R(12, 4), R(24, 4))}},
        // Bit 12 alone decides the half.
        {{0x1FD0, cat(R(12, 4), R(20, 4))}, {0x0FD0, cat(R(8, 4), R(20, 4))}},
    };
    for (int mapper : {9, 10}) {
        for (const auto& run : runs) {
            kit::board_rig rig(kit::board_image(mapper, 8, 16));
            kit::apply(rig, {{0xB000, 2}, {0xC000, 3}, {0xD000, 5}, {0xE000, 6}});
            ASSERT_EQ(rig.chr(), cat(R(12, 4), R(24, 4)));
            for (const fetch_case& f : run) {
                rig.board().on_pattern_fetch(f.address);
                EXPECT_EQ(rig.chr(), f.chr) << mapper << " fetch " << std::hex << f.address;
            }
        }
    }
}

TEST(Mmc2Mmc4Latch, RegisterWriteFollowsTheLatchedRegister) {
    kit::board_rig rig(kit::board_image(9, 8, 16));
    rig.board().on_pattern_fetch(0x0FD0);
    EXPECT_EQ(rig.chr(), cat(R(0, 4), R(0, 4)));  // $B000 is still 0
    kit::apply(rig, {{0xB000, 5}, {0xC000, 6}});
    EXPECT_EQ(rig.chr(), cat(R(20, 4), R(0, 4)));
}

TEST(Mmc2Mmc4Latch, ChrRamIgnoresFetches) {
    kit::board_rig rig(kit::board_image(10, 8, 0));
    for (uint16_t a : {0x0FD0, 0x0FE0, 0x1FD0, 0x1FE0}) {
        rig.board().on_pattern_fetch(a);
        EXPECT_EQ(rig.chr(), kRamPages);
    }
}

// ---- A frame of the scanline-exact renderer.
// 4 KB bank 2 (the FD register's) draws tile 1 in colour 2, bank 3 (FE) in colour 1;
// tiles $FD and $FE are blank in both. Every row: tile 1, $FD at column 10, tile 1,
// $FE at column 30, tile 1.
kit::bytes latch_chr() {
    kit::bytes chr(16 * 1024, 0);
    for (int r = 0; r < 8; ++r) {
        chr[2 * 4096 + 16 + 8 + r] = 0xFF;  // bank 2, tile 1, high plane
        chr[3 * 4096 + 16 + r] = 0xFF;      // bank 3, tile 1, low plane
    }
    return chr;
}

TEST(Mmc2Mmc4Frame, FdAndFeTilesSwitchTheBankForTheTilesAfterThem) {
    for (int mapper : {9, 10}) {
        SCOPED_TRACE(mapper);
        kit::ines s;
        s.mapper = mapper;
        s.prg_16k = 2;
        s.chr_8k = 2;
        const kit::bytes chr = latch_chr();
        kit::machine_rig rig(kit::build_ines(s, nullptr, &chr));
        NES& nes = rig.nes();
        ASSERT_EQ(nes.exact_render, 1);
        uint8_t* nt = nes.ppu->vram + NES_PPU::kNametableRamOffset;
        for (int i = 0; i < 960; ++i) nt[i] = (i % 32 == 10) ? 0xFD : (i % 32 == 30) ? 0xFE : 1;
        kit::apply(rig, {{0xB000, 2}, {0xC000, 3}, {0x2000, 0x00}, {0x2006, 0x3F}, {0x2006, 0x00},
                         {0x2007, 0x0F}, {0x2007, 0x16}, {0x2007, 0x2A}, {0x2006, 0x00}, {0x2006, 0x00},
                         {0x2001, 0x0A}});
        nes.emulate_frame(1);
        const uint8_t* frame = rig.screen().pixels();
        auto expected = [](int x) -> uint8_t {
            if (x < 80) return 0x16;   // FE bank
            if (x < 88) return 0x0F;   // the $FD tile, fetched before the switch
            if (x < 240) return 0x2A;  // FD bank
            if (x < 248) return 0x0F;  // the $FE tile, from the FD bank
            return 0x16;
        };
        int wrong = 0;
        for (int line = 0; line < 240; ++line)
            for (int x = 0; x < 256; ++x)
                if (frame[line * 272 + 8 + x] != expected(x)) ++wrong;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(frame[100 * 272 + 8 + 50], 0x16);
        EXPECT_EQ(frame[100 * 272 + 8 + 150], 0x2A);
    }
}

// ---- States: the latches and the four CHR registers come back, and so does the
// ---- mapping they select, on both boards.
TEST(Mmc2Mmc4State, LatchesAndRegistersRoundTrip) {
    for (int mapper : {9, 10}) {
        SCOPED_TRACE(mapper);
        kit::machine_rig rig(kit::board_image(mapper, 8, 16));
        kit::apply(rig, {{0xB000, 2}, {0xC000, 3}, {0xD000, 5}, {0xE000, 6}});
        rig.board().on_pattern_fetch(0x0FD0);
        const std::string chr = rig.chr();
        ASSERT_EQ(chr, cat(R(8, 4), R(24, 4)));
        std::string after_reset;
        ASSERT_TRUE(kit::save_reset_load(rig, [&] { after_reset = rig.chr(); }));
        EXPECT_EQ(after_reset, kResetChr);
        EXPECT_EQ(rig.chr(), chr);
        auto& board = kit::board_as<mmc2_latch_board>(rig);
        EXPECT_EQ(board.latch[0], 0xFD);
        EXPECT_EQ(board.latch[1], 0xFE);
        // The registers are back too: flipping the latches reaches them.
        rig.board().on_pattern_fetch(0x0FE0);
        rig.board().on_pattern_fetch(0x1FD0);
        EXPECT_EQ(rig.chr(), cat(R(12, 4), R(20, 4)));
    }
}

TEST(Mmc2Mmc4State, StateBytesAreLatchesThenRegisters) {
    kit::board_rig rig(kit::board_image(9, 8, 16));
    kit::apply(rig, {{0xB000, 2}, {0xC000, 3}, {0xD000, 5}, {0xE000, 6}});
    rig.board().on_pattern_fetch(0x1FD0);
    const auto b = kit::board_bytes(rig.board());
    EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3], b[4], b[5], b[6]}),
              (std::vector<int>{0xFE, 0xFD, 2, 3, 5, 6, 0}));
}

}  // namespace
