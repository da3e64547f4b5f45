// The public test ROMs under both renderers, through the headless runner's
// machine, against the expectations of the test-ROM folder's README.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/nes.h"
#include "tools/headless/runner.h"

namespace {

const std::string kRoms = LUMIVEX_TESTROMS_DIR;

struct rom_case {
    const char* file;
    uint16_t result;  // RAM address of the result byte
    int expected;     // the byte, or -1 for "anything but 1"
};

std::string case_name(const rom_case& c) {
    std::string n = c.file;
    n = n.substr(n.find('/') + 1);
    n = n.substr(0, n.find(".nes"));
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

const rom_case kCases[] = {
    {"ppu_tests_2005/palette_ram.nes", 0xF0, 1},
    {"ppu_tests_2005/vram_access.nes", 0xF0, 1},
    {"ppu_tests_2005/sprite_ram.nes", 0xF0, -1},       // $2004 reads return the last write
    {"ppu_tests_2005/power_up_palette.nes", 0xF0, 2},  // the palette is zero after reset
    {"ppu_tests_2005/vbl_clear_time.nes", 0xF0, -1},   // needs dot timing
    {"sprite_hit_tests_2005/01.basics.nes", 0xF8, 1},
    {"sprite_hit_tests_2005/02.alignment.nes", 0xF8, 1},
    {"sprite_hit_tests_2005/03.corners.nes", 0xF8, 1},
    {"sprite_hit_tests_2005/04.flip.nes", 0xF8, 1},
    {"sprite_hit_tests_2005/05.left_clip.nes", 0xF8, 1},
    {"sprite_hit_tests_2005/06.right_edge.nes", 0xF8, -1},  // a hit at column 255 is possible
    {"sprite_hit_tests_2005/07.screen_bottom.nes", 0xF8, 1},
    {"sprite_hit_tests_2005/08.double_height.nes", 0xF8, 1},
    {"sprite_hit_tests_2005/09.timing_basics.nes", 0xF8, -1},  // finer than a scanline
    {"sprite_hit_tests_2005/10.timing_order.nes", 0xF8, -1},
    {"sprite_hit_tests_2005/11.edge_timing.nes", 0xF8, -1},
};

class TestRoms : public testing::TestWithParam<std::tuple<rom_case, bool>> {};

TEST_P(TestRoms, ReportTheExpectedResult) {
    const rom_case& c = std::get<0>(GetParam());
    const bool exact = std::get<1>(GetParam());
    std::string why;
    auto m = headless_machine::open(kRoms + "/" + c.file, &why);
    ASSERT_TRUE(m) << why;
    if (exact) m->force_exact_renderer();
    m->run_frames(600);
    const int got = headless_machine::peek(c.result);
    if (c.expected < 0)
        EXPECT_NE(got, 1) << c.file;
    else
        EXPECT_EQ(got, c.expected) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Readme, TestRoms, testing::Combine(testing::ValuesIn(kCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<rom_case, bool>>& i) {
                             return case_name(std::get<0>(i.param)) +
                                    (std::get<1>(i.param) ? "_exact" : "_batched");
                         });

struct trace_line {
    unsigned pc = 0, a = 0, x = 0, y = 0, p = 0, s = 0;
    unsigned long long cyc = 0;
};

std::vector<trace_line> read_trace(const std::string& path) {
    std::vector<trace_line> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        trace_line t;
        const auto at = line.find("A:");
        const auto cy = line.find("CYC:");
        if (at == std::string::npos || cy == std::string::npos || std::sscanf(line.c_str(), "%4x", &t.pc) != 1 ||
            std::sscanf(line.c_str() + at, "A:%x X:%x Y:%x P:%x SP:%x", &t.a, &t.x, &t.y, &t.p, &t.s) != 5 ||
            std::sscanf(line.c_str() + cy, "CYC:%llu", &t.cyc) != 1)
            continue;
        out.push_back(t);
    }
    return out;
}

bool same_registers(const trace_line& a, const trace_line& b) {
    return a.a == b.a && a.x == b.x && a.y == b.y && (a.p & ~0x18u) == (b.p & ~0x18u) && a.s == b.s;
}

// The runner's trace mode follows the reference log: identical until the
// program first looks at a pushed D flag, then the same path of instructions
// apart from the short error paths those checks take.
TEST(TestRomsNestest, RunnerTraceFollowsTheReferenceLog) {
    const std::string trace = testing::TempDir() + "lumivex-nestest-" + std::to_string(getpid()) + ".log";
    std::string why;
    auto m = headless_machine::open(kRoms + "/nestest/nestest.nes", &why);
    ASSERT_TRUE(m) << why;
    const long lines = write_nestest_trace(m->nes(), trace, 8991);
    ASSERT_EQ(lines, 8991) << "the CPU jammed early";

    const std::vector<trace_line> ours = read_trace(trace);
    const std::vector<trace_line> ref = read_trace(kRoms + "/nestest/nestest.log");
    ASSERT_EQ(ours.size(), 8991u);
    ASSERT_EQ(ref.size(), 8991u);

    // The first D check comes at line 73; everything before matches exactly.
    for (size_t i = 0; i < 72; ++i) {
        ASSERT_EQ(ours[i].pc, ref[i].pc) << "line " << i + 1;
        ASSERT_TRUE(same_registers(ours[i], ref[i])) << "line " << i + 1;
        ASSERT_EQ(ours[i].cyc, ref[i].cyc) << "line " << i + 1;
    }

    // The closing summary reads the error bytes, which the D checks set, so
    // the last few lines take another path; the comparison stops before them.
    const size_t end = ref.size() - 16;
    size_t i = 0, j = 0, matched_pc = 0, matched_regs = 0;
    int resyncs = 0;
    while (i < end && j < end) {
        if (ours[i].pc == ref[j].pc) {
            ++matched_pc;
            if (same_registers(ours[i], ref[j])) ++matched_regs;
            ++i;
            ++j;
            continue;
        }
        // Meet again at the nearest common PC.
        bool met = false;
        for (size_t d = 1; d < 48 && !met; ++d)
            for (size_t k = 0; k <= d && !met; ++k)
                if (i + k < ours.size() && j + d - k < ref.size() && ours[i + k].pc == ref[j + d - k].pc) {
                    i += k;
                    j += d - k;
                    met = true;
                }
        ASSERT_TRUE(met) << "lost the reference at our line " << i + 1;
        ++resyncs;
    }
    EXPECT_LE(resyncs, 12);
    EXPECT_GT(matched_pc, 8900u);
    EXPECT_GT(matched_regs, 8500u);
    std::remove(trace.c_str());
}

}  // namespace
