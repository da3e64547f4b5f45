// The run loop: budgets, interrupts at entry, stall cycles, jam, the
// interrupt entries, context copies and the wrapper.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/cpu_6502.h"
#include "core/cpu_context.h"
#include "support/flat_memory.h"

namespace {

// Handler addresses that run_fixture writes into the vectors at $FFFE and $FFFA, so pc shows which
// entry was taken.
constexpr uint16_t kIrq = 0x9000;
constexpr uint16_t kNmi = 0xA000;

// NOPs at $8000, $9000 (IRQ handler) and $A000 (NMI handler).
struct run_fixture {
    flat_memory m;
    run_fixture() {
        for (int i = 0; i < 0x100; ++i) {
            m.poke(static_cast<uint16_t>(0x8000 + i), 0xEA);
            m.poke(static_cast<uint16_t>(kIrq + i), 0xEA);
            m.poke(static_cast<uint16_t>(kNmi + i), 0xEA);
        }
        m.set_word(0xFFFE, kIrq);
        m.set_word(0xFFFA, kNmi);
        m.start(0x8000, 0x20, 0xFD);
    }
};

// ---------------------------------------------------------------------------
// Budgets, entry interrupt and stall, as one table.

struct budget_case {
    // Inputs are budget, stall, irq_pending and i_flag; ret, stall_after, irq_taken and pc_after
    // are what cpu_execute must produce from them.
    const char* name;
    int32_t budget;
    int32_t stall;
    bool irq_pending;
    bool i_flag;
    int32_t ret;
    int32_t stall_after;
    bool irq_taken;
    uint32_t pc_after;
};

void PrintTo(const budget_case& c, std::ostream* os) { *os << c.name; }

class CpuBudget : public ::testing::TestWithParam<budget_case> {};

TEST_P(CpuBudget, Runs) {
    const budget_case& t = GetParam();
    run_fixture f;
    cpu_context& c = g_cpu_context;
    c.stall_cycles = t.stall;
    c.irq_pending = t.irq_pending;
    c.p = t.i_flag ? 0x24 : 0x20;
    // Starting at 1000 shows that exactly the returned count is added, negative results included.
    c.total_cycles = 1000;
    EXPECT_EQ(cpu_execute(t.budget), t.ret);
    EXPECT_EQ(c.stall_cycles, t.stall_after);
    EXPECT_EQ(c.total_cycles, static_cast<uint32_t>(1000 + t.ret));
    // irq_pending stays set only when an IRQ was pending and not taken.
    EXPECT_EQ(c.irq_pending != 0, t.irq_pending && !t.irq_taken);
    EXPECT_EQ(c.pc, t.pc_after) << std::hex << c.pc;
    // An IRQ taken at $8000 pushes $80 to $01FD and $00 to $01FC, then the status to $01FB,
    // leaving s at $FA.
    if (t.irq_taken) {
        EXPECT_EQ(c.s, 0xFA);
        EXPECT_EQ(f.m.peek(0x01FD), 0x80);
        EXPECT_EQ(f.m.peek(0x01FC), 0x00);
        EXPECT_EQ(f.m.peek(0x01FB), 0x20);  // bit 5 set, B and I clear
        EXPECT_EQ(c.p & 0x14, 0x04);        // I set, held B clear
    } else {
        EXPECT_EQ(c.s, 0xFD);
    }
    EXPECT_EQ(g_cpu_live_pc, nullptr);
}

// OddBudgetOvershoots runs NOPs ending at 2, 4 and 6 cycles and stops once 5 is reached, at $8003.
// StallBurntThenInstructions burns 5 stall cycles, then NOPs reach 7 and 9 against 8. A negative
// budget runs no instruction and adds its size to the stall: NegativeMovesIntoStall ends with 10 +
// 5 = 15. NegativeIrqThenStall also takes the IRQ and ends with 10 + 5 + 7 = 22.
const budget_case kBudgets[] = {
    {"ZeroRunsNothing", 0, 5, true, false, 0, 5, false, 0x8000},
    {"OneRunsOneInstruction", 1, 0, false, false, 2, 0, false, 0x8001},
    {"OddBudgetOvershoots", 5, 0, false, false, 6, 0, false, 0x8003},
    {"IrqAtEntryUsesSmallBudget", 3, 0, true, false, 7, 0, true, kIrq},
    {"IrqAtEntryThenInstructions", 9, 0, true, false, 9, 0, true, kIrq + 1},
    {"IrqWaitsWhileIMasked", 4, 0, true, true, 4, 0, false, 0x8002},
    {"StallBurntThenInstructions", 8, 5, false, false, 9, 0, false, 0x8002},
    {"StallLargerThanBudget", 100, 512, false, false, 100, 412, false, 0x8000},
    {"NegativeRunsNothing", -5, 0, false, false, 0, 0, false, 0x8000},
    {"NegativeStillTakesIrq", -5, 0, true, false, 7, 0, true, kIrq},
    {"NegativeMovesIntoStall", -5, 10, false, false, -5, 15, false, 0x8000},
    {"NegativeIrqThenStall", -5, 10, true, false, -5, 22, true, kIrq},
};
INSTANTIATE_TEST_SUITE_P(Table, CpuBudget, ::testing::ValuesIn(kBudgets),
                         [](const auto& i) { return std::string(i.param.name); });

// Even a zero budget clears D and sets bit 5 while keeping I, so $0C becomes $24.
TEST(CpuRun, ZeroBudgetStillNormalisesStatus) {
    run_fixture f;
    g_cpu_context.p = 0x0C;  // D and I, bit 5 clear
    EXPECT_EQ(cpu_execute(0), 0);
    EXPECT_EQ(g_cpu_context.p, 0x24);
}

// A budget of 1 still completes the first instruction, so all 7 cycles of BRK are returned and
// counted.
TEST(CpuRun, SevenCycleInstructionWithBudgetOne) {
    run_fixture f;
    f.m.poke(0x8000, 0x00);  // BRK
    EXPECT_EQ(cpu_execute(1), 7);
    EXPECT_EQ(g_cpu_context.total_cycles, 7u);
}

// total_cycles is an unsigned 32-bit count: $FFFFFFFE + 4 wraps to 2.
TEST(CpuRun, TotalCyclesWrap) {
    run_fixture f;
    g_cpu_context.total_cycles = 0xFFFFFFFE;
    EXPECT_EQ(cpu_execute(4), 4);
    EXPECT_EQ(g_cpu_context.total_cycles, 2u);
}

// A stall of INT32_MIN is dropped to 0 and the run goes on with two NOPs. A stall of INT32_MAX
// stays there when a negative budget would add to it. An IRQ taken on a budget of INT32_MIN
// returns just its 7 cycles.
TEST(CpuRun, DamagedStallCountsAreHarmless) {
    run_fixture f;
    g_cpu_context.stall_cycles = INT32_MIN;  // would otherwise add 2^31 cycles
    EXPECT_EQ(cpu_execute(4), 4);
    EXPECT_EQ(g_cpu_context.stall_cycles, 0);
    EXPECT_EQ(g_cpu_context.pc, 0x8002u);
    g_cpu_context.stall_cycles = INT32_MAX;
    EXPECT_EQ(cpu_execute(-100), -100);
    EXPECT_EQ(g_cpu_context.stall_cycles, INT32_MAX);  // saturates
    g_cpu_context.stall_cycles = 0;
    g_cpu_context.irq_pending = 1;
    EXPECT_EQ(cpu_execute(INT32_MIN), 7);  // IRQ off the lowest budget: no overflow
}

// ---------------------------------------------------------------------------
// Pending IRQs: CLI, RTI, PLP.

TEST(CpuIrq, PendingSurvivesRunsWhileMasked) {
    run_fixture f;
    g_cpu_context.p = 0x24;
    g_cpu_context.irq_pending = 1;
    for (int i = 0; i < 3; ++i) cpu_execute(114);
    EXPECT_EQ(g_cpu_context.irq_pending, 1);
    EXPECT_EQ(g_cpu_context.s, 0xFD);
}

// CLI takes 2 of the 3 cycles, and the pending IRQ is taken in the same run for 7 more, returning
// 9. The return address pushed is $8001, the NOP after CLI.
TEST(CpuIrq, CliTakesPendingIrqAtOnce) {
    run_fixture f;
    f.m.load(0x8000, {0x58, 0xEA});  // CLI; NOP
    g_cpu_context.p = 0x24;
    g_cpu_context.irq_pending = 1;
    EXPECT_EQ(cpu_execute(3), 9);  // CLI 2, IRQ 7
    EXPECT_EQ(g_cpu_context.pc, kIrq);
    EXPECT_EQ(g_cpu_context.irq_pending, 0);
    EXPECT_EQ(f.m.peek(0x01FC), 0x01);  // return to the instruction after CLI
    EXPECT_EQ(f.m.peek(0x01FB), 0x20);
}

// CLI uses up the budget exactly, so the IRQ waits and is taken at entry to the next run, even
// with a budget of 1.
TEST(CpuIrq, CliWithTwoCyclesLeftLeavesIrqForNextRun) {
    run_fixture f;
    f.m.load(0x8000, {0x58, 0xEA});
    g_cpu_context.p = 0x24;
    g_cpu_context.irq_pending = 1;
    EXPECT_EQ(cpu_execute(2), 2);
    EXPECT_EQ(g_cpu_context.pc, 0x8001u);
    EXPECT_EQ(g_cpu_context.irq_pending, 1);
    EXPECT_EQ(g_cpu_context.p & 0x04, 0);
    EXPECT_EQ(cpu_execute(1), 7);  // taken at entry
    EXPECT_EQ(g_cpu_context.pc, kIrq);
}

// PLP pulls $20 from $01FE and clears I, yet the 4 cycles left go to two NOPs, ending at $8003.
// The IRQ comes only at the next entry.
TEST(CpuIrq, PlpClearingIDoesNotTakeIrqUntilNextRun) {
    run_fixture f;
    f.m.load(0x8000, {0x28, 0xEA, 0xEA, 0xEA});  // PLP; NOPs
    f.m.poke(0x01FE, 0x20);
    g_cpu_context.p = 0x24;
    g_cpu_context.s = 0xFD;
    g_cpu_context.irq_pending = 1;
    EXPECT_EQ(cpu_execute(8), 8);
    EXPECT_EQ(g_cpu_context.pc, 0x8003u);
    EXPECT_EQ(g_cpu_context.irq_pending, 1);
    EXPECT_EQ(cpu_execute(1), 7);
    EXPECT_EQ(g_cpu_context.pc, kIrq);
}

TEST(CpuIrq, RtiToUnmaskedStatusTakesPendingIrq) {
    run_fixture f;
    f.m.load(0x8000, {0x40});  // RTI -> $8123 with I clear
    f.m.load(0x01FB, {0x20, 0x23, 0x81});
    g_cpu_context.s = 0xFA;
    g_cpu_context.p = 0x24;
    g_cpu_context.irq_pending = 1;
    EXPECT_EQ(cpu_execute(7), 13);
    EXPECT_EQ(g_cpu_context.pc, kIrq);
    EXPECT_EQ(f.m.peek(0x01FD), 0x81);
    EXPECT_EQ(f.m.peek(0x01FC), 0x23);
    EXPECT_EQ(g_cpu_context.irq_pending, 0);
}

// A budget of exactly 6 ends with RTI, so the IRQ stays pending at $8123.
TEST(CpuIrq, RtiWithoutCyclesLeftKeepsIrqPending) {
    run_fixture f;
    f.m.load(0x8000, {0x40});
    f.m.load(0x01FB, {0x20, 0x23, 0x81});
    g_cpu_context.s = 0xFA;
    g_cpu_context.irq_pending = 1;
    g_cpu_context.p = 0x24;
    EXPECT_EQ(cpu_execute(6), 6);
    EXPECT_EQ(g_cpu_context.pc, 0x8123u);
    EXPECT_EQ(g_cpu_context.irq_pending, 1);
}

// BRK's frame sits at $01FB-$01FD with status $30. The IRQ's frame lies one level deeper at
// $01F8-$01FA, and it clears the held B.
TEST(CpuIrq, BrkLeavesHeldBUntilAnIrqClearsIt) {
    run_fixture f;
    f.m.poke(0x8000, 0x00);
    f.m.load(kIrq, {0x58});  // CLI in the handler
    EXPECT_EQ(cpu_execute(1), 7);
    EXPECT_EQ(g_cpu_context.p & 0x10, 0x10);
    g_cpu_context.irq_pending = 1;
    cpu_execute(3);  // CLI, then the IRQ
    EXPECT_EQ(g_cpu_context.p & 0x10, 0);
    EXPECT_EQ(f.m.peek(0x01F8), 0x20);  // the IRQ pushes B clear although B was held
    EXPECT_EQ(f.m.peek(0x01FB), 0x30);  // BRK pushed it set
}

// ---------------------------------------------------------------------------
// cpu_nmi / cpu_irq on the stored context.

TEST(CpuInterruptEntry, NmiTakenWhateverI) {
    for (uint8_t p : {0x20, 0x24, 0xFF}) {
        run_fixture f;
        g_cpu_context.p = p;
        g_cpu_context.pc = 0x8123;
        cpu_nmi();
        const cpu_context& c = g_cpu_context;
        EXPECT_EQ(c.pc, kNmi);
        EXPECT_EQ(c.s, 0xFA);
        EXPECT_EQ(c.stall_cycles, 7);
        EXPECT_EQ(c.p, (p & 0xC3) | 0x24);
        EXPECT_EQ(f.m.peek(0x01FD), 0x81);
        EXPECT_EQ(f.m.peek(0x01FC), 0x23);
        EXPECT_EQ(f.m.peek(0x01FB), (p & 0xC7) | 0x20);
        EXPECT_EQ(cpu_execute(7), 7);  // the seven cycles are burnt as stall
        EXPECT_EQ(c.pc, kNmi);
    }
}

TEST(CpuInterruptEntry, IrqIgnoredWhileMaskedAndNotRemembered) {
    run_fixture f;
    g_cpu_context.p = 0x24;
    g_cpu_context.irq_pending = 0;
    cpu_irq();
    EXPECT_EQ(g_cpu_context.pc, 0x8000u);
    EXPECT_EQ(g_cpu_context.s, 0xFD);
    EXPECT_EQ(g_cpu_context.irq_pending, 0);
    EXPECT_EQ(g_cpu_context.stall_cycles, 0);
    g_cpu_context.irq_pending = 1;
    cpu_irq();
    EXPECT_EQ(g_cpu_context.irq_pending, 1);
}

// Same masks as the NMI: $F3 is stored as ($F3 & $C3) | $24 = $E7 and pushed as ($F3 & $C7) | $20
// = $E3.
TEST(CpuInterruptEntry, IrqTakenWhenUnmasked) {
    run_fixture f;
    g_cpu_context.p = 0xF3;  // B set, I clear
    g_cpu_context.pc = 0x8040;
    cpu_irq();
    EXPECT_EQ(g_cpu_context.pc, kIrq);
    EXPECT_EQ(g_cpu_context.p, 0xE7);
    EXPECT_EQ(g_cpu_context.s, 0xFA);
    EXPECT_EQ(g_cpu_context.stall_cycles, 7);
    EXPECT_EQ(f.m.peek(0x01FB), 0xE3);
}

// With s = $01 the pushes land at $0101, $0100 and $01FF, wrapping within page one and leaving s
// at $FE.
TEST(CpuInterruptEntry, StackWrapsInPageOne) {
    run_fixture f;
    g_cpu_context.s = 0x01;
    g_cpu_context.pc = 0x8123;
    cpu_nmi();
    EXPECT_EQ(g_cpu_context.s, 0xFE);
    EXPECT_EQ(f.m.peek(0x0101), 0x81);
    EXPECT_EQ(f.m.peek(0x0100), 0x23);
    EXPECT_EQ(f.m.peek(0x01FF), 0x20);
}

// ---------------------------------------------------------------------------
// Jam.

TEST(CpuJam, ConsumesBudgetAndStaysOnOpcode) {
    // For each opcode, the run after the NOP uses its whole budget, keeps pc on the opcode at
    // $8001 and drops the pending IRQ. A second run of 114 does the same, so total_cycles is 100 +
    // 114 = 214.
    for (uint8_t jam : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}) {
        run_fixture f;
        f.m.load(0x8000, {0xEA, jam});
        g_cpu_context.irq_pending = 1;
        g_cpu_context.p = 0x24;
        EXPECT_EQ(cpu_execute(100), 100);
        EXPECT_EQ(g_cpu_context.jammed, 1);
        EXPECT_EQ(g_cpu_context.irq_pending, 0);
        EXPECT_EQ(g_cpu_context.pc, 0x8001u);
        EXPECT_EQ(cpu_execute(114), 114);
        EXPECT_EQ(g_cpu_context.pc, 0x8001u);
        EXPECT_EQ(g_cpu_context.total_cycles, 214u);
    }
}

// While jammed, cpu_nmi and cpu_irq change neither pc nor stall_cycles. cpu_set_context clears
// jammed, and execution resumes from the pc it installs.
TEST(CpuJam, InterruptEntriesIgnoredUntilSetContext) {
    run_fixture f;
    f.m.poke(0x8000, 0x02);
    cpu_execute(10);
    ASSERT_EQ(g_cpu_context.jammed, 1);
    cpu_nmi();
    g_cpu_context.p = 0x20;
    cpu_irq();
    EXPECT_EQ(g_cpu_context.pc, 0x8000u);
    EXPECT_EQ(g_cpu_context.stall_cycles, 0);
    cpu_context c;
    cpu_get_context(&c);
    c.pc = 0x8001;
    cpu_set_context(&c);
    EXPECT_EQ(g_cpu_context.jammed, 0);
    EXPECT_EQ(cpu_execute(2), 2);
    EXPECT_EQ(g_cpu_context.pc, 0x8002u);
}

// ---------------------------------------------------------------------------
// Context copies.

TEST(CpuContextCopy, NullAndDummyPagesRoundTripAsNull) {
    // cpu_set_context turns null and the dummy page alike into the dummy page, and cpu_get_context
    // reports both as null. Mapped pages such as page 4 come back unchanged.
    flat_memory m;
    cpu_context c;
    cpu_get_context(&c);
    c.page[1] = nullptr;
    c.page[2] = g_cpu_dummy_page;
    cpu_set_context(&c);
    EXPECT_EQ(g_cpu_context.page[1], g_cpu_dummy_page);
    EXPECT_EQ(g_cpu_context.page[2], g_cpu_dummy_page);
    cpu_context out;
    cpu_get_context(&out);
    EXPECT_EQ(out.page[1], nullptr);
    EXPECT_EQ(out.page[2], nullptr);
    EXPECT_EQ(out.page[4], m.block(4));
}

TEST(CpuContextCopy, RoundTripKeepsEveryField) {
    flat_memory m;
    cpu_context c;
    cpu_get_context(&c);
    c.pc = 0xC123;
    c.a = 1;
    c.p = 0xE5;
    c.x = 2;
    c.y = 3;
    c.s = 0x44;
    c.irq_pending = 1;
    c.jammed = 1;
    c.total_cycles = 123456;
    c.stall_cycles = -3;
    cpu_set_context(&c);
    cpu_context out;
    cpu_get_context(&out);
    c.jammed = 0;  // set clears it
    // Compares the struct byte for byte, so every field must come back as installed, apart from
    // the cleared jam flag.
    EXPECT_EQ(std::memcmp(&c, &out, sizeof c), 0);
    // Installing a context also points the zero-page and stack-page pointers at $0000 and $0100
    // inside the RAM block.
    EXPECT_EQ(g_cpu_zero_page, m.block(0));
    EXPECT_EQ(g_cpu_stack_page, m.block(0) + 0x100);
}

// With page 2 ($4000-$5FFF) mapped to null, the fetch reads BRK: 7 cycles, ending at the $8000
// vector target.
TEST(CpuContextCopy, UnmappedCodeReadsAsBrk) {
    flat_memory m;
    m.set_word(0xFFFE, 0x8000);
    m.map_page(2, nullptr);
    m.start(0x4000, 0x20);
    EXPECT_EQ(cpu_execute(1), 7);
    EXPECT_EQ(g_cpu_context.pc, 0x8000u);
}

TEST(CpuContextCopy, RunBeforeAnySetIsSafe) {
    // Program start: everything zero, no pages, no handler tables.
    std::memset(&g_cpu_context, 0, sizeof g_cpu_context);
    g_cpu_zero_page = g_cpu_stack_page = nullptr;
    g_cpu_context.pc = 0x8000;
    g_cpu_context.p = 0x24;
    EXPECT_EQ(cpu_execute(20), 21);  // BRKs from the dummy page
    // Puts the dummy page and the context back to all zero so the tests that follow start from the
    // same state as this one.
    std::memset(g_cpu_dummy_page, 0, sizeof g_cpu_dummy_page);
    std::memset(&g_cpu_context, 0, sizeof g_cpu_context);
}

TEST(CpuContextCopy, OutOfRangePcIsMasked) {
    flat_memory m;
    m.load(0x2345, {0xEA});
    m.start(0x2345);
    // Only the low 16 bits of pc are used: $FFFF2345 runs the NOP at $2345 and leaves pc at $2346.
    g_cpu_context.pc = 0xFFFF2345u;
    EXPECT_EQ(cpu_execute(1), 2);
    EXPECT_EQ(g_cpu_context.pc, 0x2346u);
}

// ---------------------------------------------------------------------------
// Wrapper.

TEST(CpuWrapper, OnlyOneAtATime) {
    // g_cpu_6502 points at the single live wrapper. A second construction throws the C string
    // "error" and leaves the first in place. Destroying the first clears the pointer, after which
    // a new one may be built.
    ASSERT_EQ(g_cpu_6502, nullptr);
    auto first = std::make_unique<cpu_6502>(nullptr);
    EXPECT_EQ(g_cpu_6502, first.get());
    bool threw = false;
    try {
        cpu_6502 second(nullptr);
    } catch (const char* e) {
        threw = std::string(e) == "error";
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(g_cpu_6502, first.get());
    first.reset();
    EXPECT_EQ(g_cpu_6502, nullptr);
    cpu_6502 again(nullptr);
    EXPECT_EQ(g_cpu_6502, &again);
}

}  // namespace
