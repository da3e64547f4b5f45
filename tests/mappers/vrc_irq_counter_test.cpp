// The shared Konami VRC line counter on its own rules: the enable bit, the step, the
// firing count and the reload, on the caller's fields.
#include <gtest/gtest.h>

#include <vector>

#include "core/cart_mapper.h"
#include "core/nes_ppu.h"
#include "support/board_kit.h"

namespace {

TEST(VrcIrqCounter, StepsFiresAndReloads) {
    const struct {
        const char* label;
        uint8_t control, counter, latch;
        int calls;
        std::vector<int> fires;  // calls (0-based) that raised the IRQ
        uint8_t counter_after;
    } cases[] = {
        {"latch 0xFC fires every 4 lines", 0x02, 0xFC, 0xFC, 9, {3, 7}, 0xFD},
        {"latch 0xFE fires every 2 lines", 0x03, 0xFE, 0xFE, 6, {1, 3, 5}, 0xFE},
        {"latch 0xFF fires on every line", 0x02, 0xFF, 0xFF, 3, {0, 1, 2}, 0xFF},
        {"counter at 0xFF fires at once", 0x02, 0xFF, 0x10, 2, {0}, 0x11},
        {"latch 0 waits 256 lines", 0x02, 0xFF, 0x00, 257, {0, 256}, 0x00},
        {"bit 1 clear stands still", 0x01, 0xFE, 0xFE, 5, {}, 0xFE},
        {"control 0 stands still", 0x00, 0xFF, 0x00, 3, {}, 0xFF},
    };
    kit::board_rig rig(kit::build_ines(kit::ines{}));
    cart_mapper& board = rig.board();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        uint8_t counter = c.counter;
        std::vector<int> fired;
        for (int call = 0; call < c.calls; ++call)
            if (board.vrc_irq_on_scanline(c.control, counter, c.latch)) fired.push_back(call);
        EXPECT_EQ(fired, c.fires);
        EXPECT_EQ(counter, c.counter_after);
    }
}

// Every line counts, shown or not, and the firing reaches the CPU as an IRQ.
TEST(VrcIrqCounter, RaisesTheIrqOnEveryKindOfLine) {
    kit::board_rig rig(kit::build_ines(kit::ines{}));
    rig.ppu().regs[1] = 0x00;  // nothing shown
    struct vrc_board : cart_mapper {
        uint8_t control = 0x02, counter = 0xFE, latch = 0xFE;
        void reset() override {}
        void on_scanline(int) override { vrc_irq_on_scanline(control, counter, latch); }
    } board;
    board.attach(nullptr, &rig.rom(), &rig.ppu());
    EXPECT_EQ(kit::drive_lines(board, {240, 261, 300, 5}), (std::vector<kit::irq_event>{{1, 261}, {3, 5}}));
}

}  // namespace
