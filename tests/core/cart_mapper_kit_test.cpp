// The board test kit itself: CRC forging, tags, and the scanline driver that
// later boards' IRQ tests rely on.
#include <gtest/gtest.h>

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
