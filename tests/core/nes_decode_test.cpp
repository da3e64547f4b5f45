// The machine's CPU address decoding, pads, sprite DMA and the $4015 frame bit,
// against a board stand-in that records what reaches it.
#include <gtest/gtest.h>

#include "core/apu_bridge.h"
#include "core/controller.h"
#include "core/cpu_6502.h"
#include "tests/core/nes_fixture.h"

using namespace nes_test;

namespace {


// Fixture that builds a machine from the plain program image and puts in a recording board, so
// each test can see which board entry point a CPU access reached. Members initialize in
// declaration order, so m must come first: nes and board are both taken from it.
class NesDecode : public ::testing::Test {
protected:
    machine m{program_image()};
    NES& nes = *m.nes;
    recording_board* board = m.with_recorder();
};

// Each address is read once and must give its byte with either no board call or exactly one. RAM
// repeats every 2 KB, so $0923, $1123 and $1923 all land on ram[0x123]. $2009 and $3FF9 masked
// with $E007 give $2001, which returns the 0x1E written below. The $4018-$5FFF expectations assume
// the recorder answers 0xA0 xor the low address byte; $6000-$8000 read through the page table and
// also report a hook call.
TEST_F(NesDecode, ReadsReachTheirRange) {
    nes.ram[0x123] = 0x5A;
    nes.sram[0x0456] = 0x77;
    nes.ppu->regs[2] = 0x80;
    nes.ppu->write_register(0x2001, 0x1E);
    struct {
        uint16_t address;
        uint8_t expected;
        bool board_read;  // reached read_4018_5fff
        bool board_hook;  // reached read_6000_7fff_hook
    } cases[] = {
        {0x0123, 0x5A, false, false},
        {0x0923, 0x5A, false, false},
        {0x1123, 0x5A, false, false},
        {0x1923, 0x5A, false, false},
        {0x2009, 0x1E, false, false},  // $2001 through the mirror
        {0x3FF9, 0x1E, false, false},
        {0x4018, 0xA0 ^ 0x18, true, false},
        {0x41FF, 0xA0 ^ 0xFF, true, false},
        {0x5FFF, 0xA0 ^ 0xFF, true, false},
        {0x6456, 0x77, false, true},
        {0x7FFF, 0x00, false, true},
        {0x8000, 0x58, false, true},  // through the page table like any other
    };
    for (const auto& c : cases) {
        board->calls.clear();
        EXPECT_EQ(nes.read_memory(c.address), c.expected) << std::hex << c.address;
        // ASSERT stops the case before calls[0] is indexed on an empty list.
        ASSERT_EQ(board->calls.size(), (c.board_read || c.board_hook) ? 1u : 0u) << std::hex << c.address;
        if (c.board_read) {
            EXPECT_EQ(board->calls[0], (board_call{board_call::read_4018, c.address}));
        }
        if (c.board_hook) {
            EXPECT_EQ(board->calls[0], (board_call{board_call::hook_6000, c.address}));
        }
    }
}

// The first read through $3FFA returns 0xC0 and clears bit 7; the second gives 0x40, so vertical
// blank was cleared once and bit 6 kept.
TEST_F(NesDecode, StatusReadThroughMirrorClearsVblankOnce) {
    nes.ppu->regs[2] = 0xC0;
    EXPECT_EQ(nes.read_memory(0x3FFA), 0xC0);  // $3FFA & $E007 = $2002
    EXPECT_EQ(nes.read_memory(0x2002), 0x40);
}

// The quiet answers agree with what read_memory does: quiet means the read
// gives that byte and changes nothing.
TEST_F(NesDecode, QuietReadsAreTheReadsThatChangeNothing) {
    // cpu_quiet_read returns 1 with the byte when a read changes nothing, 0 when reading that
    // address now would change state, and -1 for addresses this test expects never to be quiet.
    // Here $2002 with bit 7 set gives 0; once read_memory clears it, $3FFA gives 1 and 0x40, and
    // regs[2] stays 0x40.
    ASSERT_EQ(g_cpu_quiet_read, cpu_quiet_read);
    nes.ram[0x123] = 0x5A;
    uint8_t v = 0;
    EXPECT_EQ(cpu_quiet_read(0x1123, &v), 1);
    EXPECT_EQ(v, 0x5A);

    nes.ppu->regs[2] = 0xC0;
    EXPECT_EQ(cpu_quiet_read(0x2002, &v), 0) << "the read would clear vertical blank";
    EXPECT_EQ(nes.read_memory(0x2002), 0xC0);
    EXPECT_EQ(cpu_quiet_read(0x3FFA, &v), 1);
    EXPECT_EQ(v, 0x40);
    EXPECT_EQ(nes.read_memory(0x3FFA), 0x40);
    EXPECT_EQ(nes.ppu->regs[2], 0x40);

    // One $2005 write sets the write toggle, which a $2002 read would reset, so the quiet read
    // refuses; after a real read clears the toggle it answers 1.
    nes.write_memory(0x2005, 0x10);
    EXPECT_EQ(cpu_quiet_read(0x2002, &v), 0) << "the read would reset the write toggle";
    nes.read_memory(0x2002);
    EXPECT_EQ(cpu_quiet_read(0x2002, &v), 1);

    // These addresses answer -1 whatever the state set up above.
    for (uint16_t a : {0x2007, 0x2000, 0x4015, 0x4016, 0x4018, 0x6000}) EXPECT_EQ(cpu_quiet_read(a, &v), -1) << std::hex << a;
}

// $3FFE masks to $2006: the read returns the last byte written, 0x21, and the toggle stays 1 after
// the single write.
TEST_F(NesDecode, Read3FFEIsThe2006Register) {
    nes.write_memory(0x2006, 0x21);
    EXPECT_EQ(nes.read_memory(0x3FFE), 0x21);  // the last value written, no side effect
    EXPECT_EQ(nes.ppu->write_toggle, 1);
}

// kind reset stands for no board call; every other kind must arrive exactly once with the address
// and value written.
TEST_F(NesDecode, WritesReachTheirRange) {
    struct {
        uint16_t address;
        uint8_t value;
        board_call::kind_t kind;  // reset = no board call expected
    } cases[] = {
        {0x0000, 0x11, board_call::reset},      {0x0801, 0x12, board_call::reset},
        {0x1FFF, 0x13, board_call::reset},      {0x2009, 0x06, board_call::reset},
        {0x4016, 0x00, board_call::hook_4000},  {0x4017, 0x40, board_call::hook_4000},
        {0x4003, 0x08, board_call::hook_4000},  {0x4018, 0x21, board_call::write_4018},
        {0x5FFF, 0x22, board_call::write_4018}, {0x6123, 0x23, board_call::write_6000},
        {0x7FFF, 0x24, board_call::write_6000}, {0x8000, 0x25, board_call::write_8000},
        {0xFFFF, 0x26, board_call::write_8000},
    };
    for (const auto& c : cases) {
        board->calls.clear();
        nes.write_memory(c.address, c.value);
        if (c.kind == board_call::reset) {
            EXPECT_TRUE(board->calls.empty()) << std::hex << c.address;
        } else {
            ASSERT_EQ(board->calls.size(), 1u) << std::hex << c.address;
            EXPECT_EQ(board->calls[0], (board_call{c.kind, c.address, c.value})) << std::hex << c.address;
        }
    }
    // Mirror traces: $0801 lands in ram[1], $1FFF in ram[0x7FF], $2009 in regs[1], $6123 in
    // sram[0x123] and $7FFF in sram[0x1FFF].
    EXPECT_EQ(nes.ram[0x000], 0x11);
    EXPECT_EQ(nes.ram[0x001], 0x12);
    EXPECT_EQ(nes.ram[0x7FF], 0x13);
    EXPECT_EQ(nes.ppu->regs[1], 0x06);
    EXPECT_EQ(nes.sram[0x123], 0x23);
    EXPECT_EQ(nes.sram[0x1FFF], 0x24);
    EXPECT_EQ(nes.last_4017, 0x40);
    // $8000-$FFFF stores nothing: the ROM keeps its bytes.
    EXPECT_EQ(nes.rom->prg[0], 0x58);
    // 0x58 and 0x91 are the program image's bytes; the 0x25 and 0x26 written to $8000 and $FFFF
    // did not replace them.
    EXPECT_EQ(nes.rom->prg[0x7FFF], 0x91);
}

// With page 3 ($6000-$7FFF) mapped onto PRG ROM, writes still go to work RAM while reads follow
// the page and return the ROM byte 0xEA, still reporting the hook.
TEST_F(NesDecode, WorkRamTakesWritesUnderMappedRom) {
    board->set_prg_page_6000(0);
    ASSERT_EQ(g_cpu_context.page[3], nes.rom->prg);
    nes.write_memory(0x6123, 0x99);
    EXPECT_EQ(nes.sram[0x123], 0x99);
    EXPECT_EQ(nes.rom->prg[0x123], 0xEA);
    EXPECT_EQ(nes.read_memory(0x6123), 0xEA);  // reads follow the page
    EXPECT_EQ(board->calls.back(), (board_call{board_call::hook_6000, 0x6123}));
}

// The $4014 hook is called after the machine has handled the write, so dma_page already holds 2
// when the board sees it.
TEST_F(NesDecode, HookAfterIoWriteSeesTheMachineUpdated) {
    nes.write_memory(0x4014, 0x02);
    ASSERT_EQ(board->calls.size(), 1u);
    EXPECT_EQ(board->calls[0], (board_call{board_call::hook_4000, 0x4014, 0x02}));
    EXPECT_EQ(nes.ppu->dma_page, 0x02);
}

// One button set and the bits expected back. The cases show opposite directions cancel: up+down
// (0x30) and left+right (0xC0) read as 0, and all buttons 0xFF read 0x0F.
struct pad_case {
    const char* name;
    uint8_t buttons;
    uint8_t seen;  // the eight bits read, A first
};

class NesPads : public NesDecode, public ::testing::WithParamInterface<pad_case> {};

// Strobe high then low latches the pad; read i supplies bit i of got.
TEST_P(NesPads, LatchOnFallingEdgeAndShiftEightBits) {
    pad p1;
    p1.buttons = GetParam().buttons;
    nes.set_controller1(&p1);
    nes.write_memory(0x4016, 1);
    nes.write_memory(0x4016, 0);
    uint8_t got = 0;
    for (int i = 0; i < 8; ++i) got |= static_cast<uint8_t>((nes.read_memory(0x4016) & 1) << i);
    EXPECT_EQ(got, GetParam().seen);
    // A standard pad reads 1 once its eight buttons are out; bits 1-7 are the
    // open bus ($40).
    EXPECT_EQ(nes.read_memory(0x4016), 0x41) << "ninth read";
    EXPECT_EQ(nes.read_memory(0x4016), 0x41) << "tenth read";
}

// Each case's name becomes the test name suffix.
INSTANTIATE_TEST_SUITE_P(Buttons, NesPads,
                         ::testing::Values(pad_case{"none", 0x00, 0x00}, pad_case{"a_start", 0x09, 0x09},
                                           pad_case{"up_down", 0x30, 0x00}, pad_case{"left_right", 0xC0, 0x00},
                                           pad_case{"up_down_plus_a", 0x31, 0x01},
                                           pad_case{"all", 0xFF, 0x0F}, pad_case{"up_left", 0x50, 0x50},
                                           pad_case{"down_right_b", 0xA2, 0xA2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a 1-to-0 step on $4016 latches. A 0 with no prior 1 latches nothing (read gives 0x40), a
// second 1 leaves the shift register alone, the fall latches NES_A, and a further 0 does not latch
// the new NES_B.
TEST_F(NesDecode, PadLatchNeedsTheOneToZeroEdge) {
    pad p1;
    p1.buttons = NES_A;
    nes.set_controller1(&p1);
    nes.write_memory(0x4016, 0);  // no strobe before: nothing latched
    EXPECT_EQ(nes.read_memory(0x4016), 0x40);
    const uint8_t before = nes.pad1_shift;
    nes.write_memory(0x4016, 1);
    nes.write_memory(0x4016, 1);  // still high
    EXPECT_EQ(nes.pad1_shift, before);
    nes.write_memory(0x4016, 0);
    EXPECT_EQ(nes.pad1_shift, NES_A);
    p1.buttons = NES_B;
    nes.write_memory(0x4016, 0);  // second zero: no new latch
    EXPECT_EQ(nes.pad1_shift, NES_A);
}

// With no second pad, the register still shifts its old contents out: 0x05 = 0b101 reads 1,0,1,0
// as 0x41,0x40,0x41,0x40, zeros fill in behind, and reset clears it.
TEST_F(NesDecode, UnsetPadKeepsShifting) {
    pad p1;
    p1.buttons = 0xFF;
    nes.set_controller1(&p1);
    nes.pad2_shift = 0x05;  // whatever the register held
    nes.write_memory(0x4016, 1);
    nes.write_memory(0x4016, 0);
    EXPECT_EQ(nes.pad2_shift, 0x05);
    EXPECT_EQ(nes.read_memory(0x4017), 0x41);
    EXPECT_EQ(nes.read_memory(0x4017), 0x40);
    EXPECT_EQ(nes.read_memory(0x4017), 0x41);
    EXPECT_EQ(nes.read_memory(0x4017), 0x40);
    EXPECT_EQ(nes.pad2_shift, 0) << "no pad there: zeros come in";
    nes.reset();
    EXPECT_EQ(nes.pad2_shift, 0);
    EXPECT_EQ(nes.read_memory(0x4017), 0x40);
}

// Pad 2 shifts through $4017 on its own; pad 1's register still shows A as its first bit, 0x41.
TEST_F(NesDecode, SecondPadReadsThrough4017) {
    pad p1, p2;
    p1.buttons = NES_A;
    p2.buttons = NES_B | NES_RIGHT;
    nes.set_controller1(&p1);
    nes.set_controller2(&p2);
    nes.write_memory(0x4016, 1);
    nes.write_memory(0x4016, 0);
    uint8_t got = 0;
    for (int i = 0; i < 8; ++i) got |= static_cast<uint8_t>((nes.read_memory(0x4017) & 1) << i);
    EXPECT_EQ(got, NES_B | NES_RIGHT);
    EXPECT_EQ(nes.read_memory(0x4016), 0x41);
}

// A read loop that compares the whole byte, as some games do: CMP #$41 sets
// carry only for a pressed button when the upper bits read $40.
TEST(NesPadProgram, WholeByteCompareSeesEveryPress) {
    // CMP #$41 sets carry only when a read is 0x41 (pressed, upper bits $40), and ROL $20 moves
    // that carry in, so the first read ends at bit 7. With A, START and RIGHT at bits 0, 3 and 7,
    // reads 1, 4 and 8 are pressed, giving 0x80 | 0x10 | 0x01. The program is 27 bytes, so JMP
    // $801B jumps to itself.
    prg32 p = idle_program();
    p.put(0x8000, {0xA9, 0x01, 0x8D, 0x16, 0x40,   // LDA #1; STA $4016
                   0xA9, 0x00, 0x8D, 0x16, 0x40,   // LDA #0; STA $4016
                   0xA2, 0x08,                     // LDX #8
                   0xAD, 0x16, 0x40,               // loop: LDA $4016
                   0xC9, 0x41,                     // CMP #$41
                   0x26, 0x20,                     // ROL $20
                   0xCA, 0xD0, 0xF6,               // DEX; BNE loop
                   0xAD, 0x16, 0x40, 0x85, 0x21,   // LDA $4016; STA $21 (ninth read)
                   0x4C, 0x1B, 0x80});             // JMP *
    machine m(program_image(p));
    pad p1;
    p1.buttons = NES_A | NES_START | NES_RIGHT;
    m.nes->set_controller1(&p1);
    m.nes->emulate_frame(0);
    // Bits in read order, the first (A) highest.
    EXPECT_EQ(m.nes->ram[0x20], 0x80 | 0x10 | 0x01);
    EXPECT_EQ(m.nes->ram[0x21], 0x41);
}

// $4014 picks the 256-byte source page. Page $0F maps to $0F00 & $7FF = $700 and $12 to $200;
// $20-$5F read the dummy page; $7F is sram + $1F00 and $C3 is prg + $4300. Each transfer adds 512
// stall cycles, and $4014 reads back the page written.
TEST_F(NesDecode, SpriteDmaCopiesFromEachSourceRange) {
    for (int i = 0; i < 0x800; ++i) nes.ram[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    for (int i = 0; i < 0x2000; ++i) nes.sram[i] = static_cast<uint8_t>(i ^ 0x5C);
    for (int i = 0; i < 0x8000; ++i) nes.rom->prg[i] = static_cast<uint8_t>((i * 13) >> 3);
    struct {
        uint8_t page;
        const uint8_t* source;
    } cases[] = {
        {0x00, nes.ram},
        {0x07, nes.ram + 0x700},
        {0x0F, nes.ram + 0x700},  // the RAM mirror
        {0x1F, nes.ram + 0x700},
        {0x12, nes.ram + 0x200},
        {0x20, g_cpu_dummy_page},  // nothing mapped at $2000-$5FFF
        {0x5F, g_cpu_dummy_page},
        {0x60, nes.sram},
        {0x7F, nes.sram + 0x1F00},
        {0x80, nes.rom->prg},
        {0xC3, nes.rom->prg + 0x4300},
        {0xFF, nes.rom->prg + 0x7F00},
    };
    for (const auto& c : cases) {
        // The 0xCD fill keeps bytes left by the previous case from passing the compare.
        std::memset(nes.ppu->sprite_ram, 0xCD, 256);
        const int32_t stall = g_cpu_context.stall_cycles;
        nes.write_memory(0x4014, c.page);
        EXPECT_EQ(std::memcmp(nes.ppu->sprite_ram, c.source, 256), 0) << std::hex << int(c.page);
        EXPECT_EQ(g_cpu_context.stall_cycles, stall + 512);
        EXPECT_EQ(nes.read_memory(0x4014), c.page);
    }
}

// last_4017 starts at 0xFF, so bit 6 of $4015 starts clear. It is set after 0x00 and 0x3F and
// clear after 0x40, 0x80 and 0xC0, so it is set only when bits 6 and 7 of the last $4017 write are
// both 0; reg_shadow[23] is the $4017 slot.
TEST_F(NesDecode, FrameIrqBitOf4015FollowsLast4017) {
    ASSERT_NE(nes.apu->core, nullptr);
    EXPECT_EQ(nes.last_4017, 0xFF);
    EXPECT_EQ(nes.read_memory(0x4015) & 0x40, 0);
    struct {
        uint8_t value;
        bool bit6;
    } cases[] = {{0x00, true}, {0x40, false}, {0x80, false}, {0xC0, false}, {0x3F, true}, {0x00, true}};
    for (const auto& c : cases) {
        nes.write_memory(0x4017, c.value);
        EXPECT_EQ(nes.last_4017, c.value);
        EXPECT_EQ(nes.apu->reg_shadow[23], c.value);
        for (int i = 0; i < 3; ++i)  // reading clears nothing
            EXPECT_EQ((nes.read_memory(0x4015) & 0x40) != 0, c.bit6) << std::hex << int(c.value);
    }
}

// reg_shadow is indexed by the low byte of the address; the write-only registers $4000 and $4013
// read back 0x40, the high byte of their address.
TEST_F(NesDecode, ApuStatusAndShadowWithCore) {
    ASSERT_NE(nes.apu->core, nullptr);
    nes.write_memory(0x4015, 0x01);
    nes.write_memory(0x4003, 0x08);
    EXPECT_EQ(nes.read_memory(0x4015) & 0x01, 0x01);
    EXPECT_EQ(nes.apu->reg_shadow[0x15], 0x01);
    EXPECT_EQ(nes.apu->reg_shadow[0x03], 0x08);
    EXPECT_EQ(nes.read_memory(0x4000), 0x40);  // address >> 8
    EXPECT_EQ(nes.read_memory(0x4013), 0x40);
}

// With no core, writes are not shadowed and reads give 0, except that $4015 bit 6 still follows
// last_4017: writing 0x00 makes it read 0x40. The saved core is put back at the end.
TEST_F(NesDecode, WithoutApuCoreTheRegistersAreQuiet) {
    // The core can go away (a failed re-creation); the machine must not use it then.
    apu_core* saved = nes.apu->core;
    nes.apu->core = nullptr;
    nes.write_memory(0x4000, 0x3F);
    EXPECT_EQ(nes.apu->reg_shadow[0], 0);
    EXPECT_EQ(nes.read_memory(0x4000), 0);
    EXPECT_EQ(nes.read_memory(0x4015), 0);
    nes.write_memory(0x4017, 0x00);
    EXPECT_EQ(nes.read_memory(0x4015), 0x40);
    nes.apu->core = saved;
}

// ---- the emulator interface

class counting_emulator : public emulator {
public:
    // Counts the freeze and thaw hooks; the other overrides return fixed empty values.
    int freezes = 0, thaws = 0;
    const char* get_rom_name() override { return ""; }
    const char* get_rom_filename() override { return ""; }
    const char* get_rom_directory() override { return ""; }
    int load_state(const char*) override { return 0; }
    int save_state(const char*) override { return 0; }
    uint8_t emulate_frame(uint8_t) override { return 0; }
    double get_frame_rate() override { return 0; }
    void reset() override {}
    void on_freeze() override { ++freezes; }
    void on_thaw() override { ++thaws; }
};

// on_freeze fires only when freeze_count leaves 0 and on_thaw only when it comes back to 0; thaw
// returns true once the count is 0. A thaw at 0 or below sets the count to 0 and fires no hook.
TEST(NesEmulator, FreezeCountsAndHooksFireAtTheEdges) {
    counting_emulator e;
    EXPECT_TRUE(e.thaw());  // without a freeze: stays 0, no hook
    EXPECT_EQ(e.freeze_count, 0);
    EXPECT_EQ(e.thaws, 0);
    e.freeze();
    e.freeze();
    EXPECT_EQ(e.freeze_count, 2);
    EXPECT_EQ(e.freezes, 1);
    EXPECT_FALSE(e.thaw());
    EXPECT_EQ(e.thaws, 0);
    EXPECT_TRUE(e.thaw());
    EXPECT_EQ(e.thaws, 1);
    EXPECT_EQ(e.freeze_count, 0);
    e.freeze_count = -3;  // a corrupted count recovers without a hook
    EXPECT_TRUE(e.thaw());
    EXPECT_EQ(e.freeze_count, 0);
    EXPECT_EQ(e.thaws, 1);
}

// The calls after the checks need only return.
TEST(NesEmulator, DefaultsOfTheInterface) {
    counting_emulator e;
    EXPECT_EQ(e.get_rom_image(), nullptr);
    EXPECT_FALSE(e.sound_enabled());
    EXPECT_FALSE(e.probe_sound());
    EXPECT_EQ(e.get_sample_rate(), 0);
    e.set_controller1(nullptr);
    e.enable_sound(true);
    e.reserved_op();
}

// Sound is reset on the first freeze only. The thaw from 2 to 1 leaves last_position at 0; the
// last thaw copies the sound position 1234.
TEST_F(NesDecode, FreezeResetsSoundAndThawNotesPosition) {
    const int before = m.sound.resets;
    nes.freeze();
    EXPECT_EQ(m.sound.resets, before + 1);
    nes.freeze();
    EXPECT_EQ(m.sound.resets, before + 1);
    m.sound.position = 1234;
    nes.thaw();
    EXPECT_EQ(nes.apu->last_position, 0);
    nes.thaw();
    EXPECT_EQ(nes.apu->last_position, 1234);
}

// NTSC rate 60000/1001 is about 59.94 frames a second; with pal set, 50000/1001 is about 49.95.
TEST_F(NesDecode, NamesFrameRateAndImage) {
    EXPECT_STREQ(nes.get_rom_name(), "game");
    EXPECT_STREQ(nes.get_rom_filename(), "game.nes");
    EXPECT_EQ(std::string(nes.get_rom_directory()), m.dir.path() + "/");
    EXPECT_EQ(nes.get_rom_image(), nes.rom);
    EXPECT_DOUBLE_EQ(nes.get_frame_rate(), 60000.0 / 1001.0);
    nes.pal = 1;
    EXPECT_DOUBLE_EQ(nes.get_frame_rate(), 50000.0 / 1001.0);
}

TEST_F(NesDecode, ConstructionWiresTheManagers) {
    EXPECT_EQ(m.screen.nes, &nes);
    EXPECT_EQ(m.screen.palette_updates, 1);
    EXPECT_EQ(nes.pad1, nullptr);
    EXPECT_EQ(nes.pad2, nullptr);
    EXPECT_EQ(g_cpu_6502->nes, &nes);
    EXPECT_EQ(nes.ppu->nes, &nes);
    // A plain image without battery or trainer leaves work RAM empty.
    for (uint8_t b : nes.sram) ASSERT_EQ(b, 0);
}

}  // namespace

namespace {

// ---- $2007 writes against the cartridge's CHR

kit::ines chr_rom_image() {
    // An 8 KB CHR ROM filled with 0x3C, so any byte a write changes shows up in the compare.
    kit::ines img = program_image();
    img.chr = std::vector<uint8_t>(8192, 0x3C);
    return img;
}

// Writing 0 to $2000 makes each $2007 write advance the address by one; the two $2006 writes give
// the high then the low byte.
void cpu_write_vram(NES& nes, uint16_t address, std::initializer_list<uint8_t> bytes) {
    nes.write_memory(0x2000, 0x00);
    nes.write_memory(0x2006, static_cast<uint8_t>(address >> 8));
    nes.write_memory(0x2006, static_cast<uint8_t>(address));
    for (uint8_t b : bytes) nes.write_memory(0x2007, b);
}

// 8192 bytes are 512 tiles of 16 bytes; both the raw ROM and its decoded copy must still equal a
// fresh decode of the 0x3C fill.
bool chr_untouched(const NES& nes) {
    std::vector<uint8_t> decoded(8192);
    std::vector<uint8_t> planar(8192, 0x3C);
    decode_chr_tiles(512, planar.data(), decoded.data());
    return std::memcmp(nes.rom->chr, planar.data(), 8192) == 0 &&
           std::memcmp(nes.rom->chr_decoded, decoded.data(), 8192) == 0;
}

TEST(NesChrWrites, ChrRomCartridgeIgnoresPatternWrites) {
    machine m(chr_rom_image());
    ASSERT_EQ(m.nes->ppu->chr_is_rom, 1);
    ASSERT_EQ(m.nes->ppu->page[0], m.nes->rom->chr);
    cpu_write_vram(*m.nes, 0x0000, {0x00, 0xFF, 0x12});
    cpu_write_vram(*m.nes, 0x1FF0, {0x00, 0xFF});
    EXPECT_TRUE(chr_untouched(*m.nes));
}

// Boards that mix CHR ROM and pattern RAM clear chr_is_rom; the ROM pages must
// still keep their bytes, raw and decoded.
TEST(NesChrWrites, RomPagesStayReadOnlyWithChrIsRomCleared) {
    // Pattern-RAM page 0 is mapped at $1000 while $0000 stays on ROM, so the write to $0010 must
    // leave the ROM alone and the one to $1000 lands in vram[0] and its decoded copy.
    machine m(chr_rom_image());
    recording_board* b = m.with_recorder();
    m.nes->ppu->chr_is_rom = 0;
    b->set_vram_page(4, 0);  // $1000 on pattern RAM, the rest on ROM
    cpu_write_vram(*m.nes, 0x0010, {0x00, 0x00, 0x00});
    cpu_write_vram(*m.nes, 0x1000, {0x80});
    EXPECT_TRUE(chr_untouched(*m.nes));
    EXPECT_EQ(m.nes->ppu->vram[0], 0x80);
    EXPECT_EQ(m.nes->ppu->decoded_vram[0], 0x40);
}

// Name table 0 is mapped onto CHR ROM page 3 (3 KB in). Writes to $2000 must not reach the ROM,
// while $2800 still lands in the console RAM at vram[0x2400].
TEST(NesChrWrites, NameTableOnChrRomIsReadOnly) {
    machine m(chr_rom_image());
    recording_board* b = m.with_recorder();
    b->set_nametable_chr_0(3);
    ASSERT_EQ(m.nes->ppu->page[8], m.nes->rom->chr + 3 * 1024);
    cpu_write_vram(*m.nes, 0x2000, {0x01, 0x02});
    EXPECT_TRUE(chr_untouched(*m.nes));
    cpu_write_vram(*m.nes, 0x2800, {0x55});  // the console's own RAM behind $2800
    EXPECT_EQ(m.nes->ppu->vram[0x2400], 0x55);
}

// chr_8k of 0 gives CHR RAM, so the pattern write is stored at vram[0x123] and its decoded bytes
// are updated.
TEST(NesChrWrites, ChrRamCartridgeTakesPatternWrites) {
    kit::ines img = chr_rom_image();
    img.chr_8k = 0;
    machine m(img);
    ASSERT_EQ(m.nes->ppu->chr_is_rom, 0);
    cpu_write_vram(*m.nes, 0x0123, {0xF0});
    EXPECT_EQ(m.nes->ppu->vram[0x123], 0xF0);
    EXPECT_EQ(m.nes->ppu->decoded_vram[0x126], 0x55);  // row 3 low plane, pixels 0-3
    EXPECT_EQ(m.nes->ppu->decoded_vram[0x127], 0x00);
}

}  // namespace
