// Code that runs across region ends: 8 KB pages mapped to unrelated banks,
// the end of the last PRG page ($FFFF -> $0000), the end of the 2 KB RAM and
// its mirrors, and page-table changes in the middle of a run. Every bank is
// its own exact-size allocation, so AddressSanitizer reports any host read
// past the memory a page points at.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cpu_context.h"
#include "support/flat_memory.h"

namespace {

// Owns one page-sized heap block filled with a single byte. The tests map its pointer into the
// page table, so a fetch that ran past the block's end would leave this allocation.
struct bank {
    std::unique_ptr<uint8_t[]> mem{new uint8_t[kCpuPageSize]};
    explicit bank(uint8_t fill) { std::fill(mem.get(), mem.get() + kCpuPageSize, fill); }
    uint8_t* get() { return mem.get(); }
};

struct straddle_case {
    const char* name;
    uint16_t org;
    std::vector<uint8_t> code;  // placed from org through the current mapping
    int32_t budget;
    uint8_t a, x;
    uint32_t pc;
};

// Prints only the row name when gtest shows a parameter value, instead of a byte dump of the
// struct.
void PrintTo(const straddle_case& c, std::ostream* os) { *os << c.name; }

class CpuStraddle : public ::testing::TestWithParam<straddle_case> {};

// Pages 4 and 5 are unrelated banks; $1234 (RAM $0234) and $3412 hold markers.
TEST_P(CpuStraddle, FetchesFromTheNextRegion) {
    const straddle_case& t = GetParam();
    flat_memory m;
    bank lo(0xEA), hi(0xEA);  // NOP fill
    m.map_page(4, lo.get());
    m.map_page(5, hi.get());
    // Gives $FFFE-$FFFF a known word before the code is loaded; rows that start at $FFFE or $FFFF
    // overwrite part of it with their own bytes.
    m.set_word(0xFFFE, 0x0700);
    m.poke(0x0234, 0x5A);  // $1234 mirrors $0234
    m.poke(0x3412, 0xA5);
    // Code bytes go through the mapping set up above. Bytes past $9FFF land in bank hi, bytes past
    // $FFFF wrap to $0000, and bytes past $07FF reach RAM again through its mirror.
    m.load(t.org, t.code.data(), t.code.size());
    m.start(t.org);
    cpu_execute(t.budget);
    EXPECT_EQ(g_cpu_context.a, t.a);
    EXPECT_EQ(g_cpu_context.x, t.x);
    EXPECT_EQ(g_cpu_context.pc, t.pc) << std::hex << g_cpu_context.pc;
}

// Budgets are sums of instruction cycles. In AbsoluteHighByteInNextBank, $AD and $12 sit at
// $9FFE-$9FFF in lo and $34 at $A000 in hi, so LDA reads $3412 = $A5; LDX #$01 at $A001 then ends
// at $A003 after 4 + 2 = 6 cycles. In BranchFromStraddleBackward, BNE's operand is at $A000, so
// the offset $F0 (-16) counts from $A001 and lands at $9FF1; a budget of 3 still runs that one
// branch.
const straddle_case kStraddles[] = {
    // LDA #$11 ends on the boundary; LDX #$22 comes from the other bank.
    {"TwoByteEndsOnBoundary", 0x9FFE, {0xA9, 0x11, 0xA2, 0x22}, 4, 0x11, 0x22, 0xA002},
    {"ImmediateInNextBank", 0x9FFF, {0xA9, 0x33, 0xA2, 0x44}, 4, 0x33, 0x44, 0xA003},
    {"AbsoluteHighByteInNextBank", 0x9FFE, {0xAD, 0x12, 0x34, 0xA2, 0x01}, 6, 0xA5, 0x01, 0xA003},
    {"AbsoluteBothBytesInNextBank", 0x9FFF, {0xAD, 0x34, 0x12, 0xA2, 0x01}, 6, 0x5A, 0x01, 0xA004},
    {"ThreeByteEndsOnBoundary", 0x9FFD, {0xAD, 0x12, 0x34, 0xA2, 0x02}, 6, 0xA5, 0x02, 0xA002},
    {"JsrTargetHighByteInNextBank", 0x9FFE, {0x20, 0x00, 0x80}, 1, 0, 0, 0x8000},
    {"BranchFromStraddleSamePage", 0x9FFF, {0xD0, 0x04, 0xA2, 0x99, 0xEA, 0xEA, 0xA2, 0x66}, 5, 0, 0x66, 0xA007},
    {"BranchFromStraddleBackward", 0x9FFF, {0xD0, 0xF0}, 3, 0, 0, 0x9FF1},
    {"RunsFromPrgEndIntoRam", 0xFFFF, {0xA9, 0x77, 0xA2, 0x78}, 4, 0x77, 0x78, 0x0003},
    {"AbsoluteWrapsPastFFFF", 0xFFFE, {0xAD, 0x12, 0x34, 0xA2, 0x79}, 6, 0xA5, 0x79, 0x0003},
    {"NopAtFFFFThenZero", 0xFFFF, {0xEA, 0xA2, 0x7A}, 4, 0, 0x7A, 0x0002},
    {"RamEndWrapsToMirror", 0x07FE, {0xAD, 0x12, 0x34, 0xA2, 0x7B}, 6, 0xA5, 0x7B, 0x0803},
    {"MirrorEndIntoPageOne", 0x1FFF, {0xA9, 0x7C, 0xA2, 0x7D}, 4, 0x7C, 0x7D, 0x2003},
};
// Names each generated test after the row's name field, so a failing row shows as
// Table/CpuStraddle.FetchesFromTheNextRegion/ImmediateInNextBank and the like.
INSTANTIATE_TEST_SUITE_P(Table, CpuStraddle, ::testing::ValuesIn(kStraddles),
                         [](const auto& i) { return std::string(i.param.name); });

// Each pass jumps from $0300 to one mirror of $0210 and runs LDA #$7E there. That takes 3 + 2 = 5
// cycles and ends two bytes past the entry.
TEST(CpuMirror, CodeAndPointersInMirrorComeFromRam) {
    flat_memory m;
    m.load(0x0210, {0xA9, 0x7E});  // seen at $0A10, $1210, $1A10
    m.load(0x01F0, {0x10, 0x1A});  // pointer seen at $09F0
    for (uint16_t entry : {0x0A10, 0x1210, 0x1A10}) {
        m.load(0x0300, {0x4C, static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8)});
        m.start(0x0300);
        g_cpu_context.a = 0;
        cpu_execute(5);
        EXPECT_EQ(g_cpu_context.a, 0x7E);
        EXPECT_EQ(g_cpu_context.pc, entry + 2u);
    }
    // JMP ($09F0) reads its pointer from $09F0, which mirrors $01F0 and holds $1A10. Control
    // reaches a mirror of $0210 again, and 5 + 2 = 7 cycles end at $1A12.
    m.load(0x0300, {0x6C, 0xF0, 0x09});
    m.start(0x0300);
    g_cpu_context.a = 0;
    cpu_execute(7);
    EXPECT_EQ(g_cpu_context.a, 0x7E);
    EXPECT_EQ(g_cpu_context.pc, 0x1A12u);
    // Every access above went to RAM or its mirrors, so none reached the handler log.
    EXPECT_TRUE(m.log.empty());
}

TEST(CpuMirror, LongRunThroughEveryRegion) {
    // NOPs everywhere: 64 KB of code, wrapping twice, through RAM and its
    // three mirrors and all seven pages.
    flat_memory m;
    bank b4(0xEA), b5(0xEA);
    m.map_page(4, b4.get());
    m.map_page(5, b5.get());
    // Block 0 is the 2 KB RAM behind $0000-$1FFF, so only kCpuRamSize bytes are filled there;
    // pages 1-3, 6 and 7 are filled as full pages.
    for (int k = 0; k < 8; ++k)
        if (k != 4 && k != 5) std::fill(m.block(k), m.block(k) + (k ? kCpuPageSize : kCpuRamSize), 0xEA);
    m.start(0x0123);
    // Each NOP is one byte and two cycles, so a budget of 2n runs exactly n NOPs. That covers 2 *
    // 65536 bytes and brings pc twice around the 64 KB space back to $0123, with no overshoot.
    const int32_t n = 2 * 0x10000;
    EXPECT_EQ(cpu_execute(2 * n), 2 * n);
    EXPECT_EQ(g_cpu_context.pc, 0x0123u);
    EXPECT_TRUE(m.log.empty());
}

// ---------------------------------------------------------------------------
// Page-table changes during a run.

struct rebase_fixture {
    flat_memory m;
    bank old4{0xEA}, new4{0xEA}, old5{0xEA}, new5{0xEA};
    rebase_fixture() {
        m.map_page(4, old4.get());
        m.map_page(5, old5.get());
    }
    // LDX #$01 in the old bank behind `at`, LDX #$02 in the new one.
    void mark(uint16_t at) {
        // Only meaningful for $8000-$BFFF: below $A000 picks page 4, otherwise page 5, and at &
        // 0x1FFF is the offset in that bank. Both banks get the LDX opcode, so X shows which bank
        // supplied the operand.
        const bool low = at < 0xA000;
        uint8_t* o = (low ? old4 : old5).get() + (at & 0x1FFF);
        uint8_t* n = (low ? new4 : new5).get() + (at & 0x1FFF);
        o[0] = n[0] = 0xA2;
        o[1] = 0x01;
        n[1] = 0x02;
    }
};

// Remaps page k from outside the core: copy the context out, change one entry and install the
// whole copy with cpu_set_context.
void map_with_get_set(int k, uint8_t* mem) {
    cpu_context c;
    cpu_get_context(&c);
    c.page[k] = mem;
    cpu_set_context(&c);
}

// Remaps page k in the live context, then calls cpu_rebase_live_pc so that a run in progress keeps
// fetching through the new mapping.
void map_directly(int k, uint8_t* mem) {
    g_cpu_context.page[k] = mem;
    cpu_rebase_live_pc();
}

// One remap row: STA $8000 runs at org, the write handler swaps remap_page by one of the two
// methods, and the LDX placed right after the STA shows through X which bank it came from.
struct rebase_case {
    const char* name;
    uint16_t org;  // STA $8000 here
    int remap_page;
    bool direct;
    uint32_t pc_after;  // after STA and the LDX that follows
};

void PrintTo(const rebase_case& c, std::ostream* os) { *os << c.name; }

class CpuRebase : public ::testing::TestWithParam<rebase_case> {};

TEST_P(CpuRebase, NextInstructionFromNewMapping) {
    const rebase_case& t = GetParam();
    rebase_fixture f;
    bank& target = t.remap_page == 4 ? f.new4 : f.new5;
    // Acts only on the write to $8000 and returns true, so the remap happens while the STA is
    // executing.
    f.m.on_write = [&](uint16_t a, uint8_t) {
        if (a != 0x8000) return false;
        (t.direct ? map_directly : map_with_get_set)(t.remap_page, target.get());
        return true;
    };
    // STA $8000 in the old and the new banks alike.
    static const uint8_t kSta[3] = {0x8D, 0x00, 0x80};
    // Writes STA into old and new banks alike, so its remaining bytes read the same whichever
    // mapping is live when they are fetched.
    for (int i = 0; i < 3; ++i) {
        const uint16_t at = static_cast<uint16_t>(t.org + i);
        const bool low = at < 0xA000;
        (low ? f.old4 : f.old5).get()[at & 0x1FFF] = kSta[i];
        (low ? f.new4 : f.new5).get()[at & 0x1FFF] = kSta[i];
    }
    f.mark(static_cast<uint16_t>(t.org + 3));
    f.m.start(t.org);
    cpu_execute(4 + 2);
    // X is $02 only when the remapped page holds the LDX; pc_after gives that page because every
    // row's LDX lies wholly in one page. For example, EndsOnBoundaryOwnPageRemapped swaps page 4
    // while the LDX is at $A000 in page 5, so X stays $01.
    const uint8_t expect_x = (t.remap_page == (t.pc_after < 0xA000 ? 4 : 5)) ? 0x02 : 0x01;
    EXPECT_EQ(g_cpu_context.x, expect_x);
    EXPECT_EQ(g_cpu_context.pc, t.pc_after) << std::hex << g_cpu_context.pc;
    // The remap made during the run stays in the page table afterwards.
    EXPECT_EQ(g_cpu_context.page[t.remap_page], target.get());
}

// The budget of 4 + 2 covers STA absolute and the LDX. The SamePage rows fetch everything from
// page 4. The StraddlingWrite rows put the STA's last byte at $A000, so the LDX at $A001 comes
// from page 5 after the remap.
const rebase_case kRebases[] = {
    {"SamePageViaGetSet", 0x800D, 4, false, 0x8012},
    {"SamePageDirect", 0x800D, 4, true, 0x8012},
    {"EndsOnBoundaryNextPageRemapped", 0x9FFD, 5, false, 0xA002},
    {"EndsOnBoundaryNextPageRemappedDirect", 0x9FFD, 5, true, 0xA002},
    {"EndsOnBoundaryOwnPageRemapped", 0x9FFD, 4, false, 0xA002},
    {"StraddlingWriteRemapsNextPage", 0x9FFE, 5, false, 0xA003},
    {"StraddlingWriteRemapsNextPageDirect", 0x9FFE, 5, true, 0xA003},
};
INSTANTIATE_TEST_SUITE_P(Table, CpuRebase, ::testing::ValuesIn(kRebases),
                         [](const auto& i) { return std::string(i.param.name); });

// STA runs from RAM at $0300 and its handler swaps page 4. LDA $9000 then reads offset $1000 of
// new4, $22 rather than old4's $11, in 4 + 4 = 8 cycles.
TEST(CpuRebaseMore, DataReadsSeeNewBankAtOnce) {
    rebase_fixture f;
    f.old4.get()[0x1000] = 0x11;
    f.new4.get()[0x1000] = 0x22;
    f.m.on_write = [&](uint16_t, uint8_t) {
        map_directly(4, f.new4.get());
        return true;
    };
    f.m.load(0x0300, {0x8D, 0x00, 0x80, 0xAD, 0x00, 0x90});  // STA $8000; LDA $9000
    f.m.start(0x0300);
    cpu_execute(8);
    EXPECT_EQ(g_cpu_context.a, 0x22);
}

// Page 7 is replaced while the STA at $FFFD-$FFFF runs. The next fetch is at $0000 in RAM, so the
// zero-filled bank supplies nothing: LDX #$5C runs and pc ends at $0002 after 4 + 2 cycles.
TEST(CpuRebaseMore, RemapOfLastPageWhileEndingAtFFFF) {
    flat_memory m;
    bank other(0x00);
    m.on_write = [&](uint16_t, uint8_t) {
        map_with_get_set(7, other.get());
        return true;
    };
    m.load(0xFFFD, {0x8D, 0x00, 0x80});
    m.load(0x0000, {0xA2, 0x5C});
    m.start(0xFFFD);
    cpu_execute(6);
    EXPECT_EQ(g_cpu_context.x, 0x5C);
    EXPECT_EQ(g_cpu_context.pc, 0x0002u);
}

TEST(CpuRebaseMore, LivePointersDuringHandlerCall) {
    rebase_fixture f;
    uint32_t seen = 0xFFFFFFFF;
    f.m.on_write = [&](uint16_t, uint8_t) {
        EXPECT_NE(g_cpu_live_pc, nullptr);
        // During a handler call, g_cpu_live_pc minus *g_cpu_live_page_base, kept to 16 bits, gives
        // the CPU address of the next fetch.
        seen = static_cast<uint32_t>(*g_cpu_live_pc - *g_cpu_live_page_base) & 0xFFFF;
        return true;
    };
    f.m.load(0x9FFE, {0x8D, 0x00, 0x80});
    f.m.start(0x9FFE);
    cpu_execute(1);
    EXPECT_EQ(seen, 0xA001u);  // already past the whole instruction
    // Once the run has returned, the live pointer is cleared.
    EXPECT_EQ(g_cpu_live_pc, nullptr);
    cpu_rebase_live_pc();  // outside a run: nothing happens
    EXPECT_EQ(g_cpu_context.pc, 0xA001u);
}

// LDA $5000 at $800D calls on_read, which swaps page 4 and yields 0 for A. The LDX at $8010 then
// comes from new4, giving X = $02 after 4 + 2 = 6 cycles.
TEST(CpuRebaseMore, ReadHandlerThatRemapsIsFollowed) {
    rebase_fixture f;
    f.m.on_read = [&](uint16_t) {
        map_directly(4, f.new4.get());
        return 0;
    };
    f.mark(0x8010);
    f.m.load(0x800D, {0xAD, 0x00, 0x50});  // LDA $5000
    f.m.start(0x800D);
    cpu_execute(6);
    EXPECT_EQ(g_cpu_context.x, 0x02);
    EXPECT_EQ(g_cpu_context.pc, 0x8012u);
}

// The STA ends at $9FFF and its handler maps page 5 to null. The fetch at $A000 reads BRK from
// page 5, which jumps through $FFFE to $8000; 4 + 7 = 11 cycles overshoot the budget of 5.
TEST(CpuRebaseMore, HandlerMappingNullPageGetsDummy) {
    rebase_fixture f;
    f.m.on_write = [&](uint16_t, uint8_t) {
        map_directly(5, nullptr);
        return true;
    };
    f.m.set_word(0xFFFE, 0x8000);
    f.m.load(0x9FFD, {0x8D, 0x00, 0x80});
    f.m.start(0x9FFD);
    EXPECT_EQ(cpu_execute(5), 11);  // STA, then BRK from the unmapped page
    EXPECT_EQ(g_cpu_context.page[5], g_cpu_dummy_page);
    EXPECT_EQ(g_cpu_context.pc, 0x8000u);
}

}  // namespace
