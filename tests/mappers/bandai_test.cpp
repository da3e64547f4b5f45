// Mapper 16: both register layouts, the cycle counter, and the serial EEPROM driven
// through register 13 and read back through bit 4 of $6000, with its bytes in the
// battery RAM, over a reset and a ".sav" round trip, untouched by CPU writes of $6000.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/save_state.h"
#include "mappers/bandai.h"
#include "support/board_kit.h"
#include "support/board_table.h"
#include "support/program_folder_scope.h"
#include "support/temp_dir.h"

namespace {

using kit::kHorz;
using kit::kOne0;
using kit::kOne1;
using kit::kRamPages;
using kit::kVert;
using kit::R;

constexpr uint32_t kAltLayoutCrc = 0x3F15D20D;

// n = 16 PRG pages and c = 128 CHR pages; the 512 KB layout has n = 64.
std::vector<kit::board_case> bank_cases() {
    const auto alt = std::optional<uint32_t>(kAltLayoutCrc);
    return {
        {"reset_keeps_pattern_pages", 16, 8, 16, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"reset_chr_ram", 16, 8, 0, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"chr_registers", 16, 8, 16,
         {{0x8000, 9}, {0x8001, 8}, {0x8002, 7}, {0x8003, 6}, {0x8004, 5}, {0x8005, 4}, {0x8006, 3}, {0x8007, 0xFF}},
         "P0 P1 P14 P15", R({9, 8, 7, 6, 5, 4, 3, 0x7F}), kHorz},
        // Every write of $6000-$FFFF reaches register address & 0x0F.
        {"chr_through_6000_and_mirrors", 16, 8, 16, {{0x6000, 11}, {0x7FF1, 12}, {0xFFF7, 13}, {0xA012, 14}},
         "P0 P1 P14 P15", "R11 R12 R14 V3 V4 V5 V6 R13", kHorz},
        {"prg_16k", 16, 8, 16, {{0x8008, 3}}, "P6 P7 P14 P15", kRamPages, kHorz},
        {"prg_16k_through_6008", 16, 8, 16, {{0x6008, 5}}, "P10 P11 P14 P15", kRamPages, kHorz},
        {"prg_16k_masked", 16, 8, 16, {{0xC008, 0x0A}}, "P4 P5 P14 P15", kRamPages, kHorz},
        {"prg_48k_past_end", 16, 3, 1, {{0x8008, 2}, {0x8008, 3}}, "P4 P5 P4 P5", kRamPages, kHorz},
        {"vertical", 16, 8, 16, {{0x8009, 0}}, "P0 P1 P14 P15", kRamPages, kVert},
        {"horizontal", 16, 8, 16, {{0x8009, 1}}, "P0 P1 P14 P15", kRamPages, kHorz, 0x01},
        {"one_screen_0", 16, 8, 16, {{0x8009, 2}}, "P0 P1 P14 P15", kRamPages, kOne0},
        {"one_screen_1", 16, 8, 16, {{0x8009, 0xFF}}, "P0 P1 P14 P15", kRamPages, kOne1},
        {"registers_10_to_15_map_nothing", 16, 8, 16,
         {{0x800A, 3}, {0x800B, 3}, {0x800C, 3}, {0x800D, 3}, {0x800E, 3}, {0x800F, 3}}, "P0 P1 P14 P15", kRamPages,
         kHorz},
        // ---- the 512 KB layout: exact addresses, no CHR registers
        {"alt_reset", 16, 32, 16, {}, "P0 P1 P62 P63", kRamPages, kHorz, 0, alt},
        {"alt_halves_and_bank", 16, 32, 16, {{0x8000, 1}, {0x8004, 1}, {0x8008, 3}}, "P38 P39 P62 P63", kRamPages,
         kHorz, 0, alt},
        {"alt_switch_half_alone", 16, 32, 16, {{0x8003, 0xFF}}, "P32 P33 P62 P63", kRamPages, kHorz, 0, alt},
        {"alt_fixed_half_low", 16, 32, 16, {{0x8007, 0xFE}}, "P0 P1 P30 P31", kRamPages, kHorz, 0, alt},
        {"alt_bank_keeps_halves", 16, 32, 16, {{0x8004, 0}, {0x8008, 5}}, "P10 P11 P30 P31", kRamPages, kHorz, 0,
         alt},
        {"alt_mirroring", 16, 32, 16, {{0x8009, 0}}, "P0 P1 P62 P63", kRamPages, kVert, 0, alt},
        {"alt_nothing_else_decoded", 16, 32, 16,
         {{0x6008, 3}, {0x6000, 1}, {0x8018, 3}, {0xC008, 3}, {0x800D, 3}, {0x8010, 1}, {0x6009, 0}},
         "P0 P1 P62 P63", kRamPages, kHorz, 0, alt},
    };
}
KIT_BOARD_TABLE(BandaiBanks, bank_cases());

std::vector<kit::irq_case> irq_cases() {
    const auto alt = std::optional<uint32_t>(kAltLayoutCrc);
    return {
        // Latch 228: 228, then 114 fires on the second line, and the counter stops.
        {"latch_228", 16, 2, 1, {{0x800B, 0xE4}, {0x800C, 0x00}, {0x800A, 1}}, 2, {{0, 1}}, 1},
        {"latch_228_not_shown", 16, 2, 1, {{0x800B, 0xE4}, {0x800C, 0x00}, {0x800A, 1}}, 2, {{0, 1}}, 1, 0x00},
        {"through_600x", 16, 2, 1, {{0x600B, 0xE4}, {0x700C, 0x00}, {0x7FFA, 1}}, 2, {{0, 1}}, 1},
        {"latch_0_first_line", 16, 2, 1, {{0x800A, 1}}, 1, {{0, 0}}, 1},
        // 65,535 - 574 x 114 = 99: call 574 (frame 2, line 50).
        {"latch_ffff", 16, 2, 1, {{0x800B, 0xFF}, {0x800C, 0xFF}, {0x800A, 1}}, 3, {{2, 50}}, 1},
        {"enable_is_bit0", 16, 2, 1, {{0x800A, 0xFE}}, 2, {}, 0},
        {"latch_needs_register_10", 16, 2, 1, {{0x800A, 1}, {0x800B, 0xE4}, {0x800C, 0x01}}, 1, {{0, 0}}, 1},
        {"alt_latch_228", 16, 32, 1, {{0x800B, 0xE4}, {0x800C, 0x00}, {0x800A, 1}}, 2, {{0, 1}}, 1, 0x18, 0, alt},
        {"alt_not_through_6000", 16, 32, 1, {{0x600A, 1}, {0x801A, 1}}, 2, {}, 0, 0x18, 0, alt},
    };
}
KIT_IRQ_TABLE(BandaiCounter, irq_cases());

// ---- the EEPROM's bit protocol on register 13

using writes = std::vector<uint8_t>;
writes operator+(writes a, const writes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const writes kStart = {0x00, 0x40, 0x60, 0x20, 0x00};
const writes kBit0 = {0x00, 0x20, 0x00};
const writes kBit1 = {0x00, 0x40, 0x60, 0x40, 0x00};
const writes kReadEnable = {0x60, 0xE0};

// Eight pulses, least significant bit first.
writes byte_pulses(uint8_t v) {
    writes out;
    for (int i = 0; i < 8; ++i) out = out + ((v >> i) & 1 ? kBit1 : kBit0);
    return out;
}

class BandaiEeprom : public ::testing::Test {
protected:
    kit::program_folder_scope folder;
    std::unique_ptr<kit::machine_rig> rig;

    void open() { rig = std::make_unique<kit::machine_rig>(kit::board_image(16, 8, 16, 0x02)); }
    void SetUp() override { open(); }
    NES& nes() { return rig->nes(); }

    // Register 13 through its mirrors in turn: $800D, $600D, $FFFD, $7FED.
    void control(const writes& values) {
        static const uint16_t mirrors[] = {0x800D, 0x600D, 0xFFFD, 0x7FED};
        for (uint8_t v : values) rig->write(mirrors[turn_++ % 4], v);
    }
    void store(uint8_t address, uint8_t value) {
        control(kStart + byte_pulses(address) + kReadEnable + byte_pulses(value));
    }
    // The byte read back a bit at a time from bit 4 of $6000.
    uint8_t load(uint8_t address) {
        control(kStart + byte_pulses(address) + kReadEnable);
        return read_bits(8);
    }
    uint8_t read_bits(int n) {
        uint8_t v = 0;
        for (int i = 0; i < n; ++i) {
            control(kReadEnable);
            const uint8_t port = nes().read_memory(0x6000);
            EXPECT_EQ(port & ~0x10, 0) << "bit " << i;
            v = static_cast<uint8_t>(v | ((port >> 4) & 1) << i);
        }
        return v;
    }

private:
    unsigned turn_ = 0;
};

TEST_F(BandaiEeprom, WriteAnAddressAndAByteThenReadTheBitsBack) {
    store(0x25, 0xA7);
    store(0x7F, 0x5C);
    EXPECT_EQ(nes().sram[0x25], 0xA7);
    EXPECT_EQ(nes().sram[0x7F], 0x5C);
    EXPECT_EQ(load(0x25), 0xA7);
    EXPECT_EQ(load(0x7F), 0x5C);
    // An address byte keeps seven bits: $A5 names byte $25.
    EXPECT_EQ(load(0xA5), 0xA7);
    // Past the eighth bit the output stays low.
    EXPECT_EQ(read_bits(2), 0);
    // $6000 shows only the output bit; the rest of the page reads 0.
    EXPECT_EQ(nes().read_memory(0x6001), 0);
    EXPECT_EQ(nes().read_memory(0x7FFF), 0);
}

TEST_F(BandaiEeprom, ValueEightyResetsTheAddressAndStopsTheByte) {
    store(0x10, 0x33);
    // Three address bits, then $80: the byte is dropped and the address is 0.
    control(kStart + kBit1 + kBit1 + kBit1 + writes{0x80} + byte_pulses(0x44));
    EXPECT_EQ(nes().sram[0x07], 0);
    control(kReadEnable + byte_pulses(0x66));
    EXPECT_EQ(nes().sram[0x00], 0x66);
    EXPECT_EQ(nes().sram[0x10], 0x33);
    // A stop changes nothing.
    control({0x00, 0x20, 0x60, 0x40, 0x00});
    EXPECT_EQ(load(0x10), 0x33);
}

TEST_F(BandaiEeprom, AnExchangeSurvivesAReset) {
    store(0x31, 0xC9);
    control(kStart + byte_pulses(0x31) + kReadEnable);
    EXPECT_EQ(read_bits(3), 0xC9 & 7);
    nes().reset();
    EXPECT_EQ(nes().read_memory(0x6000), 0);  // the output starts low
    EXPECT_EQ(read_bits(5), 0xC9 >> 3);
}

TEST_F(BandaiEeprom, TheBytesGoThroughTheSavFile) {
    store(0x00, 0x81);
    store(0x42, 0x24);
    rig.reset();  // the machine saves its battery RAM as it goes
    open();
    EXPECT_EQ(load(0x42), 0x24);
    EXPECT_EQ(load(0x00), 0x81);
}

// The machine stores every CPU write of $6000-$7FFF in the battery RAM, where the
// EEPROM's 128 bytes are; those writes are registers here and must leave the bytes.
TEST_F(BandaiEeprom, CpuWritesOfThe6000PageLeaveTheEepromBytes) {
    store(0x05, 0x99);
    store(0x0D, 0x77);
    rig->write(0x6005, 0x12);  // CHR register 5
    rig->write(0x607F, 0x34);  // register 15
    rig->write(0x6080, 0x56);  // past the EEPROM's bytes: plain battery RAM
    EXPECT_EQ(nes().sram[0x05], 0x99);
    EXPECT_EQ(nes().sram[0x0D], 0x77);
    EXPECT_EQ(nes().sram[0x7F], 0x00);
    EXPECT_EQ(nes().sram[0x80], 0x56);
    EXPECT_EQ(kit::token(rig->chr(), 5), "R18");
    EXPECT_EQ(load(0x05), 0x99);
    EXPECT_EQ(load(0x0D), 0x77);
}

// A state taken in the middle of a read goes on with the next bit, also in a fresh
// machine; and $6000 shows the output bit the state held.
TEST_F(BandaiEeprom, AStateGoesOnWithTheExchange) {
    store(0x31, 0xC9);
    control(kStart + byte_pulses(0x31) + kReadEnable);
    EXPECT_EQ(read_bits(3), 0xC9 & 7);
    const uint8_t port = nes().read_memory(0x6000);
    kit::temp_dir dir;
    const std::string path = dir.file("eeprom.ss0");
    ASSERT_EQ(state_save_file(path.c_str(), &nes()), 1);
    rig.reset();  // the ".sav" keeps the EEPROM's bytes
    open();
    ASSERT_EQ(state_load_file(path.c_str(), &nes()), 1);
    EXPECT_EQ(nes().read_memory(0x6000), port);
    EXPECT_EQ(read_bits(5), 0xC9 >> 3);
}

TEST(BandaiStates, UntrustedBytesKeepTheEepromInRange) {
    kit::board_rig rig(kit::board_image(16, 8, 16));
    auto& b = kit::board_as<cart_mapper_016>(rig);
    uint8_t data[128];
    std::memset(data, 0xFF, sizeof data);
    b.restore_state_bytes(data, true);
    EXPECT_EQ(b.eeprom.address, 0x7F);
    EXPECT_EQ(b.eeprom.out, 0x10);
    EXPECT_EQ(b.eeprom.bit, 0);       // a mask of one bit or none
    EXPECT_EQ(b.eeprom.read_bit, 0);
    EXPECT_EQ(rig.read(0x6000), 0x10);
}

// In the 512 KB layout $6000-$7FFF is the battery RAM and register 13 is nothing.
TEST(BandaiAltLayout, BatteryRamAt6000AndNoEeprom) {
    kit::machine_rig rig(kit::board_image(16, 32, 16, 0, kAltLayoutCrc));
    EXPECT_EQ(rig.prg6(), "S0 P0 P1 P62 P63");
    const writes pulses = kStart + byte_pulses(0x01) + kReadEnable + byte_pulses(0xFF);
    for (uint8_t v : pulses) rig.write(0x800D, v);
    EXPECT_EQ(rig.nes().sram[0x01], 0);
    rig.write(0x6001, 0x42);
    rig.write(0x600D, 0x80);
    EXPECT_EQ(rig.nes().read_memory(0x6001), 0x42);
    EXPECT_EQ(rig.nes().read_memory(0x600D), 0x80);
}

}  // namespace
