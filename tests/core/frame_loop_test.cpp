// NES::emulate_frame: the order of board calls, vertical blank and NMI, the
// APU's interrupts through the machine's pending entry, the cycle bookkeeping
// and the draw flag.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/nes_fixture.h"

using namespace nes_test;

namespace {

// CLI; LDA #$80; STA $2000; LDA #$00; STA $4017; JMP *  (NMI and frame IRQ on)
prg32 irq_and_nmi_program(bool cli = true) {
    prg32 p = idle_program();
    p.put(0x8000, {uint8_t(cli ? 0x58 : 0xEA), 0xA9, 0x80, 0x8D, 0x00, 0x20, 0xA9, 0x00, 0x8D, 0x17, 0x40, 0x4C,
                   0x0B, 0x80});
    return p;
}


std::vector<board_call> expected_sequence(int last_line) {
    std::vector<board_call> seq;
    for (int line = 0; line <= last_line; ++line) {
        if (line == 241) seq.push_back({board_call::vblank});
        seq.push_back({board_call::scanline, line});
    }
    return seq;
}

TEST(FrameLoopSequence, BoardCallsNmiAndFrameIrqInOrder) {
    machine m(program_image(irq_and_nmi_program()));
    recording_board* b = m.with_recorder();
    for (int frame = 1; frame <= 3; ++frame) {
        b->calls.clear();
        EXPECT_EQ(m.nes->emulate_frame(1), 1);
        const auto calls = b->frame_calls();
        ASSERT_EQ(calls, expected_sequence(261)) << "frame " << frame;
        const uint8_t before = static_cast<uint8_t>(frame - 1);
        for (const board_call& c : calls) {
            if (c.kind == board_call::vblank) {
                EXPECT_TRUE(c.status & 0x80);
                EXPECT_EQ(c.nmi_count, before) << "NMI comes after the board's vblank call";
                continue;
            }
            const int line = c.arg;
            // Frame IRQ after line 239: its handler runs in line 240.
            EXPECT_EQ(c.irq_count, line >= 240 ? frame : before) << "line " << line;
            // NMI at line 241, before the board sees that line.
            EXPECT_EQ(c.nmi_count, line >= 241 ? frame : before) << "line " << line;
            const bool in_vblank = line >= 241 && line < 261;
            EXPECT_EQ((c.status & 0x80) != 0, in_vblank) << "line " << line;
        }
    }
}

TEST(FrameLoopSequence, PalRunsThreeHundredTwelveLines) {
    setting_scope<uint32_t> pal(g_settings.ForcePAL, 1u);
    machine m(program_image(irq_and_nmi_program()));
    recording_board* b = m.with_recorder();
    ASSERT_EQ(m.nes->pal, 1);
    m.nes->emulate_frame(0);
    const auto calls = b->frame_calls();
    ASSERT_EQ(calls, expected_sequence(311));
    for (const board_call& c : calls) {
        if (c.kind != board_call::scanline) continue;
        EXPECT_EQ((c.status & 0x80) != 0, c.arg >= 241 && c.arg < 311) << c.arg;
    }
}

TEST(FrameLoopSequence, LastLineClearsVblankSpriteZeroAndOverflow) {
    machine m(program_image(idle_program(false)));
    recording_board* b = m.with_recorder();
    m.nes->emulate_frame(0);
    m.nes->ppu->regs[2] = 0xE0;
    b->calls.clear();
    m.nes->emulate_frame(0);  // rendering is off: only the frame loop touches the flags
    const auto lines = b->of(board_call::scanline);
    EXPECT_EQ(lines[260].status & 0xE0, 0xE0);
    EXPECT_EQ(lines[261].status & 0xE0, 0x00);
}

// A program that waits for the overflow flag: nine sprites on lines 100-107
// by sprite DMA, rendering on, then LDA $2002 / AND #$20 until it shows; then
// it waits for the flag to go again (end of vertical blank).
TEST(FrameLoopSequence, AProgramWaitingForSpriteOverflowGoesOn) {
    prg32 p = idle_program(false);
    p.put(0x8000, {0xA2, 0x00,                     // LDX #0
                   0xA9, 0xF0, 0x9D, 0x00, 0x02,   // fill: LDA #$F0; STA $0200,X (all below the picture)
                   0xE8, 0xD0, 0xF8,               // INX; BNE fill
                   0xA2, 0x00,                     // LDX #0
                   0xA9, 0x63, 0x9D, 0x00, 0x02,   // nine: LDA #99; STA $0200,X (top line 100)
                   0xE8, 0xE8, 0xE8, 0xE8,         // X += 4
                   0xE0, 0x24, 0xD0, 0xF3,         // CPX #36; BNE nine
                   0xA9, 0x02, 0x8D, 0x14, 0x40,   // LDA #2; STA $4014
                   0xA9, 0x10, 0x8D, 0x01, 0x20,   // LDA #$10; STA $2001 (sprites on)
                   0xAD, 0x02, 0x20,               // wait: LDA $2002
                   0x29, 0x20, 0xF0, 0xF9,         // AND #$20; BEQ wait
                   0xE6, 0x20,                     // INC $20
                   0xAD, 0x02, 0x20,               // gone: LDA $2002
                   0x29, 0x20, 0xD0, 0xF9,         // AND #$20; BNE gone
                   0xE6, 0x21,                     // INC $21
                   0x4C, 0x35, 0x80});             // JMP *
    machine m(program_image(p));
    for (int f = 0; f < 3; ++f) m.nes->emulate_frame(0);
    EXPECT_EQ(m.nes->ram[0x20], 1) << "the flag came";
    EXPECT_EQ(m.nes->ram[0x21], 1) << "and went at the end of vertical blank";
}

// The float accumulation the frame loop must follow exactly.
struct float_clock {
    float ideal;
    int32_t executed;
    void renormalise() {
        const double whole = std::floor(static_cast<double>(ideal));
        const int64_t n = whole < executed ? static_cast<int64_t>(whole) : executed;
        if (n > 0) {
            ideal -= static_cast<float>(n);
            executed -= static_cast<int32_t>(n);
        }
    }
};

void check_cycle_bookkeeping(bool pal) {
    setting_scope<uint32_t> pal_setting(g_settings.ForcePAL, pal ? 1u : 0u);
    machine m(program_image(irq_and_nmi_program()));
    recording_board* b = m.with_recorder();
    const float cpl = m.nes->cycles_per_line;
    const int last = pal ? 311 : 261;
    for (int frame = 0; frame < 6; ++frame) {
        b->calls.clear();
        float_clock sim{m.nes->ideal_cycles, m.nes->executed_cycles};
        sim.renormalise();
        const int32_t start_exec = sim.executed;
        const uint32_t start_total = g_cpu_context.total_cycles;
        m.nes->emulate_frame(static_cast<uint8_t>(frame & 1));
        const auto lines = b->of(board_call::scanline);
        ASSERT_EQ(static_cast<int>(lines.size()), last + 1);
        for (const board_call& c : lines) {
            if (c.arg == 241) {
                sim.ideal += 1.0f;
                sim.ideal += cpl - 1.0f;
            } else {
                sim.ideal += cpl;
            }
            EXPECT_EQ(c.ideal, sim.ideal) << "frame " << frame << " line " << c.arg;
            const int32_t target = static_cast<int32_t>(sim.ideal);
            // The CPU reached the line's target and overshot by less than an instruction.
            EXPECT_GE(c.executed, target) << "line " << c.arg;
            EXPECT_LT(c.executed - target, 7) << "line " << c.arg;
        }
        EXPECT_EQ(m.nes->ideal_cycles, sim.ideal);
        EXPECT_EQ(static_cast<int32_t>(g_cpu_context.total_cycles - start_total),
                  m.nes->executed_cycles - start_exec);
        if (frame == 0) {
            // From a zero start: the truncated product plus the last overshoot.
            // NTSC: 29,780. PAL's float sum ends just under 35,464.
            const int32_t whole = pal ? 35463 : 29780;
            // Single-precision sums drift a little from the product, never by a cycle.
            EXPECT_NEAR(m.nes->ideal_cycles, (last + 1) * 113.66667, 0.25);
            EXPECT_EQ(static_cast<int32_t>(m.nes->ideal_cycles), whole);
            EXPECT_GE(m.nes->executed_cycles, whole);
            EXPECT_LT(m.nes->executed_cycles, whole + 7);
        }
    }
    // Renormalising keeps both counters near one frame.
    EXPECT_LT(m.nes->ideal_cycles, (last + 2) * 114.0f);
}

TEST(FrameLoopCycles, NtscMatchesFloatSimulation) { check_cycle_bookkeeping(false); }
TEST(FrameLoopCycles, PalMatchesFloatSimulation) { check_cycle_bookkeeping(true); }

TEST(FrameLoopCycles, TableSpeedsFollowTheirRate) {
    machine m(program_image(idle_program(false)));
    m.nes->rom->crc = 0x58507bc9;  // 160 cycles a line
    m.nes->reset();
    ASSERT_EQ(m.nes->cycles_per_line, 160.0f);
    m.nes->emulate_frame(0);
    EXPECT_EQ(m.nes->ideal_cycles, 262 * 160.0f);
    EXPECT_GE(m.nes->executed_cycles, 262 * 160);
}

TEST(FrameLoopDraw, LockFailureSuppressesDrawingOnly) {
    machine m(program_image(idle_program(false)));
    recording_board* b = m.with_recorder();
    for (uint8_t exact : {0, 1}) {
        m.nes->exact_render = exact;
        m.screen.lock_ok = false;
        std::fill(m.screen.buffer.begin(), m.screen.buffer.end(), 0xEE);
        const int locks = m.screen.locks, unlocks = m.screen.unlocks;
        b->calls.clear();
        EXPECT_EQ(m.nes->emulate_frame(1), 0);
        EXPECT_EQ(m.screen.locks, locks + 1);
        EXPECT_EQ(m.screen.unlocks, unlocks);
        EXPECT_EQ(b->of(board_call::scanline).size(), 262u);
        EXPECT_TRUE(std::all_of(m.screen.buffer.begin(), m.screen.buffer.end(), [](uint8_t v) { return v == 0xEE; }));
        EXPECT_EQ(m.nes->ppu->out_pixels, nullptr);
    }
}

TEST(FrameLoopDraw, DrawnAndUndrawnFrames) {
    machine m(program_image(idle_program(false)));
    for (uint8_t exact : {0, 1}) {
        m.nes->exact_render = exact;
        m.screen.lock_ok = true;
        std::fill(m.screen.buffer.begin(), m.screen.buffer.end(), 0xEE);
        int locks = m.screen.locks, unlocks = m.screen.unlocks;
        EXPECT_EQ(m.nes->emulate_frame(0), 0);
        EXPECT_EQ(m.screen.locks, locks);  // not drawing: no lock at all
        EXPECT_TRUE(std::all_of(m.screen.buffer.begin(), m.screen.buffer.end(), [](uint8_t v) { return v == 0xEE; }));
        EXPECT_EQ(m.nes->emulate_frame(1), 1);
        EXPECT_EQ(m.screen.locks, locks + 1);
        EXPECT_EQ(m.screen.unlocks, unlocks + 1);
        // Rendering off: every visible line shows the backdrop colour.
        const uint8_t backdrop = m.nes->ppu->bg_palette[0];
        for (int y = 0; y < 240; ++y)
            for (int x = 8; x < 264; ++x) ASSERT_EQ(m.screen.buffer[y * 272 + x], backdrop) << exact << " " << y << "," << x;
        EXPECT_EQ(m.nes->ppu->out_pixels, nullptr);
    }
}

// A manager that claims success but hands out a buffer the renderers cannot use.
class tiny_screen : public test_screen {
public:
    bool lock(frame_buffer_desc& d) override {
        ++locks;
        d = {buffer.data(), 16, 16, 16};
        return true;
    }
};

TEST(FrameLoopDraw, UnusableBufferIsNotDrawnInto) {
    temp_dir dir;
    tiny_screen screen;
    test_sound sound;
    const std::string path = dir.write("g.nes", kit::build_ines(program_image(idle_program(false))));
    NES nes(path.c_str(), &screen, &sound);
    EXPECT_EQ(nes.emulate_frame(1), 0);
    EXPECT_EQ(screen.unlocks, 1);  // locked, so released again
}

struct irq_case {
    const char* name;
    int value_4017;  // -1: never written after reset (0xFF)
    bool interrupt;
};

class FrameLoopIrq : public ::testing::TestWithParam<irq_case> {};

TEST_P(FrameLoopIrq, FrameInterruptPendsWhileIIsSet) {
    machine m(program_image(idle_program(false)));  // I stays set
    if (GetParam().value_4017 >= 0) m.nes->write_memory(0x4017, static_cast<uint8_t>(GetParam().value_4017));
    const uint8_t s = g_cpu_context.s;
    m.nes->emulate_frame(0);
    EXPECT_EQ(g_cpu_context.irq_pending, GetParam().interrupt ? 1 : 0);
    EXPECT_EQ(g_cpu_context.s, s) << "nothing pushed while I is set";
    EXPECT_EQ(m.nes->ram[0x11], 0);
}

TEST_P(FrameLoopIrq, FrameInterruptTakenWhenIIsClear) {
    machine m(program_image(idle_program(true)));
    if (GetParam().value_4017 >= 0) m.nes->write_memory(0x4017, static_cast<uint8_t>(GetParam().value_4017));
    for (int f = 0; f < 3; ++f) m.nes->emulate_frame(0);
    EXPECT_EQ(m.nes->ram[0x11], GetParam().interrupt ? 3 : 0);
    EXPECT_EQ(g_cpu_context.irq_pending, 0);
}

INSTANTIATE_TEST_SUITE_P(Values4017, FrameLoopIrq,
                         ::testing::Values(irq_case{"never_written", -1, false}, irq_case{"zero", 0x00, true},
                                           irq_case{"inhibit", 0x40, false}, irq_case{"five_step", 0x80, false},
                                           irq_case{"low_bits", 0x3F, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameLoopIrqPending, PendingFrameIrqTakenOnceIClears) {
    // SEI-free program that clears I only after the first frame: LDA $12; BEQ *-2; CLI; JMP *
    prg32 p = idle_program();
    p.put(0x8000, {0xA5, 0x12, 0xF0, 0xFC, 0x58, 0x4C, 0x05, 0x80});
    machine m(program_image(p));
    m.nes->write_memory(0x4017, 0x00);
    m.nes->emulate_frame(0);
    EXPECT_EQ(g_cpu_context.irq_pending, 1);
    EXPECT_EQ(m.nes->ram[0x11], 0);
    m.nes->ram[0x12] = 1;  // let it reach CLI
    m.nes->emulate_frame(0);
    EXPECT_GE(m.nes->ram[0x11], 1);
}

// A game that masks the frame interrupt before it clears I: the interrupt the
// counter raised while I was set must not arrive after the CLI.
TEST(FrameLoopIrqPending, InhibitingDropsAPendingFrameIrq) {
    // LDA $12; BEQ *-2; LDA #$40; STA $4017; CLI; JMP *
    prg32 p = idle_program();
    p.put(0x8000, {0xA5, 0x12, 0xF0, 0xFC, 0xA9, 0x40, 0x8D, 0x17, 0x40, 0x58, 0x4C, 0x0A, 0x80});
    machine m(program_image(p));
    m.nes->write_memory(0x4017, 0x00);
    m.nes->emulate_frame(0);
    ASSERT_EQ(g_cpu_context.irq_pending, 1);
    m.nes->ram[0x12] = 1;
    for (int f = 0; f < 2; ++f) m.nes->emulate_frame(0);
    EXPECT_EQ(m.nes->ram[0x11], 0) << "no interrupt after the CLI";
    EXPECT_EQ(g_cpu_context.irq_pending, 0);
}

// A write without bit 6 keeps a pending frame interrupt; a DMC interrupt
// pending beside it stays when the frame one is dropped.
TEST(FrameLoopIrqPending, InhibitingKeepsOtherPendingInterrupts) {
    machine n(program_image(idle_program(false)));
    n.nes->write_memory(0x4017, 0x00);
    n.nes->emulate_frame(0);
    n.nes->write_memory(0x4017, 0x80);
    EXPECT_EQ(g_cpu_context.irq_pending, 1) << "bit 6 clear";
    n.nes->write_memory(0x4010, 0x80);
    n.nes->write_memory(0x4013, 0x00);
    n.nes->write_memory(0x4015, 0x10);
    n.nes->write_memory(0x4017, 0x00);
    n.nes->emulate_frame(0);  // frame and DMC both pend
    n.nes->write_memory(0x4017, 0x40);
    EXPECT_EQ(g_cpu_context.irq_pending, 1) << "the DMC interrupt is still due";
}

TEST(FrameLoopIrqPending, JammedCpuTakesNoInterrupt) {
    prg32 p = idle_program();
    p.put(0x8000, {0x02});  // jam
    machine m(program_image(p));
    m.nes->write_memory(0x2000, 0x80);
    m.nes->write_memory(0x4017, 0x00);
    // A one-byte DMC sample that ends at once with its interrupt on.
    m.nes->write_memory(0x4010, 0x80);
    m.nes->write_memory(0x4013, 0x00);
    m.nes->write_memory(0x4015, 0x10);
    const uint8_t s = g_cpu_context.s;
    for (int f = 0; f < 2; ++f) m.nes->emulate_frame(0);
    EXPECT_EQ(g_cpu_context.jammed, 1);
    EXPECT_EQ(g_cpu_context.irq_pending, 0);
    EXPECT_EQ(g_cpu_context.s, s);
    EXPECT_EQ(g_cpu_context.pc, 0x8000u);
}

TEST(FrameLoopIrqPending, DmcInterruptGoesThroughThePendingEntry) {
    machine m(program_image(idle_program(false)));  // I set: the entry pends it
    m.nes->write_memory(0x4017, 0x40);         // no frame interrupt
    m.nes->emulate_frame(0);
    ASSERT_EQ(g_cpu_context.irq_pending, 0);
    m.nes->write_memory(0x4010, 0x80);
    m.nes->write_memory(0x4013, 0x00);
    m.nes->write_memory(0x4015, 0x10);
    m.nes->emulate_frame(0);
    EXPECT_EQ(g_cpu_context.irq_pending, 1);
    EXPECT_EQ(m.nes->read_memory(0x4015) & 0x80, 0x80);
}

}  // namespace
