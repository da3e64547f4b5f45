// Mapper 83: the outer block register and its 16 KB pair, the 8 KB PRG registers, CHR
// registers in 2 KB or 1 KB units with their copied high bits, the scratch byte and its
// mirrors, and the 16-bit counter stepped by 114 per line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cart_mapper.h"
#include "core/nes_ppu.h"
#include "mappers/mapper_083.h"
#include "support/board_kit.h"
#include "support/board_table.h"

namespace {

using kit::kHorz;
using kit::kOne0;
using kit::kOne1;
using kit::kRamPages;
using kit::kVert;
using kit::R;

// 128 KB PRG (n = 16) and 256 KB CHR (c = 256) unless the row says otherwise. A $8100
// write also sets the layout (V AND 3 = 0 is vertical).
std::vector<kit::board_case> bank_cases() {
    const std::string kReset = "P0 P1 P14 P15";
    return {
        {"reset", 83, 8, 32, {}, kReset, R(0), kHorz},
        {"reset_chr_ram", 83, 8, 0, {}, kReset, kRamPages, kHorz},
        {"reset_256k", 83, 16, 32, {}, "P0 P1 P30 P31", R(0), kHorz},
        {"reset_512k", 83, 32, 32, {}, "P0 P1 P30 P31", R(0), kHorz},
        // PRG sizes that are not powers of two: 48 KB (n = 6, mask 7) and 384 KB (n = 48, mask 63).
        {"reset_48k", 83, 3, 32, {}, "P0 P1 P4 P5", R(0), kHorz},
        {"reset_384k", 83, 24, 32, {}, "P0 P1 P30 P31", R(0), kHorz},
        // ---- outer bank: 16 KB pair at $8000, the end of its 256 KB block at $C000
        {"outer_512k", 83, 32, 32, {{0x8000, 0x12}}, "P36 P37 P62 P63", R(0), kHorz},
        {"outer_512k_8318", 83, 32, 32, {{0x8000, 0x12}, {0x8318, 3}}, "P38 P39 P62 P63", R(0), kHorz},
        {"outer_b000", 83, 32, 32, {{0xB000, 0x21}}, "P2 P3 P30 P31", R(0), kHorz},
        {"outer_b0ff", 83, 32, 32, {{0xB0FF, 0x05}}, "P10 P11 P30 P31", R(0), kHorz},
        {"outer_b1ff", 83, 32, 32, {{0xB1FF, 0x31}}, "P34 P35 P62 P63", R(0), kHorz},
        {"outer_128k_wraps", 83, 8, 32, {{0x8000, 0x13}}, "P6 P7 P14 P15", R(0), kHorz},
        {"outer_384k_block_end_past_the_rom", 83, 24, 32, {{0x8000, 0x12}}, "P36 P37 P30 P31", R(0), kHorz},
        {"outer_384k_block_wraps", 83, 24, 32, {{0x8000, 0x25}}, "P10 P11 P30 P31", R(0), kHorz},
        {"outer_48k_past_the_rom", 83, 3, 32, {{0x8000, 0x03}}, "P0 P1 P4 P5", R(0), kHorz},
        {"outer_48k", 83, 3, 32, {{0x8000, 0x02}}, "P4 P5 P4 P5", R(0), kHorz},
        // ---- 8 KB registers
        {"prg_8k", 83, 8, 32, {{0x8300, 3}, {0x8301, 4}, {0x8302, 5}}, "P3 P4 P5 P15", R(0), kHorz},
        {"prg_8k_48k_skips_alone", 83, 3, 32, {{0x8300, 5}, {0x8301, 6}, {0x8302, 0x0B}}, "P5 P1 P3 P5", R(0), kHorz},
        // ---- layouts
        {"layout_vertical", 83, 8, 32, {{0x8100, 0}}, kReset, R(0), kVert, 0x01},
        {"layout_horizontal", 83, 8, 32, {{0x8100, 1}}, kReset, R(0), kHorz, 0x01},
        {"layout_one_screen_0", 83, 8, 32, {{0x8100, 2}}, kReset, R(0), kOne0},
        {"layout_one_screen_1", 83, 8, 32, {{0x8100, 0xFF}}, kReset, R(0), kOne1},
        // ---- CHR: w = V OR (V AND $30) << 4
        {"chr_mode_0_maps_nothing", 83, 8, 32, {{0x8310, 5}, {0x8317, 5}}, kReset, R(0), kHorz},
        {"chr_1k", 83, 8, 32, {{0x8100, 0x30}, {0x8310, 0x40}, {0x8312, 0x35}, {0x8317, 0x0F}}, kReset,
         R({0x40, 1, 0x35, 3, 4, 5, 6, 0x0F}), kVert},
        {"chr_2k_low", 83, 8, 32, {{0x8100, 0x20}, {0x8310, 3}, {0x8311, 4}, {0x8312, 5}, {0x8313, 6}}, kReset,
         R(6), kVert},
        {"chr_2k_high_pairs", 83, 8, 32, {{0x8100, 0x10}, {0x8316, 0x07}, {0x8315, 0x08}}, kReset,
         R({0, 1, 2, 3, 14, 15, 16, 17}), kVert},
        {"chr_2k_last_write_wins", 83, 8, 32, {{0x8100, 0x10}, {0x8314, 0x07}, {0x8316, 0x02}}, kReset, R(0), kVert},
        // Above 256 KB of CHR, $8100 leaves the mode alone (0: no CHR switching).
        {"chr_512k_keeps_mode", 83, 8, 64, {{0x8100, 0x31}, {0x8312, 5}}, kReset, R(0), kHorz},
        // A large PRG starts in 1 KB mode: the 512 KB CHR registers reach past 256 KB.
        {"chr_512k_1k_from_reset", 83, 32, 64, {{0x8312, 0x35}}, "P0 P1 P30 P31", R({0, 1, 0x135, 3, 4, 5, 6, 7}),
         kHorz},
        {"chr_256k_1k_mask", 83, 32, 32, {{0x8312, 0x35}}, "P0 P1 P30 P31", R({0, 1, 0x35, 3, 4, 5, 6, 7}), kHorz},
        // ---- outside the registers
        {"not_decoded", 83, 8, 32,
         {{0x8001, 5}, {0x8101, 3}, {0x8202, 5}, {0x8303, 5}, {0x8319, 5}, {0x830F, 5}, {0xB001, 5}, {0xB100, 5},
          {0xB2FF, 5}, {0xC000, 5}, {0xFFFF, 5}},
         kReset, R(0), kHorz},
    };
}
KIT_BOARD_TABLE(Mapper83Banks, bank_cases());

// The counter steps by 114 on every line call, shown or not.
std::vector<kit::irq_case> irq_cases() {
    const kit::write_list k256 = {{0x8200, 0x00}, {0x8201, 0x01}};
    return {
        {"k256", 83, 8, 32, k256, 2, {{0, 2}}, 1},
        {"k256_not_shown", 83, 8, 32, k256, 2, {{0, 2}}, 1, 0x00},
        // 342 = 3 x 114: the count reaches 114 on the third call, which fires; 343 needs a fourth.
        {"k342", 83, 8, 32, {{0x8200, 0x56}, {0x8201, 0x01}}, 1, {{0, 2}}, 1},
        {"k343", 83, 8, 32, {{0x8200, 0x57}, {0x8201, 0x01}}, 1, {{0, 3}}, 1},
        // $80FF = 33,023: 289 steps, into the next frame.
        {"enable_is_the_high_byte", 83, 8, 32, {{0x8200, 0xFF}, {0x8201, 0x80}}, 2, {{1, 27}}, 1},
        {"low_byte_after_enable", 83, 8, 32, {{0x8201, 0x01}, {0x8200, 0x72}}, 1, {{0, 3}}, 1},
        {"8201_zero_disables", 83, 8, 32, kit::join({k256, {{0x8201, 0}}}), 1, {}, 0},
    };
}
KIT_IRQ_TABLE(Mapper83Counter, irq_cases());

TEST(Mapper83Counter, StopsWithWhatIsLeft) {
    kit::board_rig rig(kit::board_image(83, 8, 32));
    auto& b = kit::board_as<cart_mapper_083>(rig);
    kit::apply(rig, {{0x8200, 0x00}, {0x8201, 0x01}});
    EXPECT_EQ(b.irq_counter, 256u);
    EXPECT_TRUE(kit::drive_lines(b, {0}).empty());
    EXPECT_EQ(b.irq_counter, 142u);
    EXPECT_TRUE(kit::drive_lines(b, {1}).empty());
    EXPECT_EQ(b.irq_counter, 28u);
    EXPECT_EQ(kit::drive_lines(b, {2}), (std::vector<kit::irq_event>{{0, 2}}));
    EXPECT_EQ(b.irq_counter, 28u);
    EXPECT_EQ(b.irq_enabled, 0);
    EXPECT_TRUE(kit::drive_frames(b, 2).empty());
    // $8200 changes only the low byte, $8201 only the high byte.
    rig.write(0x8200, 0xAB);
    EXPECT_EQ(b.irq_counter, 0xABu);
    rig.write(0x8201, 0x12);
    EXPECT_EQ(b.irq_counter, 0x12ABu);
    rig.write(0x8200, 0xCD);
    EXPECT_EQ(b.irq_counter, 0x12CDu);
    // The reset stops and clears it.
    rig.reset();
    EXPECT_EQ(b.irq_counter, 0u);
    EXPECT_EQ(b.irq_enabled, 0);
}

TEST(Mapper83Scratch, ReadBackAtItsMirrors) {
    kit::board_rig rig(kit::board_image(83, 8, 32));
    rig.write(0x5101, 0x77);
    for (uint16_t a : {0x5100, 0x5101, 0x51FF, 0x5300, 0x5500, 0x57FF, 0x5900, 0x5B80, 0x5D00, 0x5F00, 0x5FFF})
        EXPECT_EQ(rig.read(a), 0x77) << std::hex << a;
    for (uint16_t a : {0x4100, 0x4F00, 0x5000, 0x50FF, 0x5200, 0x5400, 0x5E00})
        EXPECT_EQ(rig.read(a), a >> 8) << std::hex << a;
    // Only $5101-$5103 store it.
    for (uint16_t a : {0x5100, 0x5104, 0x5301, 0x4101}) rig.write(a, 0x11);
    EXPECT_EQ(rig.read(0x5100), 0x77);
    rig.write(0x5103, 0x22);
    EXPECT_EQ(rig.read(0x5100), 0x22);
    rig.write(0x5102, 0x33);
    EXPECT_EQ(rig.read(0x5100), 0x33);
    rig.reset();
    EXPECT_EQ(rig.read(0x5100), 0x00);
}

// What a reset clears: the outer block, the mode (back to 0x30 on a large PRG), the scratch byte.
TEST(Mapper83Resets, OuterBankAndMode) {
    {
        kit::board_rig rig(kit::board_image(83, 8, 32));
        auto& b = kit::board_as<cart_mapper_083>(rig);
        kit::apply(rig, {{0x8000, 0x33}, {0x8100, 0x30}});
        rig.reset();
        EXPECT_EQ(b.outer_bank, 0);
        EXPECT_EQ(b.mode, 0);
        // With the outer bank cleared, $8318 maps inside block 0.
        rig.write(0x8318, 2);
        EXPECT_EQ(rig.prg(), "P4 P5 P14 P15");
    }
    {
        kit::board_rig rig(kit::board_image(83, 32, 32));
        auto& b = kit::board_as<cart_mapper_083>(rig);
        rig.write(0x8100, 0x10);
        EXPECT_EQ(b.mode, 0x10);
        rig.reset();
        EXPECT_EQ(b.mode, 0x30);
    }
}

}  // namespace
