// The declared state list of a board: one list writes, reads back (kept to its masks
// and ranges) and measures its fields; an older layout restores only what it held.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "core/board_state.h"

namespace {

struct fields {
    uint8_t a = 0;
    uint32_t bank = 0;       // two bytes in the state
    uint8_t regs[3] = {};
    bool on = false;
    uint32_t count = 0;      // 0-4
    uint8_t late = 0;        // after the older layout

    void list(board_state& s) {
        s.u8(a, 0x1F);
        s.u16(bank);
        s.u8s(regs, 0x0F);
        s.flag(on);
        s.upto(count, 1, 4, 0);
        s.legacy_end();
        s.u8(late);
    }
};

using buffer = std::array<uint8_t, 16>;

TEST(BoardState, SaveThenRestoreGivesTheFieldsBack) {
    fields f{0x15, 0x1234, {1, 2, 3}, true, 4, 0x99};
    buffer out;
    out.fill(0xEE);
    board_state w = board_state::for_save(out.data(), out.size());
    f.list(w);
    EXPECT_EQ(w.size(), 9u);
    EXPECT_EQ(w.legacy_size(), 8u);
    const buffer want = {0x15, 0x34, 0x12, 1, 2, 3, 1, 4, 0x99, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(out, want);

    fields g;
    board_state r = board_state::for_restore(out.data(), out.size(), out.size());
    g.list(r);
    EXPECT_EQ(g.a, 0x15);
    EXPECT_EQ(g.bank, 0x1234u);
    EXPECT_EQ(g.regs[2], 3);
    EXPECT_TRUE(g.on);
    EXPECT_EQ(g.count, 4u);
    EXPECT_EQ(g.late, 0x99);
}

TEST(BoardState, RestoreKeepsUntrustedBytesToMasksAndRanges) {
    buffer in;
    in.fill(0xFF);
    fields g;
    board_state r = board_state::for_restore(in.data(), in.size(), in.size());
    g.list(r);
    EXPECT_EQ(g.a, 0x1F);
    EXPECT_EQ(g.bank, 0xFFFFu);
    for (uint8_t v : g.regs) EXPECT_EQ(v, 0x0F);
    EXPECT_TRUE(g.on);
    EXPECT_EQ(g.count, 0u);  // above its range: the fallback
}

// A state of the older layout holds only the fields before legacy_end(): the others keep
// what the board has, never the zeros that follow in the file.
TEST(BoardState, AnOlderLayoutRestoresOnlyItsOwnFields) {
    buffer in{};
    in[0] = 3;
    fields g;
    g.late = 0x42;
    board_state m = board_state::for_measure(in.size());
    fields{}.list(m);
    board_state r = board_state::for_restore(in.data(), in.size(), m.legacy_size());
    g.list(r);
    EXPECT_EQ(g.a, 3);
    EXPECT_EQ(g.late, 0x42);
}

TEST(BoardState, AListLongerThanItsBytesTouchesNothingPastThem) {
    std::array<uint8_t, 6> out;
    out.fill(0xEE);
    fields f{1, 2, {3, 4, 5}, true, 1, 7};
    board_state w = board_state::for_save(out.data(), 4);
    f.list(w);
    EXPECT_TRUE(w.overflowed());
    EXPECT_EQ(out[4], 0xEE);
    EXPECT_EQ(out[5], 0xEE);
    fields g;
    board_state r = board_state::for_restore(out.data(), 4, 4);
    g.list(r);
    EXPECT_EQ(g.regs[1], 0);  // its bytes lie past the four given
}

}  // namespace
