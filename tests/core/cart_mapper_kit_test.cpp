// The board test kit itself: CRC forging, tags, and the scanline driver that
// later boards' IRQ tests rely on.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/cart_mapper.h"
#include "core/cpu_context.h"
#include "core/rom_image.h"
#include "support/board_kit.h"

namespace {

TEST(CartMapperKit, ForgedCrcHitsTargetAndKeepsTags) {
    for (uint32_t target : {0u, 0xFFFFFFFFu, 0x12345678u, 0xfd3fc292u}) {
        kit::bytes prg = kit::tagged_prg(2);
        kit::forge_crc(prg, kit::kForgeOffset, target);
        EXPECT_EQ(kit::crc32_of(prg), target);
        EXPECT_EQ(prg[0], 0);
        EXPECT_EQ(prg[2], 'P');
        EXPECT_EQ(prg[0x2000], 1);
    }
}

// Raises an IRQ on every line whose number ends in 5 while rendering is "on".
struct irq_every_ten : cart_mapper {
    void reset() override {}
    void on_scanline(int line) override {
        if (line % 10 == 5) cpu_irq();
    }
};

TEST(CartMapperKit, LineDriverRecordsIrqCalls) {
    kit::board_rig rig(kit::build_ines(kit::ines{}));
    irq_every_ten board{};
    board.attach(nullptr, &rig.rom(), &rig.ppu());
    g_cpu_context.pc = 0x8123;
    g_cpu_context.p = 0x24;
    const uint8_t s = g_cpu_context.s;

    const auto events = kit::drive_lines(board, {0, 5, 6, 15, 25, 30});
    const std::vector<kit::irq_event> expect = {{1, 5}, {3, 15}, {4, 25}};
    EXPECT_EQ(events, expect);
    // The CPU is put back after every call.
    EXPECT_EQ(g_cpu_context.pc, 0x8123u);
    EXPECT_EQ(g_cpu_context.p, 0x24);
    EXPECT_EQ(g_cpu_context.s, s);

    // With the I flag set the CPU drops the board's IRQs.
    EXPECT_TRUE(kit::drive_lines(board, {5, 15}, false).empty());

    const auto frame = kit::drive_frames(board, 2, 261);
    ASSERT_EQ(frame.size(), 2u * 26);
    EXPECT_EQ(frame[0], (kit::irq_event{5, 5}));
    EXPECT_EQ(frame[26], (kit::irq_event{262 + 5, 5}));
}

}  // namespace

namespace {

TEST(CartMapperKit, PageListsAndTokens) {
    EXPECT_EQ(kit::R(3, 2), "R3 R4");
    EXPECT_EQ(kit::R(0), "R0 R1 R2 R3 R4 R5 R6 R7");
    EXPECT_EQ(kit::R({9, 1, 130}), "R9 R1 R130");
    EXPECT_EQ(kit::cat(kit::R(0, 1), "V1"), "R0 V1");
    EXPECT_EQ(kit::token("P0 P1 P14 P15", 0), "P0");
    EXPECT_EQ(kit::token("P0 P1 P14 P15", 3), "P15");
    EXPECT_EQ(kit::join({{{0x8000, 1}}, kit::mmc3::bank(6, 9, 0x40)}),
              (kit::write_list{{0x8000, 1}, {0x8000, 0x46}, {0x8001, 9}}));
}

using kit::operator+;

TEST(CartMapperKit, CodeAndVectorsLandWhereTheCpuSeesThem) {
    kit::bytes prg = kit::tagged_prg(4);
    kit::put_code(prg, 3, 0xE123, kit::bytes{0xA9, 0x42} + kit::bytes{0x85, 0x10});
    kit::set_vectors(prg, 3, 0x1122, 0xE123, 0x3344);
    EXPECT_EQ(prg[3 * 0x2000 + 0x123], 0xA9);
    EXPECT_EQ(prg[3 * 0x2000 + 0x126], 0x10);
    kit::board_rig rig(kit::build_ines(kit::ines{}, &prg));
    EXPECT_EQ(g_cpu_context.pc, 0xE123u);
    EXPECT_EQ(rig.read(0xFFFA), 0x22);
    EXPECT_EQ(rig.read(0xFFFF), 0x33);
    rig.run(5);
    EXPECT_EQ(rig.ram()[0x10], 0x42);
    EXPECT_THROW(kit::put_code(prg, 4, 0x8000, {0xEA}), std::runtime_error);
}

// drive_frames calls on_vblank where the frame loop does: after line 240's step, before 241's.
TEST(CartMapperKit, FramesCallVblankBeforeLine241) {
    struct recorder : cart_mapper {
        std::vector<int> calls;  // line numbers, -1 for vertical blank
        void reset() override {}
        void on_scanline(int line) override { calls.push_back(line); }
        void on_vblank() override { calls.push_back(-1); }
    };
    kit::board_rig rig(kit::build_ines(kit::ines{}));
    recorder board{};
    board.attach(nullptr, &rig.rom(), &rig.ppu());
    kit::drive_frames(board, 2);
    ASSERT_EQ(board.calls.size(), 2u * 263);
    EXPECT_EQ(board.calls[240], 240);
    EXPECT_EQ(board.calls[241], -1);
    EXPECT_EQ(board.calls[242], 241);
    EXPECT_EQ(board.calls[262], 261);
    EXPECT_EQ(board.calls[263], 0);
    board.calls.clear();
    kit::drive_frames(board, 1, 100);  // a frame that stops before vertical blank
    EXPECT_EQ(board.calls.size(), 101u);
}

TEST(CartMapperKit, SaveResetLoadRoundTrip) {
    kit::machine_rig rig(kit::board_image(2, 8, 0));
    rig.write(0x8000, 3);
    std::string after_reset;
    ASSERT_TRUE(kit::save_reset_load(rig, [&] { after_reset = rig.prg(); }));
    EXPECT_EQ(after_reset, "P0 P1 P14 P15");
    EXPECT_EQ(rig.prg(), "P6 P7 P14 P15");
    EXPECT_EQ(kit::board_bytes(rig.board()), (std::array<uint8_t, 128>{}));
}

}  // namespace
