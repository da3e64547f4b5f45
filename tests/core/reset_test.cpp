// NES::reset: CPU start state, the pages it leaves, trainer, PPU set-up from
// the header, and the per-game timing table driven through forged CRCs.
#include <gtest/gtest.h>

#include "core/apu_bridge.h"
#include "core/save_paths.h"
#include "tests/core/nes_fixture.h"

using namespace nes_test;

namespace {

// The three vectors differ, and the second one is the one reset loads into PC (0x8123 here). That
// lets a test tell it apart from the other two.
kit::ines basic_image() {
    prg32 p = idle_program();
    p.vectors(0x9000, 0x8123, 0x9100);
    return program_image(p);
}

// Every field that reset is expected to change is first set to a non-default value, so each later
// check proves reset wrote it and did not just leave a value behind; last_4017 is set to 0 because
// reset is expected to leave it at 0xFF.
TEST(ResetCpu, StartStateComesFromTheBoardsVector) {
    machine m(basic_image());
    cpu_context& c = g_cpu_context;
    c.a = 0x12;
    c.x = 0x34;
    c.y = 0x56;
    c.s = 0x78;
    c.irq_pending = 1;
    c.stall_cycles = 99;
    c.total_cycles = 12345;
    c.p = 0xFF;
    m.nes->ideal_cycles = 55.5f;
    m.nes->executed_cycles = 55;
    m.nes->strobe = 1;
    m.nes->pad1_shift = 3;
    m.nes->last_4017 = 0;
    m.nes->ram[5] = 9;
    m.nes->reset();
    // The console's power-on state: I set, Z clear, the stack at $01FD.
    EXPECT_EQ(c.p, 0x24);
    EXPECT_EQ(c.s, 0xFD);
    EXPECT_EQ(c.pc, 0x8123u);
    // Reset charges six stall cycles at start, while total_cycles goes back to zero.
    EXPECT_EQ(c.stall_cycles, 6);
    EXPECT_EQ(c.irq_pending, 0);
    EXPECT_EQ(c.jammed, 0);
    EXPECT_EQ(c.total_cycles, 0u);
    // A, X and Y keep what the last run left.
    EXPECT_EQ(c.a, 0x12);
    EXPECT_EQ(c.x, 0x34);
    EXPECT_EQ(c.y, 0x56);
    EXPECT_EQ(m.nes->ideal_cycles, 0.0f);
    EXPECT_EQ(m.nes->executed_cycles, 0);
    EXPECT_EQ(m.nes->strobe, 0);
    EXPECT_EQ(m.nes->pad1_shift, 0);
    EXPECT_EQ(m.nes->last_4017, 0xFF);
    EXPECT_EQ(m.nes->ram[5], 0);
    // Reset points the handler tables back at the global read and write tables, whatever they held
    // before.
    EXPECT_EQ(c.read_handlers, g_cpu_read_handlers);
    EXPECT_EQ(c.write_handlers, g_cpu_write_handlers);
}

// A program that calls a subroutine before it sets up its stack, and that
// subroutine clears the stack page below $01FC: with the stack at $01FD the
// return address survives; a stack at $0100 would wrap to $0100/$01FF and the
// RTS would land in the cleared page.
TEST(ResetCpu, ACallBeforeTheStackIsSetUpReturns) {
    // Trace: JSR pushes return address $8002 to $01FD and $01FC, leaving S at $FB. The loop clears
    // $0100 through $01FB and stops when X reaches $FC, so both pushed bytes survive. RTS then
    // reaches $8003, which stores $5A at $20 before the self-jump at $8007.
    prg32 p;
    p.put(0x8000, {0x20, 0x00, 0x90,         // JSR $9000
                   0xA9, 0x5A, 0x85, 0x20,   // LDA #$5A; STA $20
                   0x4C, 0x07, 0x80});       // JMP *
    p.put(0x9000, {0xA9, 0x00, 0xA2, 0x00,   // LDA #0; LDX #0
                   0x9D, 0x00, 0x01,         // loop: STA $0100,X
                   0xE8, 0xE0, 0xFC,         // INX; CPX #$FC
                   0xD0, 0xF8,               // BNE loop
                   0x60});                   // RTS
    // The NMI and IRQ vectors both point at the JMP-to-itself at $8007, so any interrupt only
    // idles.
    p.vectors(0x8007, 0x8000, 0x8007);
    machine m(program_image(p));
    m.nes->emulate_frame(0);
    EXPECT_EQ(m.nes->ram[0x20], 0x5A);
    // After JSR and RTS, S is back at $FD, which proves that nothing else touched the stack.
    EXPECT_EQ(g_cpu_context.s, 0xFD);
}

// Each CPU page spans $2000 bytes, so the index is address >> 13. Pages 1 and 2 ($2000 to $5FFF)
// share the dummy page, page 3 is SRAM at $6000, and pages 4 to 7 step through PRG in order.
TEST(ResetCpu, PagesNotMappedByTheBoardReadAsZero) {
    machine m(basic_image());
    EXPECT_EQ(g_cpu_context.page[0], m.nes->ram);
    EXPECT_EQ(g_cpu_context.page[1], g_cpu_dummy_page);
    EXPECT_EQ(g_cpu_context.page[2], g_cpu_dummy_page);
    EXPECT_EQ(g_cpu_context.page[3], m.nes->sram);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_cpu_context.page[4 + i], m.nes->rom->prg + i * 0x2000) << i;
}

TEST(ResetCpu, TrainerShowsAt7000AfterEveryReset) {
    kit::ines img = basic_image();
    // Bit 2 of header flags 6 marks a 512-byte trainer.
    img.flags6 = 0x04;
    img.trainer.emplace();
    // Neighbouring bytes differ by 3, so a copy shifted by even one byte fails the check.
    for (int i = 0; i < 512; ++i) img.trainer->push_back(static_cast<uint8_t>(i * 3 + 1));
    machine m(img);
    auto trainer_in_place = [&] {
        for (int i = 0; i < 512; ++i)
            if (m.nes->read_memory(static_cast<uint16_t>(0x7000 + i)) != static_cast<uint8_t>(i * 3 + 1)) return false;
        return true;
    };
    EXPECT_TRUE(trainer_in_place());
    // The trainer bytes are cleared through the CPU bus so that only reset can bring them back.
    for (int i = 0; i < 512; ++i) m.nes->write_memory(static_cast<uint16_t>(0x7000 + i), 0);
    EXPECT_FALSE(trainer_in_place());
    m.nes->reset();
    EXPECT_TRUE(trainer_in_place());
    // sram is indexed from $6000, so these are $6FFF and $7200, one byte either side of the $7000
    // to $71FF trainer. Both staying zero shows the copy has exactly that span.
    EXPECT_EQ(m.nes->sram[0x0FFF], 0);
    EXPECT_EQ(m.nes->sram[0x1200], 0);
}

// PPU pages are 1 KB, so page[8 + i] maps $2000 + i * $400. For example, horizontal gives {0, 0,
// 1, 1}: $2000 and $2400 share bank 0, and $2800 and $2C00 share bank 1.
TEST(ResetPpu, MirroringAndChrKindFromTheHeader) {
    struct {
        uint8_t flags6;
        uint8_t chr_units;
        int nt[4];  // name-table RAM bank of $2000, $2400, $2800, $2C00
    } cases[] = {
        {0x00, 1, {0, 0, 1, 1}},  // horizontal
        {0x01, 1, {0, 1, 0, 1}},  // vertical
        {0x08, 0, {0, 1, 2, 3}},  // four-screen
        {0x09, 0, {0, 1, 2, 3}},  // four-screen wins over vertical
    };
    for (const auto& c : cases) {
        kit::ines img = basic_image();
        img.flags6 = c.flags6;
        // A CHR size of zero means CHR RAM, so chr_is_rom must follow whether any CHR units are
        // given.
        img.chr_8k = c.chr_units;
        machine m(img);
        NES_PPU& ppu = *m.nes->ppu;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ppu.page[8 + i], ppu.vram + 0x2000 + c.nt[i] * 0x400) << int(c.flags6) << " nt " << i;
        EXPECT_EQ(ppu.chr_is_rom, c.chr_units ? 1 : 0);
        EXPECT_EQ(ppu.addr_increment, 0);
        EXPECT_EQ(ppu.out_pixels, nullptr);
    }
}

TEST(ResetApu, RegisterShadowCleared) {
    machine m(basic_image());
    // All 24 entries are dirtied, but only the first 22 must come back as zero.
    for (int i = 0; i < 24; ++i) m.nes->apu->reg_shadow[i] = 0x5A;
    m.nes->reset();
    for (int i = 0; i < 22; ++i) EXPECT_EQ(m.nes->apu->reg_shadow[i], 0) << i;
}

// One expected outcome per CRC: cycles is the required cycles_per_line, and pal is whether that
// game runs PAL on its own.
struct timing_row {
    uint32_t crc;
    float cycles;
    bool pal;
};

// Every row of the table, written out independently of the code.
const timing_row kRows[] = {
    {0x6901346e, 105, false}, {0xdb564628, 105, false}, {0xb42feeb4, 107, false}, {0x23d7d48f, 111, false},
    {0x547ad451, 111, false}, {0xceb65b06, 111, false}, {0x0b5667e9, 112, false}, {0x0baf01d0, 112, false},
    {0x279710dc, 112, false}, {0x3a94fa0b, 112, false}, {0x524a5a32, 112, false}, {0x9806cb84, 112, false},
    {0xaf16ee39, 112, false}, {0xca26a0f1, 113, false}, {0xea76fb00, 113, false},
    {0x50d82653, 113.66667f, true}, {0x8599d7a1, 113.66667f, true}, {0x967a605f, 113.66667f, true},
    {0x5c707ac4, 114, false}, {0x788bed9a, 114, false}, {0xa54d9086, 114, false}, {0x19004d03, 115, false},
    {0x64818fc5, 115, false}, {0x9183054e, 115, false}, {0xa30d8baf, 115, false}, {0xcb106f49, 115, false},
    {0xa4bdcc1d, 115, true},  {0xbc7485b5, 115, true},  {0x441aeae6, 117, false}, {0xb201b522, 117, false},
    {0x761ccfb5, 119, false}, {0xba6bdd6a, 119, false}, {0x00161afd, 120, false}, {0x26ff3ea2, 120, false},
    {0x37bf04d7, 120, false}, {0x7e5d2f1a, 120, false}, {0x8b59bac3, 120, false}, {0x9a2b0641, 120, false},
    {0x0c187747, 122, false}, {0x6c6c2feb, 122, false}, {0xd202612b, 125, false}, {0x0c935dfe, 128, false},
    {0x170739cf, 128, false}, {0x23f4b48f, 128, false}, {0x459adfa8, 128, false}, {0x6bbd9f11, 128, false},
    {0x7b0a41b9, 128, false}, {0x85c5b6b4, 128, false}, {0x9a172152, 128, false}, {0xb4d554d6, 128, false},
    {0xbea682e5, 128, false}, {0xdeddd5e5, 128, false}, {0xf1081b1b, 128, false}, {0x11469ce3, 130, false},
    {0x346cd5d3, 136, false}, {0x390e0320, 136, false}, {0x5fbd9178, 136, false}, {0x6055fe9b, 136, false},
    {0x8e5c2818, 136, false}, {0xa9a0d729, 136, false}, {0xb59a7a29, 136, false}, {0xe3765667, 136, false},
    {0x0ae5b57f, 140, false}, {0x28cb6c6b, 140, false}, {0x63e09bba, 140, false}, {0x14a45522, 144, false},
    {0x2b825ce1, 144, false}, {0x336e2a6f, 144, false}, {0x3deac303, 144, false}, {0x4fb460cd, 144, false},
    {0x7ca52798, 144, false}, {0x80cd1919, 144, false}, {0x8685f366, 144, false}, {0xade11141, 144, false},
    {0xb55da544, 144, false}, {0xc17ae2dc, 144, false}, {0xd852c2f7, 144, false}, {0xe19a2473, 144, false},
    {0xe386da54, 144, false}, {0x0bf31a3d, 152, false}, {0x2dc3817d, 152, false}, {0x3c5ae54b, 152, false},
    {0x5c1d053a, 152, false}, {0xb548fd2e, 152, false}, {0xeffeea40, 152, false}, {0x58507bc9, 160, false},
};

TEST(ResetTiming, EveryRowAppliesThroughItsCrc) {
    machine m(basic_image());
    // One machine serves every row, so each reset must overwrite what the previous row set. A PAL
    // row followed by a non-PAL row checks that pal is cleared again when ForcePAL is off.
    for (bool force_pal : {false, true}) {
        setting_scope<uint32_t> pal_setting(g_settings.ForcePAL, force_pal ? 1u : 0u);
        for (const auto& row : kRows) {
            m.nes->rom->crc = row.crc;
            m.nes->reset();
            EXPECT_EQ(m.nes->cycles_per_line, row.cycles) << std::hex << row.crc;
            // PAL is the row's own flag ORed with the ForcePAL setting.
            EXPECT_EQ(m.nes->pal, (row.pal || force_pal) ? 1 : 0) << std::hex << row.crc;
            // None of the table CRCs selects the exact renderer, so timing rows must leave it off.
            EXPECT_EQ(m.nes->exact_render, 0) << std::hex << row.crc;
        }
    }
}

TEST(ResetTiming, UnlistedCrcKeepsDefaultsAndTheSetting) {
    machine m(basic_image());
    for (uint32_t force : {0u, 1u}) {
        setting_scope<uint32_t> pal_setting(g_settings.ForcePAL, force);
        m.nes->rom->crc = 0x12345678;
        m.nes->reset();
        // A CRC outside the table gives 113.66667 cycles per line, and pal is copied straight from
        // ForcePAL.
        EXPECT_EQ(m.nes->cycles_per_line, 113.66667f);
        EXPECT_EQ(m.nes->pal, force);
    }
    // Confirms that the default is 341 / 3 to within float tolerance.
    EXPECT_FLOAT_EQ(113.66667f, 341.0f / 3.0f);
}

TEST(ResetTiming, PalGameRunsPalWithForcePalOff) {
    // ForcePAL is set before the machine is built. 0x967a605f is one of the table's PAL rows, so
    // PAL must come from the row alone.
    setting_scope<uint32_t> pal_setting(g_settings.ForcePAL, 0u);
    machine m(basic_image());
    m.nes->rom->crc = 0x967a605f;
    m.nes->reset();
    EXPECT_EQ(m.nes->pal, 1);
    EXPECT_NEAR(m.nes->get_frame_rate(), 49.95005, 1e-5);
}

// Mappers 9 and 10 select the exact renderer whatever the CRC. CRC 0x95ca9ec7 selects it on
// mappers 0 and 4, but a CRC one lower does not, and mapper 11 alone does not. Cases alternate, so
// each reset must also switch it back off.
TEST(ResetRenderer, ExactRendererChoice) {
    machine m(basic_image());
    struct {
        uint8_t mapper_number;
        uint32_t crc;
        uint8_t exact;
    } cases[] = {
        {0, 0x00000000, 0}, {9, 0x00000000, 1}, {10, 0x11111111, 1}, {0, 0x95ca9ec7, 1},
        {4, 0x95ca9ec7, 1}, {11, 0x00000000, 0}, {4, 0x95ca9ec6, 0},
    };
    for (const auto& c : cases) {
        // Forged on the image: the recorder board stays whatever the number says.
        m.nes->rom->mapper_number = c.mapper_number;
        m.nes->rom->crc = c.crc;
        m.nes->reset();
        EXPECT_EQ(m.nes->exact_render, c.exact) << int(c.mapper_number) << " " << std::hex << c.crc;
    }
}

// Battery RAM through a reset, with the save folder inside the test's folder.
TEST(ResetBattery, BatteryRamSurvivesReset) {
    temp_dir folder;
    // The save folder is the program folder's name with "Save" appended.
    const std::string program = folder.file("app");
    set_program_folder(program.c_str());
    {
        kit::ines img = basic_image();
        // Bit 1 of header flags 6 marks battery-backed RAM.
        img.flags6 = 0x02;
        machine m(img);
        // Writes land at both ends of $6000 to $7FFF, so a partial keep would show up.
        m.nes->write_memory(0x6000, 0x42);
        m.nes->write_memory(0x7FFF, 0x24);
        m.nes->reset();
        EXPECT_EQ(m.nes->read_memory(0x6000), 0x42);
        EXPECT_EQ(m.nes->read_memory(0x7FFF), 0x24);
        // A second reset in a row must keep the data as well.
        m.nes->reset();
        EXPECT_EQ(m.nes->read_memory(0x6000), 0x42);
    }
    // The inner block has already ended the machine's life before the program folder is cleared.
    set_program_folder(nullptr);
}

}  // namespace
