// Making and destroying machines: failures release everything, only one
// machine exists at a time, and nothing points into a machine that is gone.
#include <gtest/gtest.h>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/cpu_6502.h"
#include "tests/core/nes_fixture.h"

using namespace nes_test;

namespace {

kit::ines image_with(uint8_t fill, uint8_t prg_units = 2) {
    prg32 p = idle_program();
    for (int i = 0x100; i < 0x200; ++i) p.bytes[i] = fill;
    p.bytes.resize(prg_units * 16384u);
    if (prg_units == 1) {
        // 16 KB mirrored at $C000: put the vectors at its end.
        prg32 full = idle_program();
        for (int i = 0; i < 6; ++i) p.bytes[0x3FFA + i] = full.bytes[0x7FFA + i];
    }
    kit::ines img = program_image(p);
    img.prg_16k = prg_units;
    return img;
}

bool cpu_pages_detached() {
    for (auto* p : g_cpu_context.page)
        if (p != g_cpu_dummy_page) return false;
    return true;
}

TEST(NesLifetime, UnsupportedMapperFailsAndLeavesNothingBehind) {
    temp_dir dir;
    kit::ines img = image_with(0x11);
    img.mapper = 6;  // no board
    const std::string path = dir.write("bad.nes", kit::build_ines(img));
    test_screen screen;
    test_sound sound;
    try {
        NES nes(path.c_str(), &screen, &sound);
        FAIL() << "constructed";
    } catch (const char* e) {
        EXPECT_STREQ(e, "error");
    }
    EXPECT_EQ(g_cpu_6502, nullptr);
    EXPECT_EQ(g_apu_core, nullptr);
    // The next ROM opens.
    machine ok(image_with(0x22));
    EXPECT_EQ(ok.nes->read_memory(0x8100), 0x22);
}

TEST(NesLifetime, BadFilesFailWithError) {
    temp_dir dir;
    const std::string missing = dir.file("missing.nes");
    const std::string junk = dir.file("junk.nes");
    FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a cartridge", f);
    std::fclose(f);
    std::vector<uint8_t> cut = kit::build_ines(image_with(0x33));
    cut.resize(cut.size() / 2);
    const std::string truncated = dir.file("cut.nes");
    f = std::fopen(truncated.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(cut.data(), 1, cut.size(), f);
    std::fclose(f);

    for (const std::string& path : {missing, junk, truncated, dir.path()}) {
        test_screen screen;
        test_sound sound;
        EXPECT_THROW(NES(path.c_str(), &screen, &sound), const char*) << path;
        EXPECT_EQ(g_cpu_6502, nullptr) << path;
        EXPECT_EQ(g_apu_core, nullptr) << path;
    }
}

TEST(NesLifetime, SecondMachineIsRefusedAndTheFirstKeepsRunning) {
    machine first(image_with(0x44));
    cpu_context before;
    cpu_get_context(&before);
    temp_dir dir;
    const std::string path = dir.write("second.nes", kit::build_ines(image_with(0x55)));
    test_screen screen;
    test_sound sound;
    EXPECT_THROW(NES(path.c_str(), &screen, &sound), const char*);
    // The refused machine touched nothing of the running one.
    EXPECT_EQ(g_cpu_6502->nes, first.nes.get());
    EXPECT_NE(g_apu_core, nullptr);
    EXPECT_EQ(g_apu_core, first.nes->apu->core);
    cpu_context after;
    cpu_get_context(&after);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(after.page[i], before.page[i]) << i;
    EXPECT_EQ(first.nes->read_memory(0x8100), 0x44);
    EXPECT_EQ(first.nes->emulate_frame(1), 1);
}

TEST(NesLifetime, ClosingDetachesTheCpuFromTheMachine) {
    {
        machine m(image_with(0x66));
        EXPECT_EQ(g_cpu_context.page[0], m.nes->ram);
    }
    EXPECT_EQ(g_cpu_6502, nullptr);
    EXPECT_EQ(g_apu_core, nullptr);
    EXPECT_TRUE(cpu_pages_detached());
}

// A board that maps memory of its own at $4000-$5FFF, as some boards map
// RAM or a register window into pages the plain boards never touch.
class own_memory_board : public recording_board {
public:
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x2000, 0xB7);
    void reset() override {
        recording_board::reset();
        cpu_context ctx;
        cpu_get_context(&ctx);
        ctx.page[2] = memory.data();
        cpu_set_context(&ctx);
    }
};

TEST(NesLifetime, SecondRomAfterABoardWithOwnPagesSeesNoStalePage) {
    {
        machine m(image_with(0x77));
        swap_board<own_memory_board>(*m.nes);
        m.nes->reset();
        m.nes->write_memory(0x4014, 0x40);
        EXPECT_EQ(m.nes->ppu->sprite_ram[0], 0xB7);
        m.nes->emulate_frame(1);
    }
    // The first board and its memory are gone; a mapper-0 game with 16 KB of
    // PRG maps only $8000-$FFFF.
    machine second(image_with(0x88, 1));
    EXPECT_EQ(g_cpu_context.page[1], g_cpu_dummy_page);
    EXPECT_EQ(g_cpu_context.page[2], g_cpu_dummy_page);
    EXPECT_EQ(g_cpu_context.page[3], second.nes->sram);
    EXPECT_EQ(g_cpu_context.page[4], second.nes->rom->prg);
    EXPECT_EQ(g_cpu_context.page[6], second.nes->rom->prg);
    second.nes->write_memory(0x4014, 0x40);  // reads page 2: zeros, not freed memory
    EXPECT_EQ(second.nes->ppu->sprite_ram[0], 0);
    EXPECT_EQ(second.nes->read_memory(0x8100), 0x88);
    EXPECT_EQ(second.nes->read_memory(0xC100), 0x88);
    for (int i = 0; i < 3; ++i) second.nes->emulate_frame(1);
}

// Maps its memory at $4000-$5FFF only when the program asks ($8000 write),
// never in its reset.
class late_memory_board : public recording_board {
public:
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x2000, 0xB7);
    void write_8000_ffff(uint16_t a, uint8_t v) override {
        recording_board::write_8000_ffff(a, v);
        cpu_context ctx;
        cpu_get_context(&ctx);
        ctx.page[2] = memory.data();
        cpu_set_context(&ctx);
    }
};

// Reset sets RAM, work RAM and whatever the board's reset maps; a page the
// board mapped later keeps its mapping, as the console's reset does not
// touch the cartridge. Nothing stale can be left there: a machine starts
// from an empty page table and empties it again when it goes.
TEST(NesLifetime, ResetKeepsThePagesItDoesNotSet) {
    machine m(image_with(0x12));
    late_memory_board* b = swap_board<late_memory_board>(*m.nes);
    m.nes->reset();
    EXPECT_EQ(g_cpu_context.page[2], g_cpu_dummy_page);
    m.nes->write_memory(0x8000, 1);
    ASSERT_EQ(g_cpu_context.page[2], b->memory.data());
    m.nes->reset();
    EXPECT_EQ(g_cpu_context.page[2], b->memory.data());
    EXPECT_EQ(g_cpu_context.page[0], m.nes->ram);
    EXPECT_EQ(g_cpu_context.page[3], m.nes->sram);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_cpu_context.page[4 + i], m.nes->rom->prg + i * 0x2000) << i;
}

// Reads the ROM image while it is destroyed: the image must still be there.
class rom_reading_board : public recording_board {
public:
    static inline int seen = -1;
    ~rom_reading_board() override { seen = rom->prg[0x100]; }
};

TEST(NesLifetime, BoardGoesBeforeTheImageItReads) {
    rom_reading_board::seen = -1;
    {
        machine m(image_with(0x9A));
        swap_board<rom_reading_board>(*m.nes);
        m.nes->reset();
    }
    EXPECT_EQ(rom_reading_board::seen, 0x9A);
}

TEST(NesLifetime, ManyMachinesInARow) {
    for (int i = 0; i < 5; ++i) {
        machine m(image_with(static_cast<uint8_t>(i + 1), (i & 1) ? 1 : 2));
        EXPECT_EQ(m.nes->read_memory(0x8100), i + 1);
        for (int f = 0; f < 2; ++f) m.nes->emulate_frame(static_cast<uint8_t>(f & 1));
    }
    EXPECT_EQ(g_cpu_6502, nullptr);
}

}  // namespace
