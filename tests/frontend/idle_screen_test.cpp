// The idle picture, pass by pass: passes with nothing new compose and present
// nothing; a change presents only the part that changed, and the window then
// shows exactly what a full composition would; a lost picture is redrawn.
#include <functional>
#include <memory>
#include <vector>

#include "bridge_fixture.h"
#include "platform/gdi.h"

using namespace fe_test;

namespace {

// Pen positions: the menu control, and an x inside the main-menu item column.
constexpr int kMenuX = 138, kMenuY = 31;
constexpr int kItemX = 100;
// The pen's y at the middle of item i: items start at 56 and are 36 tall, so item 4 is hit at 56 +
// 144 + 18 = 218.
constexpr int itemY(int i) { return 56 + 36 * i + 18; }
// The rectangle item i occupies; for item 4 that is rows 200 to 236.
constexpr plat::irect itemArea(int i) { return {3, 56 + 36 * i, 204, 92 + 36 * i}; }
// Where hand.png goes for a finger at (x, y).
constexpr plat::irect handAt(int x, int y) { return {x - 22, y - 22, x + 23, y + 23}; }
// Covers five items, since 56 to 236 is 5 × 36 rows; item 4's rectangle is its bottom row.
constexpr plat::irect kMainMenuArea{3, 56, 204, 236};

// True when r lies within bound on every side; an equal rectangle counts as inside.
bool inside(const plat::irect& r, const plat::irect& bound) {
    return r.left >= bound.left && r.top >= bound.top && r.right <= bound.right && r.bottom <= bound.bottom;
}

class IdleScreenTest : public GameCoreEnv {
protected:
    // Pixels where the window differs from the back buffer.
    int windowMismatches() const {
        int bad = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 720; ++x)
                if (hb->present_pixel16(x, y) != *core->m_backBuffer.getAddr16(x, y)) ++bad;
        return bad;
    }
    // The window shows what composing the whole idle picture afresh gives:
    // the fresh one differs from it nowhere, so it presents nothing.
    void expectWindowIsAFreshComposition() {
        const int presents = hb->present_count();
        // The window was updated by the pass under test; a fresh composition that still finds
        // something to present means that pass left part of the picture out.
        core->drawIdleScreen();
        EXPECT_EQ(hb->present_count(), presents) << "the window missed part of the picture";
        EXPECT_EQ(windowMismatches(), 0);
    }
    // A pixel no composition leaves there: still in the back buffer after a
    // pass, nothing was composed.
    static constexpr uint16_t kMarker = 0x1234;
    // Any composition of the idle picture overwrites (400, 200), so the marker surviving a pass
    // shows nothing was composed.
    void markBackBuffer() { *core->m_backBuffer.getAddr16(400, 200) = kMarker; }
    bool backBufferMarked() const { return *core->m_backBuffer.getAddr16(400, 200) == kMarker; }
};

}  // namespace

TEST_F(IdleScreenTest, PassesWithNothingNewComposeAndPresentNothingAndStillWait) {
    core->doFrame();
    EXPECT_EQ(hb->present_count(), 1) << "the first pass shows the idle picture";
    EXPECT_EQ(idlePictureMismatches(*hb, *core), 0);
    EXPECT_EQ(windowMismatches(), 0);

    markBackBuffer();
    const int presents = hb->present_count();
    const uint64_t slept = hb->total_slept_ms();
    const int sleeps = hb->sleeps();
    // Fifty passes with no input and no game.
    for (int i = 0; i < 50; ++i) core->doFrame();
    EXPECT_EQ(hb->sleeps() - sleeps, 50) << "every pass still waits";
    // Each pass waits exactly kIdleFrameMs, so the total is 50 times that.
    EXPECT_EQ(hb->total_slept_ms() - slept, 50u * kIdleFrameMs);
    EXPECT_EQ(hb->present_count(), presents);
    EXPECT_TRUE(backBufferMarked()) << "an unchanged scene was composed again";
    EXPECT_EQ(idlePictureMismatches(*hb, *core), 0) << "the window keeps the idle picture";

    // Paused, as with no game: after the pass that puts the idle picture
    // back, nothing more.
    openGame();
    core->doFrame();
    core->pauseGame();
    // This pass puts the idle picture back after the paused game's frame.
    core->doFrame();
    EXPECT_EQ(idlePictureMismatches(*hb, *core), 0);
    markBackBuffer();
    const int pausedPresents = hb->present_count();
    for (int i = 0; i < 20; ++i) core->doFrame();
    EXPECT_EQ(hb->present_count(), pausedPresents);
    EXPECT_TRUE(backBufferMarked());
}

// One input step, the number of presents the following pass must make, and the rectangle that
// present must lie within.
struct change_case {
    const char* what;
    std::function<void(QXgameCore&)> act;
    int presents;       // 0 when nothing visible changed
    plat::irect bound;  // what the present may cover
};

TEST_F(IdleScreenTest, AChangePresentsOnlyItsPartAndTheWholePictureIsRight) {
    // Item 4 covers rows 200 to 236.
    const plat::irect upItem = itemArea(4);
    const std::vector<change_case> steps = {
        {"the menu control pressed: the indicator and the main menu show",
         [](QXgameCore& c) { c.onPenDown(kMenuX, kMenuY, plat::pen_left); }, 1,
         plat::unite(kMainMenuArea, handAt(kMenuX, kMenuY))},
        {"the finger lifts: the indicator goes", [](QXgameCore& c) { c.onPenUp(kMenuX, kMenuY, plat::pen_left); }, 1,
         handAt(kMenuX, kMenuY)},
        {"a menu item pressed", [](QXgameCore& c) { c.onPenDown(kItemX, itemY(4), plat::pen_left); }, 1, upItem},
        {"the finger slides off it", [](QXgameCore& c) { c.onPenMove(kItemX, itemY(2), plat::pen_left); }, 1, upItem},
        {"released over another item: nothing to see",
         [](QXgameCore& c) { c.onPenUp(kItemX, itemY(2), plat::pen_left); }, 0, {}},
        {"a tap outside closes the menu",
         [](QXgameCore& c) {
             c.onPenDown(400, 200, plat::pen_left);
             c.onPenUp(400, 200, plat::pen_left);
         },
         1, kMainMenuArea},
        {"Up held", [](QXgameCore& c) { c.onPenDown(104, 314, plat::pen_left); }, 1, handAt(104, 314)},
        {"the finger slides to Right: the indicator follows",
         [](QXgameCore& c) { c.onPenMove(152, 369, plat::pen_left); }, 1,
         plat::unite(handAt(104, 314), handAt(152, 369))},
        {"the finger lifts", [](QXgameCore& c) { c.onPenUp(152, 369, plat::pen_left); }, 1, handAt(152, 369)},
    };
    // Starts from the idle picture already shown. The steps run in order and rely on the state the
    // earlier steps left, such as the menu opened by the first.
    core->doFrame();
    for (const change_case& c : steps) {
        SCOPED_TRACE(c.what);
        const int presents = hb->present_count();
        c.act(*core);
        core->doFrame();
        EXPECT_EQ(hb->present_count() - presents, c.presents);
        if (c.presents) {
            EXPECT_FALSE(hb->last_present_area().empty());
            // The presented area may be smaller than the bound but must not reach outside it.
            EXPECT_TRUE(inside(hb->last_present_area(), c.bound))
                << "presented (" << hb->last_present_area().left << ", " << hb->last_present_area().top << ")-("
                << hb->last_present_area().right << ", " << hb->last_present_area().bottom << ")";
        }
        // Presenting only the changed part must still leave the whole window equal to a full
        // composition.
        expectWindowIsAFreshComposition();
        // And the pass after it has nothing to do.
        markBackBuffer();
        const int after = hb->present_count();
        core->doFrame();
        EXPECT_EQ(hb->present_count(), after);
        EXPECT_TRUE(backBufferMarked());
        // The recomposition also puts the real picture back in the back buffer for the next step.
        core->drawIdleScreen();  // the marker goes again
    }
}

// Content changes inside the ROM list and the slot menu, which pen input does not drive, must each
// cause exactly one present.
TEST_F(IdleScreenTest, TheRomListAndSlotMenuRedrawWhenTheirContentChanges) {
    core->doFrame();
    struct step {
        const char* what;
        std::function<void(QXgameCore&)> act;
    };
    const std::vector<step> steps = {
        {"the ROM list shows", [](QXgameCore& c) {
             c.m_romList.addLabel(u"A game");
             c.m_romList.visible = 1;
         }},
        {"a label is added", [](QXgameCore& c) { c.m_romList.addLabel(u"Another game"); }},
        {"its labels change", [](QXgameCore& c) {
             c.m_romList.clearLabels();
             c.m_romList.addLabel(u"Third");
         }},
        {"the slot menu shows over it", [](QXgameCore& c) { c.m_slotMenu.visible = 1; }},
        {"another slot is checked", [](QXgameCore& c) {
             c.m_slotMenu.setChecked(0, false);
             c.m_slotMenu.setChecked(3, true);
         }},
        {"both go", [](QXgameCore& c) {
             c.m_slotMenu.visible = 0;
             c.m_romList.visible = 0;
         }},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        const int presents = hb->present_count();
        s.act(*core);
        core->doFrame();
        // Even a changed label or checkmark must present once.
        EXPECT_EQ(hb->present_count() - presents, 1);
        expectWindowIsAFreshComposition();
    }
}

TEST_F(IdleScreenTest, ALostPictureIsDrawnAgain) {
    struct lost_case {
        const char* what;
        std::function<void()> lose;
    };
    const std::vector<lost_case> cases = {
        {"something else painted the window",
         [this] {
             auto dc = plat::begin_paint(win);
             // Paints the window black without going through the core, so the core's picture is
             // gone while the core has no record of it.
             dc->fill_rect({0, 0, 720, 480}, 0x000000);
             plat::end_paint(win, std::move(dc));
         }},
        {"the window was resized: a new surface",
         [this] {
             // Resizing away and back gives the window a new surface that no longer holds the idle
             // picture.
             plat::move_window(win, 0, 0, 700, 480, false);
             plat::move_window(win, 0, 0, 720, 480, false);
         }},
        {"a frame was drawn (a game that stopped)",
         [this] {
             std::vector<uint8_t> frame(272 * 240, 5);
             uint16_t palette[64] = {};
             palette[5] = 0x7BEF;
             // A whole game frame in one palette colour replaces the idle picture, as a game that
             // stopped would leave it.
             core->blitFrame(palette, frame.data(), 272, 8, 0, 256, 240);
         }},
    };
    for (const lost_case& c : cases) {
        SCOPED_TRACE(c.what);
        core->doFrame();
        // A copy of what the idle pass left, used below to check that each case really changed the
        // window.
        const plat::dib_section idle = *core->m_dib;
        c.lose();
        EXPECT_FALSE(plat::changed_area(idle, *plat::window_surface(win)).empty()) << "the case lost nothing";
        const int presents = hb->present_count();
        core->doFrame();
        // A single present restores the idle picture.
        EXPECT_EQ(hb->present_count() - presents, 1);
        EXPECT_EQ(idlePictureMismatches(*hb, *core), 0);
        expectWindowIsAFreshComposition();
    }
}

TEST_F(IdleScreenTest, RegainedFocusComposesIntoTheNewBackBuffer) {
    core->doFrame();
    core->setActive(false);
    // Losing and regaining focus gives the core a new back buffer, as the assertion on m_dib
    // relies on.
    core->setActive(true);
    ASSERT_TRUE(core->m_dib);
    const int presents = hb->present_count();
    // This pass composes into the new buffer but presents nothing, since the window already
    // matches it.
    core->doFrame();
    // The window still showed the idle picture: nothing of it needs showing.
    EXPECT_EQ(hb->present_count(), presents);
    EXPECT_EQ(windowMismatches(), 0) << "the new back buffer holds the idle picture";
    markBackBuffer();
    // After that, a pass composes nothing further.
    core->doFrame();
    EXPECT_TRUE(backBufferMarked());
}

TEST_F(IdleScreenTest, WhileAGameRunsEveryFrameIsPresented) {
    openGame();
    const int presents = hb->present_count();
    for (int i = 0; i < 5; ++i) core->doFrame();
    // With a game running, every frame presents the whole 720x480 window, unlike the partial
    // presents of the idle picture.
    EXPECT_EQ(hb->present_count() - presents, 5);
    EXPECT_EQ(hb->last_present_area(), (plat::irect{0, 0, 720, 480}));
}
