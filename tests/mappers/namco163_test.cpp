// Mapper 19: CHR ROM or RAM behind each pattern page and name table, the three PRG
// windows, the 15-bit counter in its three variants, the sound ports with CPU reads
// queued as read events in order with the writes, and the battery variant that keeps
// the sound RAM in the battery RAM (still forwarding its ports, untouched by CPU writes
// of $6000, through a ".sav" and a state).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/nes.h"
#include "core/save_state.h"
#include "mappers/namco163.h"
#include "support/board_kit.h"
#include "support/board_table.h"
#include "support/program_folder_scope.h"

namespace {

using kit::kHorz;
using kit::kRamPages;
using kit::kVert;
using kit::R;

constexpr uint32_t kStep112Crc = 0x761CCFB5;
constexpr uint32_t kSoundRamSaveCrc = 0x96533999;

// n = 16 PRG pages and c = 128 CHR pages: the reset shows CHR pages 120-127.
std::vector<kit::board_case> bank_cases() {
    const std::string last8 = R(120);
    return {
        {"reset", 19, 8, 16, {}, "P0 P1 P14 P15", last8, kHorz},
        {"reset_vertical", 19, 8, 16, {}, "P0 P1 P14 P15", last8, kVert, 0x01},
        {"reset_chr_ram", 19, 8, 0, {}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"reset_one_chr_bank", 19, 8, 1, {}, "P0 P1 P14 P15", R(0), kHorz},
        {"pattern_pages", 19, 8, 16,
         {{0x8000, 1}, {0x8800, 2}, {0x9000, 3}, {0x9800, 4}, {0xA000, 5}, {0xA800, 6}, {0xB000, 7}, {0xBFFF, 0xDF}},
         "P0 P1 P14 P15", R({1, 2, 3, 4, 5, 6, 7, 0x5F}), kHorz},
        {"pattern_page_decoded_by_f800", 19, 8, 16, {{0x87FF, 9}, {0x9FFF, 10}}, "P0 P1 P14 P15",
         R({9, 121, 122, 10, 124, 125, 126, 127}), kHorz},
        {"pattern_ram_from_e0", 19, 8, 16, {{0x8000, 0xE5}, {0x9800, 0xFF}, {0xA000, 0xE0}, {0xB800, 0xE1}},
         "P0 P1 P14 P15", "V0 R121 R122 V3 V4 R125 R126 V7", kHorz},
        {"e800_bit6_low_pages_rom", 19, 8, 16, {{0xE800, 0x41}, {0x8000, 0xE5}, {0xA000, 0xE5}}, "P0 P1 P14 P15",
         "R101 R121 R122 R123 V4 R125 R126 R127", kHorz},
        {"e800_bit7_high_pages_rom", 19, 8, 16, {{0xE800, 0x81}, {0x8000, 0xE5}, {0xA000, 0xE5}}, "P0 P1 P14 P15",
         "V0 R121 R122 R123 R101 R125 R126 R127", kHorz},
        {"chr_ram_cart_ram_pages", 19, 8, 0, {{0x8800, 0xE0}, {0xA800, 0x03}}, "P0 P1 P14 P15", kRamPages, kHorz},
        {"name_tables", 19, 8, 16, {{0xC000, 0xE1}, {0xC800, 0x10}, {0xD000, 0xDF}, {0xDFFF, 0xFE}}, "P0 P1 P14 P15",
         last8, "N1 R16 R95 N0"},
        // 24 CHR pages (mask 31): 25 lies past the end.
        {"name_table_past_chr_end", 19, 8, 3, {{0xC000, 0x19}, {0xC800, 0x07}}, "P0 P1 P14 P15", R(16), "N0 R7 N1 N1"},
        {"name_table_ram_on_chr_ram_cart", 19, 8, 0, {{0xC000, 0x10}, {0xC800, 0xE1}}, "P0 P1 P14 P15", kRamPages,
         "N0 N1 N1 N1"},
        {"prg_windows", 19, 8, 16, {{0xE000, 3}, {0xE800, 4}, {0xF000, 5}}, "P3 P4 P5 P15", last8, kHorz},
        {"prg_six_bits", 19, 8, 16, {{0xE7FF, 0xC3}, {0xEFFF, 0x3F}, {0xF7FF, 0x42}}, "P3 P15 P2 P15",
         "R120 R121 R122 R123 R124 R125 R126 R127", kHorz},
        {"prg_48k_past_end", 19, 3, 1, {{0xE000, 5}, {0xE000, 6}, {0xF000, 7}}, "P5 P1 P4 P5", R(0), kHorz},
        {"ports_and_counter_map_nothing", 19, 8, 16,
         {{0xF800, 0x80}, {0xF801, 3}, {0xFFFF, 3}, {0x4800, 3}, {0x5000, 3}, {0x5800, 3}, {0x6000, 3}},
         "P0 P1 P14 P15", last8, kHorz},
    };
}
KIT_BOARD_TABLE(Namco163Banks, bank_cases());

std::vector<kit::irq_case> irq_cases() {
    const auto v1 = std::optional<uint32_t>(kStep112Crc);
    const auto v2 = std::optional<uint32_t>(kSoundRamSaveCrc);
    return {
        // $7F8E with IRQ on: fires on the first line and on every line after.
        {"v0_7f8e", 19, 2, 1, {{0x5000, 0x8E}, {0x5800, 0xFF}}, 2, {{0, 0}, {0, 1}, {0, 2}}, 2 * 262},
        {"v0_7f8e_not_shown", 19, 2, 1, {{0x5000, 0x8E}, {0x5800, 0xFF}}, 1, {{0, 0}}, 262, 0x00},
        // One below the limit: one step of 113 first.
        {"v0_7f8d", 19, 2, 1, {{0x5000, 0x8D}, {0x5800, 0xFF}}, 1, {{0, 1}, {0, 2}}, 261},
        // From 0: 289 steps of 113 reach $7F8E (frame 1, line 27).
        {"v0_from_0", 19, 2, 1, {{0x5800, 0x80}}, 2, {{1, 27}}, 262 - 27},
        {"v0_enable_is_bit7", 19, 2, 1, {{0x5000, 0x8E}, {0x5800, 0x7F}}, 2, {}, 0},
        {"v0_5000_alone", 19, 2, 1, {{0x5000, 0xFF}}, 2, {}, 0},
        {"v0_5000_mirror", 19, 2, 1, {{0x57FF, 0x8E}, {0x5FFF, 0xFF}}, 1, {{0, 0}}, 262},
        // Variant 1 steps by 112 and adds one on $5800: $7F8F fires at once, $7F8E does not.
        {"v1_7f8e_plus_one", 19, 2, 1, {{0x5000, 0x8E}, {0x5800, 0xFF}}, 1, {{0, 0}}, 262, 0x18, 0, v1},
        {"v1_7f8d_plus_one", 19, 2, 1, {{0x5000, 0x8D}, {0x5800, 0xFF}}, 1, {{0, 1}}, 261, 0x18, 0, v1},
        // From 1: 292 steps of 112 reach $7F8F (frame 1, line 30).
        {"v1_from_1", 19, 2, 1, {{0x5800, 0x80}}, 2, {{1, 30}}, 262 - 30, 0x18, 0, v1},
        // Variant 2 steps by 113 and adds one on $5800.
        {"v2_7f8d_plus_one", 19, 2, 1, {{0x5000, 0x8D}, {0x5800, 0xFF}}, 1, {{0, 0}}, 262, 0x18, 0, v2},
    };
}
KIT_IRQ_TABLE(Namco163Counter, irq_cases());

TEST(Namco163Counter, ReadsAndTheFifteenBits) {
    kit::board_rig rig(kit::board_image(19, 2, 1));
    auto& b = kit::board_as<cart_mapper_019>(rig);
    kit::apply(rig, {{0x5000, 0x34}, {0x5800, 0xD2}});
    EXPECT_EQ(b.irq_counter, 0x5234u);
    EXPECT_EQ(b.irq_enable, 1);
    EXPECT_EQ(rig.read(0x5000), 0x34);
    EXPECT_EQ(rig.read(0x57FF), 0x34);
    EXPECT_EQ(rig.read(0x5800), 0x52);
    EXPECT_EQ(rig.read(0x5FFF), 0x52);
    kit::apply(rig, {{0x5000, 0x90}, {0x5800, 0xFF}});
    EXPECT_EQ(rig.read(0x5800), 0x7F);  // bit 7 of the result is never set
    // Once fired the counter holds $7FFF.
    kit::drive_lines(b, {0});
    EXPECT_EQ(b.irq_counter, 0x7FFFu);
    // No machine, no sound: the data port reads 0, the rest their high byte.
    EXPECT_EQ(rig.read(0x4800), 0);
    EXPECT_EQ(rig.read(0x4801), 0x48);
    EXPECT_EQ(rig.read(0x4FFF), 0x4F);
}

TEST(Namco163Counter, VariantsFromTheCrc) {
    const std::pair<std::optional<uint32_t>, int> rows[] = {
        {std::nullopt, 0}, {kStep112Crc, 1}, {kSoundRamSaveCrc, 2}, {0x429FD177, 2},
        {0xDD454208, 2},   {0xB1B9E187, 2},  {0xAF15338F, 2},
    };
    for (const auto& [crc, variant] : rows) {
        kit::board_rig rig(kit::board_image(19, 2, 1, 0, crc));
        EXPECT_EQ(kit::board_as<cart_mapper_019>(rig).variant, variant) << (crc ? *crc : 0);
    }
}

// ---- the sound ports through the machine

// The expansion entries not yet applied, in queue order: (address, value).
std::vector<std::pair<uint32_t, uint8_t>> queued(const apu_core& core) {
    std::vector<std::pair<uint32_t, uint8_t>> out;
    for (uint32_t i = core.ext_queue.read_index; i != core.ext_queue.write_index; i = (i + 1) & kApuRingMask)
        out.push_back({core.ext_queue.entries[i].address, core.ext_queue.entries[i].value});
    return out;
}

apu_core& sound_of(kit::machine_rig& rig) {
    apu_core* core = rig.nes().apu->core;
    if (!core) throw std::runtime_error("the machine has no APU core");
    return *core;
}

TEST(Namco163Sound, PortsGoToTheChipWithReadsInQueueOrder) {
    kit::machine_rig rig(kit::board_image(19, 8, 16));
    apu_core& core = sound_of(rig);
    EXPECT_EQ(core.ext_chip_flags, APU_EXT_N163);
    apu_render(nullptr, 1);
    rig.write(0xF800, 0x90);
    rig.write(0x4800, 0xA1);
    EXPECT_EQ(rig.nes().read_memory(0x4800), 0);
    rig.write(0x4800, 0xA2);
    EXPECT_EQ(rig.nes().read_memory(0x4801), 0x48);  // not the port: nothing queued
    rig.write(0x4801, 0x11);
    rig.write(0xF801, 0x11);
    rig.write(0xF7FF, 0x11);  // the PRG window at $C000
    EXPECT_EQ(rig.nes().read_memory(0x4800), 0);
    rig.write(0x4800, 0xA3);
    const std::vector<std::pair<uint32_t, uint8_t>> want = {
        {0xF800, 0x90}, {0x4800, 0xA1}, {kApuExtReadEvent | 0x4800, 0}, {0x4800, 0xA2},
        {kApuExtReadEvent | 0x4800, 0}, {0x4800, 0xA3}};
    EXPECT_EQ(queued(core), want);
    apu_render(nullptr, 4);
    EXPECT_EQ(core.n163.ram[0x10], 0xA1);
    EXPECT_EQ(core.n163.ram[0x11], 0x00);
    EXPECT_EQ(core.n163.ram[0x12], 0xA2);
    EXPECT_EQ(core.n163.ram[0x13], 0x00);
    EXPECT_EQ(core.n163.ram[0x14], 0xA3);
}

// ---- the battery variant: the sound RAM in NES::sram[0..127]

class Namco163BatteryRam : public ::testing::Test {
protected:
    kit::program_folder_scope folder;
    std::unique_ptr<kit::machine_rig> rig;

    void open() { rig = std::make_unique<kit::machine_rig>(kit::board_image(19, 8, 16, 0x02, kSoundRamSaveCrc)); }
    void SetUp() override { open(); }
    NES& nes() { return rig->nes(); }
};

TEST_F(Namco163BatteryRam, DataPortWithAndWithoutAutoIncrement) {
    rig->write(0xF800, 0x80);
    for (uint8_t v : {0x11, 0x22, 0x33}) rig->write(0x4800, v);
    nes().sram[3] = 0x44;
    EXPECT_EQ(nes().read_memory(0x4800), 0x44);
    EXPECT_EQ(nes().sram[0], 0x11);
    EXPECT_EQ(nes().sram[1], 0x22);
    EXPECT_EQ(nes().sram[2], 0x33);
    rig->write(0x4800, 0x55);  // the read moved the address on
    EXPECT_EQ(nes().sram[4], 0x55);
    // Without bit 7 every access uses the one byte.
    rig->write(0xF800, 0x05);
    rig->write(0x4800, 0x66);
    rig->write(0x4800, 0x77);
    EXPECT_EQ(nes().read_memory(0x4800), 0x77);
    EXPECT_EQ(nes().read_memory(0x4800), 0x77);
    EXPECT_EQ(nes().sram[5], 0x77);
    EXPECT_EQ(nes().sram[6], 0x00);
    // With it the address wraps from $7F to 0 and keeps incrementing.
    rig->write(0xF800, 0xFF);
    rig->write(0x4800, 0x88);
    rig->write(0x4800, 0x99);
    rig->write(0x4800, 0xAA);
    EXPECT_EQ(nes().sram[0x7F], 0x88);
    EXPECT_EQ(nes().sram[0x00], 0x99);
    EXPECT_EQ(nes().sram[0x01], 0xAA);
}

// The board keeps the bytes and still passes both ports to the chip, so these games play.
TEST_F(Namco163BatteryRam, PortsStillReachTheChip) {
    apu_core& core = sound_of(*rig);
    EXPECT_EQ(core.ext_chip_flags, APU_EXT_N163);
    rig->write(0xF800, 0xC0);
    rig->write(0x4800, 0x12);
    nes().read_memory(0x4800);
    rig->write(0x4800, 0x34);
    apu_render(nullptr, 4);
    EXPECT_EQ(core.n163.ram[0x40], 0x12);
    EXPECT_EQ(core.n163.ram[0x41], 0x00);
    EXPECT_EQ(core.n163.ram[0x42], 0x34);
    EXPECT_EQ(nes().sram[0x40], 0x12);
    EXPECT_EQ(nes().sram[0x42], 0x34);
}

TEST_F(Namco163BatteryRam, CpuWritesOfThe6000PageLeaveTheSoundRam) {
    rig->write(0xF800, 0x80);
    rig->write(0x4800, 0xC1);
    rig->write(0x4800, 0xC2);
    rig->write(0x6001, 0x5A);
    rig->write(0x607F, 0x5B);
    rig->write(0x6080, 0x5C);  // past the sound RAM: plain battery RAM
    EXPECT_EQ(nes().sram[0x00], 0xC1);
    EXPECT_EQ(nes().sram[0x01], 0xC2);
    EXPECT_EQ(nes().sram[0x7F], 0x00);
    EXPECT_EQ(nes().sram[0x80], 0x5C);
    EXPECT_EQ(nes().read_memory(0x6001), 0xC2);
    rig->write(0xF800, 0x01);
    EXPECT_EQ(nes().read_memory(0x4800), 0xC2);
}

TEST_F(Namco163BatteryRam, TheSoundRamGoesThroughTheSavFile) {
    rig->write(0xF800, 0x80 | 0x20);
    for (uint8_t v : {0xD1, 0xD2, 0xD3}) rig->write(0x4800, v);
    rig.reset();
    open();
    rig->write(0xF800, 0x80 | 0x20);
    EXPECT_EQ(nes().read_memory(0x4800), 0xD1);
    EXPECT_EQ(nes().read_memory(0x4800), 0xD2);
    EXPECT_EQ(nes().read_memory(0x4800), 0xD3);
    // The next CPU write of $6000 keeps what the file brought.
    rig->write(0x6021, 0);
    EXPECT_EQ(nes().sram[0x21], 0xD2);
}

// A state brings its own sound RAM; later CPU writes of $6000 keep that one, not the
// bytes from before the load.
TEST_F(Namco163BatteryRam, AStateBringsItsSoundRam) {
    rig->write(0xF800, 0x05);
    rig->write(0x4800, 0xE1);
    const std::string path = rig->folder() + "/n163.ss0";
    ASSERT_EQ(state_save_file(path.c_str(), &nes()), 1);
    rig->write(0x4800, 0xE2);
    ASSERT_EQ(state_load_file(path.c_str(), &nes()), 1);
    EXPECT_EQ(nes().sram[5], 0xE1);
    rig->write(0x6005, 0x00);
    EXPECT_EQ(nes().sram[5], 0xE1);
}

}  // namespace
