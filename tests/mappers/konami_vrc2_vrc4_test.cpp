// Mappers 21, 22, 23 and 25: each wiring's decode with the aliases its mask admits, the
// CHR banks assembled from two nibbles, the PRG modes, the mirroring values and the line
// counter with and without its repeat bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cart_mapper.h"
#include "mappers/konami_vrc2_vrc4.h"
#include "support/board_kit.h"
#include "support/board_table.h"

namespace {

using kit::kHorz;
using kit::kOne0;
using kit::kOne1;
using kit::kRamPages;
using kit::kVert;
using kit::R;

constexpr uint32_t kNarrow23Crc = 0x93794634;
constexpr uint32_t kQuirk25Crcs[] = {0xEA74C587, 0x5F82CB7D, 0xA2E68DA8};

// One CHR register loaded through a low and a high nibble address.
struct chr_port {
    uint16_t lo, hi;
};

// Loads bank 0x10 * (k + 1) + k into register k through the given ports, high nibble
// first on odd registers so that both orders are covered.
kit::write_list load_chr(const std::vector<chr_port>& ports) {
    kit::write_list w;
    for (size_t k = 0; k < ports.size(); ++k) {
        const uint8_t lo = static_cast<uint8_t>(k);
        const uint8_t hi = static_cast<uint8_t>(k + 1);
        if (k & 1)
            w.insert(w.end(), {{ports[k].hi, hi}, {ports[k].lo, lo}});
        else
            w.insert(w.end(), {{ports[k].lo, lo}, {ports[k].hi, hi}});
    }
    return w;
}
const std::string kLoadedChr = R({0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87});

// Ports of mapper 21 (address AND 0xF0CF), one alias per column.
std::vector<chr_port> ports21(int alias) {
    static const uint16_t even_lo[] = {0x000, 0x000, 0x000};
    static const uint16_t even_hi[] = {0x002, 0x040, 0x002};
    static const uint16_t odd_lo[] = {0x001, 0x004, 0x080};
    static const uint16_t odd_hi[] = {0x003, 0x006, 0x0C0};
    std::vector<chr_port> p;
    for (int k = 0; k < 8; ++k) {
        const uint16_t base = static_cast<uint16_t>(0xB000 + 0x1000 * (k / 2));
        p.push_back(k & 1 ? chr_port{uint16_t(base + odd_lo[alias]), uint16_t(base + odd_hi[alias])}
                          : chr_port{uint16_t(base + even_lo[alias]), uint16_t(base + even_hi[alias])});
    }
    return p;
}

// Ports of mapper 23 (exact) or 25 (address AND 0xF00F): lo/hi offsets of even and odd registers.
std::vector<chr_port> ports(uint16_t even_lo, uint16_t even_hi, uint16_t odd_lo, uint16_t odd_hi) {
    std::vector<chr_port> p;
    for (int k = 0; k < 8; ++k) {
        const uint16_t base = static_cast<uint16_t>(0xB000 + 0x1000 * (k / 2));
        p.push_back(k & 1 ? chr_port{uint16_t(base + odd_lo), uint16_t(base + odd_hi)}
                          : chr_port{uint16_t(base + even_lo), uint16_t(base + even_hi)});
    }
    return p;
}

// n = 32 PRG pages, c = 256 CHR pages unless the row says otherwise; the header says
// horizontal unless flags6 says vertical.
std::vector<kit::board_case> cases() {
    const std::string untouched = "P0 P1 P30 P31";
    return {
        // ---- 21: address AND 0xF0CF
        {"m21_reset_maps_no_chr", 21, 16, 32, {}, untouched, kRamPages, kHorz},
        {"m21_prg", 21, 16, 32, {{0x8000, 5}, {0xA000, 6}}, "P5 P6 P30 P31", kRamPages, kHorz},
        {"m21_prg_aliases", 21, 16, 32, {{0x8F30, 5}, {0xAF30, 6}}, "P5 P6 P30 P31", kRamPages, kHorz},
        {"m21_prg_mode_9002", 21, 16, 32, {{0x9002, 2}, {0x8000, 5}}, "P0 P1 P5 P31", kRamPages, kHorz},
        {"m21_prg_mode_9080", 21, 16, 32, {{0x9080, 0xFF}, {0x8000, 5}}, "P0 P1 P5 P31", kRamPages, kHorz},
        {"m21_prg_mode_bit1_clear", 21, 16, 32, {{0x9002, 0xFD}, {0x8000, 5}}, "P5 P1 P30 P31", kRamPages, kHorz},
        {"m21_chr_nibbles", 21, 16, 32, load_chr(ports21(0)), untouched, kLoadedChr, kHorz},
        {"m21_chr_aliases_1", 21, 16, 32, load_chr(ports21(1)), untouched, kLoadedChr, kHorz},
        {"m21_chr_aliases_2", 21, 16, 32, load_chr(ports21(2)), untouched, kLoadedChr, kHorz},
        {"m21_chr_dropped_bits", 21, 16, 32, {{0xBF30, 5}, {0xB732, 1}}, untouched, "R21 V1 V2 V3 V4 V5 V6 V7",
         kHorz},
        {"m21_chr_hi_then_lo", 21, 16, 32, {{0xB002, 1}, {0xB000, 5}}, untouched, "R21 V1 V2 V3 V4 V5 V6 V7",
         kHorz},
        {"m21_one_nibble_keeps_the_other", 21, 16, 32, {{0xB001, 0xF9}}, untouched, "V0 R9 V2 V3 V4 V5 V6 V7",
         kHorz},
        {"m21_chr_wraps", 21, 16, 1, {{0xB000, 0xA}, {0xB002, 0x3}}, untouched, "R2 V1 V2 V3 V4 V5 V6 V7", kHorz},
        {"m21_vertical", 21, 16, 32, {{0x9000, 0}}, untouched, kRamPages, kVert},
        {"m21_horizontal", 21, 16, 32, {{0x9F30, 0xFD}}, untouched, kRamPages, kHorz, 0x01},
        {"m21_one_screen_0", 21, 16, 32, {{0x9000, 2}}, untouched, kRamPages, kOne0},
        {"m21_one_screen_1", 21, 16, 32, {{0x9000, 3}}, untouched, kRamPages, kOne1},
        {"m21_not_decoded", 21, 16, 32,
         {{0x8001, 5}, {0xA002, 5}, {0x9001, 2}, {0x9004, 2}, {0x9008, 2}, {0x8000, 5}, {0xB005, 5}, {0xB008, 5},
          {0xB041, 5}, {0xC0C1, 5}, {0xE007, 5}, {0xF006, 5}, {0xF001, 5}},
         "P5 P1 P30 P31", kRamPages, kHorz},

        // ---- 22: exact addresses, A0 and A1 swapped, CHR register >> 1, the one-screen
        // ---- values exchanged
        {"m22_reset", 22, 16, 32, {}, untouched, R(0), kHorz},
        {"m22_prg", 22, 16, 32, {{0x8000, 5}, {0xA000, 6}}, "P5 P6 P30 P31", R(0), kHorz},
        {"m22_chr_nibbles", 22, 16, 32, load_chr(ports(0x0, 0x2, 0x1, 0x3)), untouched,
         R({0x08, 0x10, 0x19, 0x21, 0x2A, 0x32, 0x3B, 0x43}), kHorz},
        // Registers $24 and $4A: the banks past 8 KB that one nibble could never reach.
        {"m22_chr_high_banks", 22, 16, 32, {{0xB000, 0x4}, {0xB002, 0x2}, {0xB001, 0xA}, {0xB003, 0x4}}, untouched,
         R({18, 37, 2, 3, 4, 5, 6, 7}), kHorz},
        // From reset the registers hold 2 x page, so one nibble keeps the other's bank bits.
        {"m22_one_nibble_keeps_the_other", 22, 16, 32, {{0xB001, 0xF9}, {0xC002, 0x13}}, untouched,
         R({0, 4, 26, 3, 4, 5, 6, 7}), kHorz},
        {"m22_chr_wraps", 22, 16, 2, {{0xB000, 0xA}, {0xB002, 0x3}}, untouched, "R13 R1 R2 R3 R4 R5 R6 R7", kHorz},
        {"m22_vertical", 22, 16, 32, {{0x9000, 0}}, untouched, R(0), kVert},
        {"m22_horizontal", 22, 16, 32, {{0x9000, 1}}, untouched, R(0), kHorz, 0x01},
        {"m22_2_is_one_screen_1", 22, 16, 32, {{0x9000, 2}}, untouched, R(0), kOne1},
        {"m22_3_is_one_screen_0", 22, 16, 32, {{0x9000, 3}}, untouched, R(0), kOne0},
        {"m22_not_decoded", 22, 16, 32,
         {{0x8001, 5}, {0x8004, 5}, {0xA001, 5}, {0x9001, 2}, {0xB004, 8}, {0xB006, 8}, {0xE008, 8}, {0xF000, 8},
          {0x9002, 2}, {0x8000, 5}},
         "P5 P1 P30 P31", R(0), kHorz},

        // ---- 23: exact addresses
        {"m23_reset", 23, 16, 32, {}, untouched, R(0), kHorz},
        {"m23_prg", 23, 16, 32, {{0x8000, 5}, {0xA000, 6}}, "P5 P6 P30 P31", R(0), kHorz},
        {"m23_prg_aliases", 23, 16, 32, {{0x8004, 1}, {0x8008, 2}, {0x800C, 5}, {0xA004, 1}, {0xA008, 2}, {0xA00C, 6}},
         "P5 P6 P30 P31", R(0), kHorz},
        {"m23_prg_mode", 23, 16, 32, {{0x9008, 0xFF}, {0x8000, 5}}, "P0 P1 P5 P31", R(0), kHorz},
        {"m23_prg_mode_is_bit1", 23, 16, 32, {{0x9008, 0xFD}, {0x8000, 5}}, "P5 P1 P30 P31", R(0), kHorz},
        {"m23_chr_nibbles", 23, 16, 32, load_chr(ports(0x0, 0x1, 0x2, 0x3)), untouched, kLoadedChr, kHorz},
        {"m23_chr_aliases", 23, 16, 32, load_chr(ports(0x0, 0x4, 0x8, 0xC)), untouched, kLoadedChr, kHorz},
        {"m23_b001_is_chr0_hi", 23, 16, 32, {{0xB001, 2}}, untouched, R({0x20, 1, 2, 3, 4, 5, 6, 7}), kHorz},
        {"m23_vertical", 23, 16, 32, {{0x9000, 0}}, untouched, R(0), kVert},
        {"m23_horizontal", 23, 16, 32, {{0x9000, 1}}, untouched, R(0), kHorz, 0x01},
        {"m23_one_screen_0", 23, 16, 32, {{0x9000, 2}}, untouched, R(0), kOne0},
        {"m23_one_screen_1", 23, 16, 32, {{0x9000, 3}}, untouched, R(0), kOne1},
        {"m23_ff_keeps_mirroring", 23, 16, 32, {{0x9000, 2}, {0x9000, 0xFF}}, untouched, R(0), kOne0},
        {"m23_not_decoded", 23, 16, 32,
         {{0x8001, 5}, {0x8010, 5}, {0xA002, 5}, {0x9009, 2}, {0x9001, 2}, {0xB005, 5}, {0xB010, 5}, {0xC006, 5},
          {0x8000, 5}},
         "P5 P1 P30 P31", R(0), kHorz},
        // The game with the narrowed mask: bits 4-11 and 0-1 drop out.
        {"m23_narrow_b001_is_chr0_lo", 23, 16, 32, {{0xB001, 9}}, untouched, R({9, 1, 2, 3, 4, 5, 6, 7}), kHorz, 0,
         kNarrow23Crc},
        {"m23_narrow_aliases", 23, 16, 32,
         {{0x8FF3, 5}, {0xAFF2, 6}, {0xB007, 2}, {0xB003, 4}, {0xBFFA, 1}, {0xB00D, 3}, {0x9FF1, 1}},
         "P5 P6 P30 P31", R({0x24, 0x31, 2, 3, 4, 5, 6, 7}), kHorz, 0x01, kNarrow23Crc},
        {"m23_narrow_9009_is_prg_mode", 23, 16, 32, {{0x9009, 2}, {0x8000, 5}}, "P0 P1 P5 P31", R(0), kHorz, 0,
         kNarrow23Crc},

        // ---- 25: $8xxx / $Axxx, then address AND 0xF00F
        {"m25_reset", 25, 16, 32, {}, untouched, R(0), kHorz},
        {"m25_reset_chr_ram", 25, 16, 0, {}, untouched, kRamPages, kHorz},
        {"m25_prg", 25, 16, 32, {{0x8FFF, 5}, {0xA123, 6}}, "P5 P6 P30 P31", R(0), kHorz},
        {"m25_swap_after_reset", 25, 16, 32, {{0x9001, 2}}, "P30 P1 P0 P31", R(0), kHorz},
        {"m25_swapped_8000_loads_c000", 25, 16, 32, {{0x9001, 2}, {0x8000, 5}}, "P30 P1 P5 P31", R(0), kHorz},
        {"m25_unswap_exchanges_back", 25, 16, 32, {{0x9001, 2}, {0x8000, 5}, {0x9004, 0}}, "P5 P1 P30 P31", R(0),
         kHorz},
        {"m25_same_bit_does_not_exchange", 25, 16, 32, {{0x9001, 2}, {0x9FF4, 0xFF}}, "P30 P1 P0 P31", R(0), kHorz},
        {"m25_other_bits_do_not_exchange", 25, 16, 32, {{0x9001, 0xFD}, {0x8000, 5}}, "P5 P1 P30 P31", R(0), kHorz},
        {"m25_chr_nibbles", 25, 16, 32, load_chr(ports(0x0, 0x2, 0x1, 0x3)), untouched, kLoadedChr, kHorz},
        {"m25_chr_aliases", 25, 16, 32, load_chr(ports(0xFF0, 0x8, 0x4, 0xC)), untouched, kLoadedChr, kHorz},
        {"m25_chr_from_zero", 25, 16, 32, {{0xD003, 3}}, untouched, R({0, 1, 2, 3, 4, 0x30, 6, 7}), kHorz},
        {"m25_vertical", 25, 16, 32, {{0x9FF0, 0}}, untouched, R(0), kVert},
        {"m25_one_screen_1", 25, 16, 32, {{0x9000, 3}}, untouched, R(0), kOne1},
        {"m25_not_decoded", 25, 16, 32,
         {{0x9002, 2}, {0x9003, 2}, {0x9008, 2}, {0xB005, 5}, {0xB006, 5}, {0xC00F, 5}, {0xE00A, 5}, {0xF005, 5}},
         untouched, R(0), kHorz},
    };
}
KIT_BOARD_TABLE(KonamiVrc2Vrc4Banks, cases());

// Latch 0xFC, then the control register with or without bit 0 (the repeat bit).
kit::write_list latch_fc_then(uint16_t lo, uint16_t hi, uint16_t control, uint8_t value) {
    return {{lo, 0x0C}, {hi, 0x0F}, {control, value}};
}

std::vector<kit::irq_case> irq_cases() {
    std::vector<kit::irq_case> rows = {
        // ---- 21 and 23: after a firing bit 1 takes bit 0, so control 2 fires once
        {"m21_fc_repeat", 21, 2, 1, latch_fc_then(0xF000, 0xF002, 0xF004, 3), 1, {{0, 3}, {0, 7}, {0, 11}}, 65},
        {"m21_fc_once", 21, 2, 1, latch_fc_then(0xF000, 0xF002, 0xF004, 2), 2, {{0, 3}}, 1},
        {"m21_fc_aliases", 21, 2, 1, latch_fc_then(0xFF30, 0xF040, 0xF080, 3), 1, {{0, 3}, {0, 7}}, 65},
        {"m21_counts_unshown_lines", 21, 2, 1, latch_fc_then(0xF000, 0xF002, 0xF004, 3), 1, {{0, 3}}, 65, 0x00},
        {"m21_bit1_clear_stands_still", 21, 2, 1, latch_fc_then(0xF000, 0xF002, 0xF004, 1), 2, {}, 0},
        // Acknowledge: bit 1 takes bit 0; the counter goes on from 0 without a reload.
        {"m21_ack_starts_counting", 21, 2, 1, kit::join({latch_fc_then(0xF000, 0xF002, 0xF004, 1), {{0xF003, 0}}}),
         1, {{0, 255}, {0, 259}}, 2},
        {"m21_ack_alias", 21, 2, 1, kit::join({latch_fc_then(0xF000, 0xF002, 0xF004, 1), {{0xF0C0, 0}}}), 1,
         {{0, 255}}, 2},
        {"m21_ack_without_bit0_stops", 21, 2, 1, kit::join({latch_fc_then(0xF000, 0xF002, 0xF004, 2), {{0xF003, 0}}}),
         1, {}, 0},
        {"m21_f006_f001_do_nothing", 21, 2, 1,
         kit::join({latch_fc_then(0xF000, 0xF002, 0xF004, 1), {{0xF006, 3}, {0xF001, 3}}}), 1, {}, 0},
        {"m23_fc_repeat", 23, 2, 1, latch_fc_then(0xF000, 0xF004, 0xF008, 3), 1, {{0, 3}, {0, 7}}, 65},
        {"m23_fc_once", 23, 2, 1, latch_fc_then(0xF000, 0xF004, 0xF008, 2), 2, {{0, 3}}, 1},
        {"m23_ack", 23, 2, 1, kit::join({latch_fc_then(0xF000, 0xF004, 0xF008, 1), {{0xF00C, 0}}}), 1, {{0, 255}}, 2},
        {"m23_exact_addresses_only", 23, 2, 1, latch_fc_then(0xF000, 0xF001, 0xF009, 3), 1, {}, 0},
        {"m23_narrow_aliases", 23, 2, 1, latch_fc_then(0xF0F3, 0xF005, 0xF00A, 3), 1, {{0, 3}, {0, 7}}, 65, 0x18,
         0, kNarrow23Crc},
        // ---- 25: the control stays, so control 2 repeats too
        {"m25_fc_repeat", 25, 2, 1, latch_fc_then(0xF000, 0xF002, 0xF001, 3), 1, {{0, 3}, {0, 7}}, 65},
        {"m25_fc_without_bit0_repeats", 25, 2, 1, latch_fc_then(0xF000, 0xF008, 0xF004, 2), 1, {{0, 3}, {0, 7}}, 65},
        {"m25_ack", 25, 2, 1, kit::join({latch_fc_then(0xF000, 0xF002, 0xF001, 1), {{0xF00C, 0}}}), 1,
         {{0, 255}, {0, 259}}, 2},
        {"m25_ack_alias_without_bit0", 25, 2, 1, kit::join({latch_fc_then(0xF000, 0xF002, 0xF001, 2), {{0xF003, 0}}}),
         1, {}, 0},
    };
    // The three games whose counter fires at 0: one line later, 257 - L lines apart.
    for (const uint32_t crc : kQuirk25Crcs) {
        rows.push_back({"", 25, 2, 1, latch_fc_then(0xF000, 0xF002, 0xF001, 2), 1, {{0, 4}, {0, 9}}, 52, 0x18, 0, crc});
        rows.push_back({"", 25, 2, 1, {{0xF000, 0xF}, {0xF002, 0xF}, {0xF001, 2}}, 1, {{0, 1}, {0, 3}}, 131, 0x18, 0,
                        crc});
    }
    static const char* const kQuirkLabels[] = {"m25_quirk_a_fc", "m25_quirk_a_ff_wraps", "m25_quirk_b_fc",
                                               "m25_quirk_b_ff_wraps", "m25_quirk_c_fc", "m25_quirk_c_ff_wraps"};
    for (int i = 0; i < 6; ++i) rows[rows.size() - 6 + i].label = kQuirkLabels[i];
    return rows;
}
KIT_IRQ_TABLE(KonamiVrc2Vrc4Irqs, irq_cases());

// The reset sets every register again, with the CRC-chosen mask and quirk.
TEST(KonamiVrc2Vrc4, ResetClearsTheRegisters) {
    kit::board_rig rig(kit::board_image(25, 16, 32, 0, kQuirk25Crcs[1]));
    kit::apply(rig, {{0x9001, 2}, {0x8000, 5}, {0xB000, 7}, {0xF000, 0xF}, {0xF001, 3}});
    rig.reset();
    const auto& b = kit::board_as<cart_mapper_025>(rig);
    EXPECT_EQ(b.irq_quirk, 1);
    EXPECT_EQ(b.prg_8000, 0);
    EXPECT_EQ(b.prg_c000, 30);
    EXPECT_EQ(b.prg_swap, 0);
    EXPECT_EQ(b.chr_regs[0], 0);
    EXPECT_EQ(b.irq_control | b.irq_counter | b.irq_latch, 0);
    EXPECT_EQ(rig.prg(), "P0 P1 P30 P31");

}

// A state keeps the PRG mode (21, 23) and the swap register with both page numbers (25):
// after a load the next $8000 write still loads the window at $C000, and $8000 stays.
TEST(KonamiVrc2Vrc4State, PrgModeComesBackWithTheState) {
    struct row {
        int mapper;
        kit::write_list before, after;
        const char* saved;
        const char* then;
    };
    const row rows[] = {
        {21, {{0x9002, 2}, {0x8000, 5}}, {{0x8000, 3}}, "P0 P1 P5 P15", "P0 P1 P3 P15"},
        {21, {{0x9080, 2}, {0x8000, 5}}, {{0x8000, 3}, {0xA000, 7}}, "P0 P1 P5 P15", "P0 P7 P3 P15"},
        {23, {{0x9008, 2}, {0x8000, 5}}, {{0x8004, 3}}, "P0 P1 P5 P15", "P0 P1 P3 P15"},
        {25, {{0x9001, 2}, {0x8000, 5}}, {{0x8000, 3}}, "P14 P1 P5 P15", "P14 P1 P3 P15"},
        // Swapping back exchanges the two numbers the state kept.
        {25, {{0x9004, 2}, {0x8000, 5}}, {{0x8000, 3}, {0x9001, 0}}, "P14 P1 P5 P15", "P3 P1 P14 P15"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mapper " << r.mapper << ", then " << r.then);
        kit::machine_rig rig(kit::board_image(r.mapper, 8, 16));
        kit::apply(rig, r.before);
        ASSERT_EQ(rig.prg(), r.saved);
        std::string after_reset;
        ASSERT_TRUE(kit::save_reset_load(rig, [&] { after_reset = rig.prg(); }));
        ASSERT_NE(after_reset, r.saved);  // the reset in between mapped its own pages
        EXPECT_EQ(rig.prg(), r.saved);
        kit::apply(rig, r.after);
        EXPECT_EQ(rig.prg(), r.then);
    }
}

// A CHR register's low nibble written before a save and its high nibble after the load
// make the whole bank, on every wiring (22 maps the register one bit down).
TEST(KonamiVrc2Vrc4State, ChrNibblesComeBackWithTheState) {
    struct row {
        int mapper;
        uint16_t lo, hi;
        int saved_bank, bank;
    };
    for (const row& r : {row{21, 0xB000, 0xB002, 0x06, 0x16}, row{22, 0xB000, 0xB002, 0x03, 0x0B},
                         row{23, 0xB000, 0xB001, 0x06, 0x16}, row{25, 0xB000, 0xB002, 0x06, 0x16}}) {
        SCOPED_TRACE(testing::Message() << "mapper " << r.mapper);
        kit::machine_rig rig(kit::board_image(r.mapper, 8, 16));
        rig.write(r.lo, 0x06);
        ASSERT_EQ(kit::token(rig.chr(), 0), R({r.saved_bank}));
        ASSERT_TRUE(kit::save_reset_load(rig));
        rig.write(r.hi, 0x01);
        EXPECT_EQ(kit::token(rig.chr(), 0), R({r.bank}));
    }
}

TEST(KonamiVrc2Vrc4, Mapper23MaskChosenByCrc) {
    {
        kit::board_rig narrow(kit::board_image(23, 16, 32, 0, kNarrow23Crc));
        EXPECT_EQ(kit::board_as<cart_mapper_023>(narrow).address_mask, 0xF00Cu);
    }
    kit::board_rig usual(kit::board_image(23, 16, 32));
    EXPECT_EQ(kit::board_as<cart_mapper_023>(usual).address_mask, 0xFFFFu);
}

}  // namespace
