// Loops that wait (jumps to themselves, polls of RAM, count-down delays) end a
// run exactly where running them instruction by instruction would: the same
// cycle count, registers, flags, program counter, memory and handler accesses,
// for every budget.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/cpu_context.h"
#include "support/flat_memory.h"

namespace {

struct loop_case {
    const char* name;
    uint16_t origin;
    std::vector<uint8_t> code;
    std::vector<std::pair<uint16_t, uint8_t>> ram;
    uint8_t a, x, y;
    int status = -1;  // >= 0: $2002 reads as this byte, a read clears bit 7, and quiet reads are answered
};

void PrintTo(const loop_case& c, std::ostream* os) { *os << c.name; }

struct outcome {
    int32_t cycles;
    uint32_t pc;
    uint8_t a, x, y, s, p;
    std::vector<uint8_t> ram;
    std::vector<flat_memory::access> log;
    bool operator==(const outcome&) const = default;
};

void PrintTo(const outcome& o, std::ostream* os) {
    *os << "cycles " << o.cycles << " pc " << std::hex << o.pc << " a " << int(o.a) << " x " << int(o.x) << " y "
        << int(o.y) << " p " << int(o.p) << std::dec << " handler accesses " << o.log.size();
}

// A status register like the PPU's: a read returns it and clears bit 7, so a
// read is quiet while bit 7 is clear.
int s_status;
int quiet_status(uint32_t address, uint8_t* value) {
    if (address != 0x2002) return -1;
    if (s_status & 0x80) return 0;
    *value = static_cast<uint8_t>(s_status);
    return 1;
}

// budget < 0: step one instruction at a time until at least -budget cycles ran.
outcome run(const loop_case& c, int32_t budget) {
    flat_memory m;
    s_status = c.status;
    g_cpu_quiet_read = c.status >= 0 ? quiet_status : nullptr;
    if (c.status >= 0) {
        m.on_read = [](uint16_t address) {
            if (address != 0x2002) return -1;
            const int v = s_status;
            s_status &= 0x7F;
            return v;
        };
    }
    m.load(c.origin, c.code.data(), c.code.size());
    for (const auto& [address, value] : c.ram) m.poke(address, value);
    m.start(c.origin, 0x24, 0xFD);
    g_cpu_context.a = c.a;
    g_cpu_context.x = c.x;
    g_cpu_context.y = c.y;
    outcome o{};
    if (budget >= 0) {
        o.cycles = cpu_execute(budget);
    } else {
        while (o.cycles < -budget) o.cycles += cpu_execute(1);
    }
    const cpu_context& ctx = g_cpu_context;
    o.pc = ctx.pc;
    o.a = ctx.a;
    o.x = ctx.x;
    o.y = ctx.y;
    o.s = ctx.s;
    o.p = ctx.p;
    for (uint16_t i = 0; i < 0x800; ++i) o.ram.push_back(m.peek(i));
    // Quiet reads change nothing, so skipped ones are not missed; the log
    // is compared only where every read counts.
    if (c.status < 0) o.log = m.log;
    o.ram.push_back(static_cast<uint8_t>(s_status));
    g_cpu_quiet_read = nullptr;
    return o;
}

class CpuIdleLoop : public testing::TestWithParam<loop_case> {};

TEST_P(CpuIdleLoop, EndsEveryRunWhereSingleStepsEnd) {
    const loop_case& c = GetParam();
    for (int32_t budget = 1; budget <= 700; ++budget) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        ASSERT_EQ(run(c, budget), run(c, -budget));
    }
}

const loop_case kLoops[] = {
    {"JumpToItself", 0x8000, {0x4C, 0x00, 0x80}, {}, 1, 2, 3},
    {"PollZeroPageUntilSet", 0x8000, {0xA5, 0x80, 0xF0, 0xFC}, {{0x80, 0}}, 0, 0, 0},
    {"PollWithFlagsFromBefore", 0x8000, {0xA5, 0x80, 0xD0, 0xFC}, {{0x80, 7}}, 0, 0, 0},
    {"CompareTwoRamBytes", 0x8000, {0xAD, 0xFF, 0x00, 0xCD, 0xFF, 0x00, 0xF0, 0xF8}, {{0xFF, 0x42}}, 0, 0, 0},
    {"PollThroughAJumpBack",
     0x8000,
     {0xA5, 0x01, 0xC9, 0x09, 0xD0, 0x03, 0xEA, 0xEA, 0xEA, 0x4C, 0x00, 0x80},
     {{0x01, 3}},
     0, 0, 0},
    {"PollEndsWhenValueMatches",  // the branch falls through to a jump to itself
     0x8000,
     {0xA5, 0x01, 0xC9, 0x09, 0xD0, 0xFA, 0x4C, 0x06, 0x80},
     {{0x01, 9}},
     0, 0, 0},
    {"BitLoopOnRomByte", 0x8000, {0x2C, 0x00, 0x80, 0x10, 0xFB}, {}, 0, 0, 0},
    {"BitZeroPageOverflowFlag", 0x8000, {0x24, 0x10, 0x50, 0xFC}, {{0x10, 0x80}}, 0xFF, 0, 0},
    {"CountDownX", 0x8000, {0xA2, 0x40, 0xCA, 0xD0, 0xFD, 0x4C, 0x05, 0x80}, {}, 0, 0, 0},
    {"CountDownXFromZero", 0x8000, {0xCA, 0xD0, 0xFD, 0x4C, 0x03, 0x80}, {}, 0, 0, 0},
    {"CountDownY", 0x8000, {0x88, 0xD0, 0xFD, 0x4C, 0x03, 0x80}, {}, 0, 0, 0x33},
    {"CountUpX", 0x8000, {0xE8, 0xD0, 0xFD, 0x4C, 0x03, 0x80}, {}, 0, 0xC0, 0},
    {"CountUpY", 0x8000, {0xC8, 0xD0, 0xFD, 0x4C, 0x03, 0x80}, {}, 0, 0, 0xF0},
    {"NestedDelay",
     0x8000,
     {0xA0, 0x03, 0xA2, 0x20, 0xCA, 0xD0, 0xFD, 0x88, 0xD0, 0xF8, 0x4C, 0x0A, 0x80},
     {},
     0, 0, 0},
    {"CountDownAcrossAPage", 0x80FE, {0xCA, 0xD0, 0xFD, 0x4C, 0x01, 0x81}, {}, 0, 0x50, 0},
    {"PollAcrossAPage", 0x80FD, {0xA5, 0x80, 0xF0, 0xFC, 0x4C, 0x01, 0x81}, {{0x80, 0}}, 0, 0, 0},
    {"LoopInRam", 0x0200, {0xA5, 0x80, 0xF0, 0xFC}, {{0x80, 0}}, 0, 0, 0},
    {"IncrementingLoopIsRunAsUsual", 0x8000, {0xE6, 0x80, 0xD0, 0xFC, 0x4C, 0x04, 0x80}, {{0x80, 0x10}}, 0, 0, 0},
    {"PollThroughHandlerIsRunAsUsual", 0x8000, {0xAD, 0x02, 0x20, 0x10, 0xFB}, {}, 0, 0, 0},
    {"BitStatusUntilVerticalBlank", 0x8000, {0x2C, 0x02, 0x20, 0x10, 0xFB}, {}, 0, 0, 0, 0x00},
    {"BitStatusWhileVerticalBlank", 0x8000, {0x2C, 0x02, 0x20, 0x30, 0xFB, 0x4C, 0x05, 0x80}, {}, 0, 0, 0, 0x80},
    {"WaitForSpriteZeroHit", 0x8000, {0x2C, 0x02, 0x20, 0x50, 0xFB, 0x4C, 0x05, 0x80}, {}, 0, 0, 0, 0x00},
    {"WaitForSpriteZeroClear",
     0x8000,
     {0x2C, 0x02, 0x20, 0x70, 0xFB, 0xA2, 0x10, 0xCA, 0xD0, 0xFD, 0x4C, 0x0A, 0x80},
     {},
     0, 0, 0, 0x40},
    {"LoadStatusAndMask", 0x8000, {0xAD, 0x02, 0x20, 0x29, 0x40, 0xF0, 0xF9}, {}, 0, 0, 0, 0x00},
    {"StatusMirrorIsNotQuiet", 0x8000, {0xAD, 0x0A, 0x20, 0x10, 0xFB}, {}, 0, 0, 0, 0x00},
    {"AccumulatorChangesEveryPass", 0x8000, {0x29, 0x7F, 0x0A, 0xD0, 0xFB, 0x4C, 0x05, 0x80}, {}, 0xFF, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Loops, CpuIdleLoop, testing::ValuesIn(kLoops),
                         [](const testing::TestParamInfo<loop_case>& i) { return std::string(i.param.name); });

}  // namespace
