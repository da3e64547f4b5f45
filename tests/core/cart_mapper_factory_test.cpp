// Board factory and the board inside a real machine: which numbers make which
// class, zeroed board state, failed loads, and a 6502 program that switches the
// bank it runs from.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/board_factory.h"
#include "core/cart_mapper.h"
#include "core/cpu_6502.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "mappers/single_latch.h"
#include "support/board_kit.h"

namespace {

kit::bytes image(int mapper, int prg_16k = 2, int chr_8k = 1) {
    kit::ines s;
    s.mapper = mapper;
    s.prg_16k = prg_16k;
    s.chr_8k = chr_8k;
    return kit::build_ines(s);
}

std::unique_ptr<rom_image> load(const kit::temp_dir& dir, const kit::bytes& b) {
    return std::make_unique<rom_image>(dir.write("f.nes", b).c_str());
}

// Every line of the board list: its number makes an object of exactly its class.
TEST(CartMapperFactory, EachNumberGetsItsClass) {
    kit::temp_dir dir;
    NES_PPU ppu;
    for (const kit::listed_board& listed : kit::listed_boards()) {
        SCOPED_TRACE(listed.class_name);
        auto rom = load(dir, image(listed.number));
        ASSERT_EQ(rom->mapper_number, listed.number);
        EXPECT_TRUE(cart_mapper_supported(listed.number));
        std::unique_ptr<cart_mapper> m(create_cart_mapper(nullptr, rom.get(), &ppu));
        ASSERT_NE(m, nullptr) << int(listed.number);
        const cart_mapper& board = *m;
        EXPECT_TRUE(typeid(board) == *listed.type) << int(listed.number);
        EXPECT_EQ(m->rom, rom.get());
        EXPECT_EQ(m->ppu, &ppu);
        EXPECT_EQ(m->prg_page_count, 4u);
        EXPECT_EQ(m->chr_page_count, 8u);
    }
}

// The supported numbers are the list's, in order, and no other number is supported.
TEST(CartMapperFactory, SupportedNumbersAreTheListsNumbers) {
    std::vector<uint8_t> listed;
    for (const kit::listed_board& b : kit::listed_boards()) listed.push_back(b.number);
    const auto numbers = supported_mapper_numbers();
    EXPECT_EQ(std::vector<uint8_t>(numbers.begin(), numbers.end()), listed);
    for (int n = 0; n < 256; ++n)
        EXPECT_EQ(cart_mapper_supported(static_cast<uint8_t>(n)), kit::listed_board_for(static_cast<uint8_t>(n)) != nullptr)
            << n;
}

// Number n is served by cart_mapper_<nnn>; only 184 borrows another number's class.
TEST(CartMapperFactory, ListNamesEachNumbersClass) {
    for (const kit::listed_board& b : kit::listed_boards()) {
        char want[32];
        std::snprintf(want, sizeof want, "cart_mapper_%03d", b.number == 184 ? 122 : b.number);
        EXPECT_STREQ(b.class_name, want) << int(b.number);
    }
}

// Numbers that never get a board (a per-CRC override can also produce one: 96).
TEST(CartMapperFactory, NumbersWithoutBoardMakeNothing) {
    kit::temp_dir dir;
    for (int n : {6, 12, 20, 96, 186, 254}) {
        auto rom = load(dir, image(n));
        EXPECT_FALSE(cart_mapper_supported(static_cast<uint8_t>(n))) << n;
        EXPECT_EQ(create_cart_mapper(nullptr, rom.get(), nullptr), nullptr) << n;
    }
    kit::ines s;
    s.mapper = 0x40;
    s.prg_crc = 0xfd3fc292;  // mapper 32 OR-ed with byte 7 = 96
    auto rom = load(dir, kit::build_ines(s));
    EXPECT_EQ(rom->mapper_number, 96);
    EXPECT_EQ(create_cart_mapper(nullptr, rom.get(), nullptr), nullptr);
}

// Boards start from zeroed members; the reset sets only what it names.
TEST(CartMapperFactory, BoardsStartZeroed) {
    kit::temp_dir dir;
    auto rom = load(dir, image(188, 16, 0));
    NES_PPU ppu;
    std::unique_ptr<cart_mapper> m(create_cart_mapper(nullptr, rom.get(), &ppu));
    auto* b = dynamic_cast<cart_mapper_188*>(m.get());
    ASSERT_NE(b, nullptr);
    for (uint8_t v : b->ram) ASSERT_EQ(v, 0);
    auto rom70 = load(dir, image(70));
    std::unique_ptr<cart_mapper> m70(create_cart_mapper(nullptr, rom70.get(), &ppu));
    EXPECT_EQ(dynamic_cast<cart_mapper_070*>(m70.get())->hv_mirroring, 0);
}

// ---- inside the machine

bool machine_fails(const kit::bytes& b, const std::string& name = "bad.nes") {
    try {
        kit::machine_rig rig(b, name);
    } catch (const char* e) {
        return std::strcmp(e, "error") == 0;
    }
    return false;
}

TEST(CartMapperMachine, FailedLoadsLeaveNothingAndNextRomOpens) {
    kit::bytes truncated = image(0);
    truncated.pop_back();
    const struct {
        const char* label;
        kit::bytes data;
        const char* name;
    } bad[] = {
        {"no board", image(6), "bad.nes"},
        {"no board after override", [] {
             kit::ines s;
             s.mapper = 0x40;
             s.prg_crc = 0xfd3fc292;
             return kit::build_ines(s);
         }(), "bad.nes"},
        {"truncated", truncated, "bad.nes"},
        {"bad magic", kit::bytes(64, 0), "bad.nes"},
        {"not an archive", image(0), "bad.zip"},
    };
    for (const auto& c : bad) {
        EXPECT_TRUE(machine_fails(c.data, c.name)) << c.label;
        EXPECT_EQ(g_cpu_6502, nullptr) << c.label;
        kit::machine_rig good(image(2, 8, 0));
        EXPECT_EQ(good.nes().rom->mapper_number, 2) << c.label;
        EXPECT_EQ(good.prg(), "P0 P1 P14 P15") << c.label;
    }
}

TEST(CartMapperMachine, WritesReachTheBoardThroughTheMachine) {
    kit::ines s;
    s.mapper = 66;
    s.prg_16k = 8;
    s.chr_8k = 4;
    kit::machine_rig rig(kit::build_ines(s));
    EXPECT_EQ(rig.prg(), "P0 P1 P2 P3");
    rig.write(0x6000, 0x21);  // stored in sram and latched by the board
    EXPECT_EQ(rig.nes().sram[0], 0x21);
    EXPECT_EQ(rig.prg(), "P8 P9 P10 P11");
    EXPECT_EQ(rig.chr(), "R8 R9 R10 R11 R12 R13 R14 R15");
    rig.write(0xFFFF, 0x30);
    EXPECT_EQ(rig.prg(), "P12 P13 P14 P15");
    rig.nes().reset();
    EXPECT_EQ(rig.prg(), "P0 P1 P2 P3");
    EXPECT_EQ(rig.chr(), "R0 R1 R2 R3 R4 R5 R6 R7");
}

TEST(CartMapperMachine, Mapper188RamThroughTheMachine) {
    kit::machine_rig rig(image(188, 16, 0));
    auto& b = dynamic_cast<cart_mapper_188&>(rig.board());
    EXPECT_EQ(rig.prg6(b.ram), "B P0 P1 P14 P15");
    EXPECT_EQ(rig.nes().read_memory(0x6000), 3);
    rig.write(0x6000, 0x44);
    EXPECT_EQ(rig.nes().read_memory(0x6000), 3);
    EXPECT_EQ(rig.nes().sram[0], 0x44);
}

// A program in the switchable bank writes the bank register; the next
// instruction is fetched from the new bank at the same address.
TEST(CartMapperMachine, ProgramSwitchesItsOwnBank) {
    kit::ines s;
    s.mapper = 2;
    s.prg_16k = 4;
    s.chr_8k = 0;
    kit::bytes prg = kit::tagged_prg(8);
    // Reset vector of the fixed last bank -> $8010.
    prg[7 * 0x2000 + 0x1FFC] = 0x10;
    prg[7 * 0x2000 + 0x1FFD] = 0x80;
    const uint8_t switcher[] = {0x78, 0xA9, 0x02, 0x8D, 0x00, 0xC0};  // SEI; LDA #2; STA $C000
    std::memcpy(&prg[0x10], switcher, sizeof switcher);
    // At $8016: bank 0 would store $99, bank 2 (page 4) stores $42; then loop.
    const uint8_t old_bank[] = {0xA9, 0x99, 0x85, 0x10, 0x4C, 0x1A, 0x80};
    const uint8_t new_bank[] = {0xA9, 0x42, 0x85, 0x10, 0x4C, 0x1A, 0x80};
    std::memcpy(&prg[0x16], old_bank, sizeof old_bank);
    std::memcpy(&prg[4 * 0x2000 + 0x16], new_bank, sizeof new_bank);
    kit::machine_rig rig(kit::build_ines(s, &prg));
    rig.nes().emulate_frame(0);
    EXPECT_EQ(rig.nes().ram[0x10], 0x42);
    EXPECT_EQ(rig.prg(), "P4 P5 P6 P7");
}

}  // namespace
