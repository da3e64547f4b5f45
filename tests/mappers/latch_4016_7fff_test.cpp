// The latch boards below $8000: (image, writes) -> PRG, CHR and name-table mapping, with
// every window at its edges; the $4016 latch next to the pads; work-RAM writes that are
// also registers; 243's registers through a state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/controller.h"
#include "core/nes.h"
#include "support/board_kit.h"
#include "support/board_table.h"

namespace {

using kit::cat;
using kit::kHorz;
using kit::kRamPages;
using kit::kVert;
using kit::R;

// Rows: label, mapper, 16 KB PRG units, 8 KB CHR units (0 for CHR RAM), writes, then the expected
// PRG pages, CHR pages and name tables. Mapper 34 traces: 2 at $7FFD maps 32 KB bank 2 as pages
// 8-11; 3 at $7FFE puts 4 KB bank 3, pages 12-15, low. With 48 KB PRG, bank 1 would need pages 4-7
// of 6, so the write is refused and the reset layout stays.
std::vector<kit::board_case> cases() {
    // Bit traces: on 79 and 181, 0x0D sets bit 3 for PRG bank 1 (pages 4-7) and low bits 5 for CHR
    // page 40; on 86, 0x43 adds bit 6 as 4 to low bits 3 for CHR 7, page 56, and bits 4-5 of 0x31
    // give PRG 3; on 113, 0x4C gives PRG 1 from bits 3-5 and CHR 4 + 8 = 12, page 96, but with 128
    // KB PRG or 64 KB CHR bit 6 no longer adds 8; on 240, 0x2A gives PRG 2 and CHR 10, page 80.
    return {
        // ---- 34 (n = 16, c = 64): $7FFD-$7FFF exactly, and $8000-$FFFF
        {"m34_reset", 34, 8, 8, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"m34_7ffd", 34, 8, 8, {{0x7FFD, 2}}, "P8 P9 P10 P11", R(0), kHorz},
        {"m34_8000", 34, 8, 8, {{0x8000, 2}}, "P8 P9 P10 P11", R(0), kHorz},
        {"m34_ffff", 34, 8, 8, {{0xFFFF, 3}}, "P12 P13 P14 P15", R(0), kHorz},
        {"m34_7ffe_low_4k", 34, 8, 8, {{0x7FFE, 3}}, "P0 P1 P14 P15", cat(R(12, 4), R(4, 4)), kHorz},
        {"m34_7fff_high_4k", 34, 8, 8, {{0x7FFF, 5}}, "P0 P1 P14 P15", cat(R(0, 4), R(20, 4)), kHorz},
        {"m34_other_6000_7fff", 34, 8, 8, {{0x7FFC, 2}, {0x6000, 2}, {0x5FFF, 2}, {0x6FFD, 2}},
         "P0 P1 P14 P15", R(0), kHorz},
        {"m34_48k_group_refused", 34, 3, 8, {{0x8000, 1}}, "P0 P1 P4 P5", R(0), kHorz},
        {"m34_chr_ram", 34, 8, 0, {{0x7FFE, 1}, {0x7FFF, 1}}, "P0 P1 P14 P15", kRamPages, kHorz},
        // ---- 79 (n = 8, c = 64): $4018-$5FFF with address bit 8 set
        {"m79_reset", 79, 4, 8, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m79_4100", 79, 4, 8, {{0x4100, 0x0D}}, "P4 P5 P6 P7", R(40), kHorz},
        {"m79_41ff", 79, 4, 8, {{0x41FF, 0x0A}}, "P4 P5 P6 P7", R(16), kHorz},
        {"m79_5fff", 79, 4, 8, {{0x5FFF, 0x03}}, "P0 P1 P2 P3", R(24), kHorz},
        {"m79_bit8_clear", 79, 4, 8, {{0x4018, 0x0D}, {0x40FF, 0x0D}, {0x4200, 0x0D}, {0x5EFF, 0x0D}, {0x6100, 0x0D}},
         "P0 P1 P2 P3", R(0), kHorz},
        {"m79_chr_ram", 79, 4, 0, {{0x4100, 0x0D}}, "P4 P5 P6 P7", kRamPages, kHorz},
        // ---- 86 (n = 16, c = 64): $6000 exactly; V bit 6 is CHR bit 2
        {"m86_reset", 86, 8, 8, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m86_v43", 86, 8, 8, {{0x6000, 0x43}}, "P0 P1 P2 P3", R(56), kHorz},
        {"m86_prg3", 86, 8, 8, {{0x6000, 0x31}}, "P12 P13 P14 P15", R(8), kHorz},
        {"m86_not_6000", 86, 8, 8, {{0x6001, 0x31}, {0x7FFF, 0x31}, {0x5FFF, 0x31}, {0x8000, 0x31}}, "P0 P1 P2 P3",
         R(0), kHorz},
        // ---- 87 (c = 16): CHR at $6000 exactly
        {"m87_reset", 87, 2, 2, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m87_6000", 87, 2, 2, {{0x6000, 0x02}}, "P0 P1 P2 P3", R(8), kHorz},
        {"m87_bit1_only", 87, 2, 2, {{0x6000, 0x02}, {0x6000, 0xFD}}, "P0 P1 P2 P3", R(0), kHorz},
        {"m87_not_6000", 87, 2, 2, {{0x6001, 0x02}, {0x5FFF, 0x02}, {0x8000, 0x02}}, "P0 P1 P2 P3", R(0), kHorz},
        // ---- 93 (n = 16): 16 KB at $8000 from $6000 exactly
        {"m93_reset", 93, 8, 1, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"m93_6000", 93, 8, 1, {{0x6000, 5}}, "P10 P11 P14 P15", R(0), kHorz},
        {"m93_not_6000", 93, 8, 1, {{0x6001, 5}, {0x7FFF, 5}, {0x8000, 5}}, "P0 P1 P14 P15", R(0), kHorz},
        {"m93_chr_ram", 93, 8, 0, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        // ---- 99 (c = 16): CHR bank from bit 2 of the $4016 write
        {"m99_reset_16k", 99, 1, 2, {}, "P0 P1 P0 P1", R(0), kHorz},
        {"m99_reset_32k", 99, 2, 2, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m99_bit2", 99, 1, 2, {{0x4016, 0x04}}, "P0 P1 P0 P1", R(8), kHorz},
        {"m99_back", 99, 1, 2, {{0x4016, 0x05}, {0x4016, 0x01}}, "P0 P1 P0 P1", R(0), kHorz},
        {"m99_other_ports", 99, 1, 2, {{0x4015, 4}, {0x4017, 4}, {0x4018, 4}, {0x6000, 4}, {0x8000, 4}},
         "P0 P1 P0 P1", R(0), kHorz},
        {"m99_8k_chr_refused", 99, 1, 1, {{0x4016, 0x04}}, "P0 P1 P0 P1", R(0), kHorz},
        // ---- 113 (n = 8, c = 128: V bit 6 is CHR bit 3): six exact addresses
        {"m113_reset", 113, 4, 16, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m113_4100_v47", 113, 4, 16, {{0x4100, 0x47}}, "P0 P1 P2 P3", R(120), kHorz},
        {"m113_4111", 113, 4, 16, {{0x4111, 0x0A}}, "P4 P5 P6 P7", R(16), kHorz},
        {"m113_4120", 113, 4, 16, {{0x4120, 0x0B}}, "P4 P5 P6 P7", R(24), kHorz},
        {"m113_4900", 113, 4, 16, {{0x4900, 0x4C}}, "P4 P5 P6 P7", R(96), kHorz},
        {"m113_8008", 113, 4, 16, {{0x8008, 0x0D}}, "P4 P5 P6 P7", R(40), kHorz},
        {"m113_8009", 113, 4, 16, {{0x8009, 0x06}}, "P0 P1 P2 P3", R(48), kHorz},
        {"m113_near_misses", 113, 4, 16,
         {{0x4101, 0x0A}, {0x40FF, 0x0A}, {0x4110, 0x0A}, {0x4112, 0x0A}, {0x411F, 0x0A}, {0x4121, 0x0A},
          {0x48FF, 0x0A}, {0x4901, 0x0A}, {0x6100, 0x0A}, {0x8007, 0x0A}, {0x800A, 0x0A}, {0xC008, 0x0A}},
         "P0 P1 P2 P3", R(0), kHorz},
        {"m113_128k_prg_no_bit6", 113, 8, 16, {{0x4100, 0x4F}}, "P4 P5 P6 P7", R(56), kHorz},
        {"m113_64k_chr_no_bit6", 113, 4, 8, {{0x4100, 0x47}}, "P0 P1 P2 P3", R(56), kHorz},
        // ---- 122 and 184 (c = 16): two 4 KB banks from $6000-$7FFF; no CHR at reset
        {"m122_reset", 122, 2, 2, {}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"m122_v21", 122, 2, 2, {{0x6000, 0x21}}, "P0 P1 P2 P3", R(4, 8), kHorz},
        {"m122_7fff", 122, 2, 2, {{0x7FFF, 0x30}}, "P0 P1 P2 P3", cat(R(0, 4), R(12, 4)), kHorz},
        {"m122_banks_wrap", 122, 2, 2, {{0x6000, 0x77}}, "P0 P1 P2 P3", cat(R(12, 4), R(12, 4)), kHorz},
        {"m122_outside", 122, 2, 2, {{0x5FFF, 0x21}, {0x8000, 0x21}}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"m184_reset", 184, 2, 2, {}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"m184_v21", 184, 2, 2, {{0x6000, 0x21}}, "P0 P1 P2 P3", R(4, 8), kHorz},
        // ---- 181 (n = 8, c = 64): $4120 exactly
        {"m181_reset", 181, 4, 8, {}, "P0 P1 P2 P3", R(0), kHorz},
        {"m181_4120", 181, 4, 8, {{0x4120, 0x0D}}, "P4 P5 P6 P7", R(40), kHorz},
        {"m181_near_misses", 181, 4, 8,
         {{0x411F, 0x0D}, {0x4121, 0x0D}, {0x4100, 0x0D}, {0x5120, 0x0D}, {0x6120, 0x0D}},
         "P0 P1 P2 P3", R(0), kHorz},
        // ---- 240 (n = 16, c = 128): $4100-$4FFF
        {"m240_reset", 240, 8, 16, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"m240_4100", 240, 8, 16, {{0x4100, 0x2A}}, "P8 P9 P10 P11", R(80), kHorz},
        {"m240_4fff", 240, 8, 16, {{0x4FFF, 0x1F}}, "P4 P5 P6 P7", R(120), kHorz},
        {"m240_outside", 240, 8, 16, {{0x40FF, 0x2A}, {0x5000, 0x2A}, {0x6100, 0x2A}, {0x8000, 0x2A}},
         "P0 P1 P14 P15", R(0), kHorz},
        {"m240_chr_ram", 240, 8, 0, {{0x4100, 0x2A}}, "P8 P9 P10 P11", kRamPages, kHorz},
        // ---- 243 (n = 8, c = 64): index at (A & $4101) = $4100, data at $4101
        {"m243_reset", 243, 4, 8, {}, "P0 P1 P2 P3", R(24), kHorz},
        {"m243_prg", 243, 4, 8, {{0x4100, 5}, {0x4101, 1}}, "P4 P5 P6 P7", R(24), kHorz},
        {"m243_chr_high_bits", 243, 4, 8, {{0x4100, 6}, {0x4101, 3}}, "P0 P1 P2 P3", R(56), kHorz},
        {"m243_chr_low_bit", 243, 4, 8, {{0x4100, 4}, {0x4101, 0}}, "P0 P1 P2 P3", R(16), kHorz},
        {"m243_vertical", 243, 4, 8, {{0x4100, 7}, {0x4101, 1}}, "P0 P1 P2 P3", R(24), kVert},
        {"m243_index0_restores", 243, 4, 8,
         {{0x4100, 5}, {0x4101, 1}, {0x4100, 6}, {0x4101, 0}, {0x4100, 7}, {0x4101, 1}, {0x4100, 0}, {0x4101, 0xFF}},
         "P0 P1 P2 P3", R(24), kVert},
        {"m243_index_low_3_bits", 243, 4, 8, {{0x4100, 0x0D}, {0x4101, 1}}, "P4 P5 P6 P7", R(24), kHorz},
        {"m243_6100_6101", 243, 4, 8, {{0x6100, 5}, {0x6101, 1}}, "P4 P5 P6 P7", R(24), kHorz},
        {"m243_4102_is_index", 243, 4, 8, {{0x4102, 5}, {0x4101, 1}}, "P4 P5 P6 P7", R(24), kHorz},
        {"m243_window_ends", 243, 4, 8, {{0x7FFE, 5}, {0x7FFF, 1}}, "P4 P5 P6 P7", R(24), kHorz},
        {"m243_undecoded", 243, 4, 8,
         {{0x4100, 5}, {0x4018, 1}, {0x4019, 1}, {0x5E01, 1}, {0x7001, 1}, {0x8101, 1}, {0xC101, 1}}, "P0 P1 P2 P3",
         R(24), kHorz},
        {"m243_32k_chr_reset", 243, 4, 4, {}, "P0 P1 P2 P3", kRamPages, kHorz},
        {"m243_32k_chr_data_write", 243, 4, 4, {{0x4100, 2}, {0x4101, 0xFF}}, "P0 P1 P2 P3", R(24), kHorz},
        // ---- 246 (n = 16, c = 64): $6000-$6007 exactly; no CHR at reset
        {"m246_reset", 246, 8, 8, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"m246_prg", 246, 8, 8, {{0x6000, 3}, {0x6001, 4}, {0x6002, 5}, {0x6003, 6}}, "P3 P4 P5 P6", kRamPages,
         kHorz},
        {"m246_chr", 246, 8, 8, {{0x6004, 1}, {0x6005, 5}, {0x6006, 2}, {0x6007, 31}}, "P0 P1 P14 P15",
         "R2 R3 R10 R11 R4 R5 R62 R63", kHorz},
        {"m246_6005", 246, 8, 8, {{0x6005, 5}}, "P0 P1 P14 P15", "V0 V1 R10 R11 V4 V5 V6 V7", kHorz},
        {"m246_outside", 246, 8, 8, {{0x6008, 1}, {0x7FFF, 1}, {0x5FFF, 1}, {0x8000, 1}}, "P0 P1 P14 P15", kRamPages,
         kHorz},
    };
}

// More traces: on 122, 0x21 puts 4 KB bank 1 low and bank 2 high, pages 4-11, and 0x77 wraps 7 to
// bank 3 of four; on 243, index 6 with 3 sets the CHR bits above the low bit, so reset CHR 3
// becomes 7, page 56, while index 0 restores PRG and CHR but leaves vertical; A AND $4101 makes
// $4102 and $7FFE the index, $7FFF data; on 246, $6004-$6007 pick 2 KB banks, so 31 is pages
// 62-63.
KIT_BOARD_TABLE(LatchBelow8000Board, cases());

// A fresh machine that loads a state decodes its next data write with the saved index
// and registers: 243 saved with index 6 pending, PRG bank 1, CHR bank 2 and vertical.
std::vector<kit::state_case> state_cases() {
    // After the load, 3 at $4101 lands on the pending index 6: the CHR bits above the saved low
    // bit 0 become 3, bank 6, page 48.
    return {
        {{{0x4100, 7}, {0x4101, 1}, {0x4100, 5}, {0x4101, 1}, {0x4100, 4}, {0x4101, 0}, {0x4100, 6}},
         {"m243_index_and_registers", 243, 4, 8, {{0x4101, 3}}, "P4 P5 P6 P7", R(48), kVert}},
    };
}

KIT_STATE_TABLE(LatchBelow8000State, state_cases());

// The $4016 latch comes after the machine's strobe: the pads still latch and shift.
TEST(LatchBelow8000Machine, Mapper99SwitchesChrAndThePadsStillRead) {
    kit::machine_rig rig(kit::board_image(99, 1, 2));
    pad p1;
    // Read i of $4016 becomes bit i below, so getting this mask back shows each button reported in
    // its own bit's place.
    p1.buttons = NES_A | NES_START;
    rig.nes().set_controller1(&p1);
    rig.write(0x4016, 0x05);  // strobe on, CHR bank 1
    rig.write(0x4016, 0x04);  // latch, CHR bank 1 again
    // Bank 1 of two: pattern pages 8-15.
    EXPECT_EQ(rig.chr(), R(8));
    uint8_t bits = 0;
    // Bit 0 of each read is the next button.
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint8_t>((rig.nes().read_memory(0x4016) & 1) << i);
    EXPECT_EQ(bits, NES_A | NES_START);
    p1.buttons = NES_B;
    // Strobe with bit 2 clear: CHR goes back to bank 0, and the pads latch B alone.
    rig.write(0x4016, 0x01);
    rig.write(0x4016, 0x00);
    EXPECT_EQ(rig.chr(), R(0));
    // A comes first and is now released; B comes second.
    EXPECT_EQ(rig.nes().read_memory(0x4016) & 1, 0);
    EXPECT_EQ(rig.nes().read_memory(0x4016) & 1, 1);
}

// Registers in $6000-$7FFF are also work RAM; a write there that no register decodes
// only lands in the RAM.
TEST(LatchBelow8000Machine, WorkRamRegistersAlsoStoreTheByte) {
    // 34's $7FFD is a register and $7FFC is not, 122's $6ABC sits inside its $6000-$7FFF
    // registers, 243's $6101 is the data port, 246's $6007 a CHR register; each must also keep the
    // byte.
    const struct {
        int mapper;
        uint16_t address;
    } rows[] = {{34, 0x7FFD}, {34, 0x7FFC}, {86, 0x6000}, {122, 0x6ABC}, {243, 0x6101}, {246, 0x6007}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mapper);
        // Each row builds its own machine, so one board's RAM write cannot show in another's.
        kit::machine_rig rig(kit::board_image(r.mapper, 4, 8));
        rig.write(r.address, 0x5A);
        // sram starts at $6000, so the byte's index is the address less $6000.
        EXPECT_EQ(rig.nes().sram[r.address - 0x6000], 0x5A);
        // Reading back through the bus shows the RAM is what the CPU sees there.
        EXPECT_EQ(rig.nes().read_memory(r.address), 0x5A);
    }
}

// No board here overrides the reads of $4018-$5FFF: the high byte of the address.
TEST(LatchBelow8000Machine, ExpansionReadsKeepTheOpenBus) {
    for (int mapper : {79, 113, 181, 240, 243}) {
        kit::machine_rig rig(kit::board_image(mapper, 4, 8));
        // A write first, so a board that decodes it has changed state before the reads.
        rig.write(0x4100, 0x0D);
        // $41FF reads 0x41 and $5000 reads 0x50: each read gives the high byte of its own address.
        EXPECT_EQ(rig.nes().read_memory(0x41FF), 0x41) << mapper;
        EXPECT_EQ(rig.nes().read_memory(0x5000), 0x50) << mapper;
    }
}

}  // namespace
