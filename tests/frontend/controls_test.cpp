// The on-screen controls through the pen handlers: every region, slides,
// commands, menus in the way, and hit maps that are missing or too small.
#include <memory>

#include "bridge_fixture.h"
#include "core/nes.h"

using namespace fe_test;

namespace {

// Centres of the regions of the supplied hit maps.
struct tap {
    const char* name;
    int x, y;
    uint32_t code;  // pad code or command
};
constexpr tap kTaps[] = {
    {"exit", 37, 33, kCmdExit},        {"menu", 138, 31, kCmdMenu},        {"reset", 63, 166, kCmdReset},
    {"pause", 145, 166, kCmdPause},    {"Select", 63, 234, NES_SELECT},    {"Start", 145, 234, NES_START},
    {"Up", 104, 314, NES_UP},          {"Left", 55, 369, NES_LEFT},        {"Right", 152, 369, NES_RIGHT},
    {"Down", 104, 424, NES_DOWN},      {"Up+Left", 37, 302, 0x50},         {"Up+Right", 171, 300, 0x90},
    {"Down+Left", 36, 436, 0x60},      {"Down+Right", 170, 435, 0xA0},     {"A+B", 591, 314, 0x03},
    {"A", 672, 339, NES_A},            {"B", 591, 399, NES_B},
};

class ControlsTest : public GameCoreEnv {
protected:
    uint32_t padCode(bool* pressed = nullptr) {
        bool p = false;
        uint32_t c = core->getPadState(p);
        if (pressed) *pressed = p;
        return c;
    }
    uint8_t pad1AfterFrame() {
        core->doFrame();
        return core->m_emu->pad1().buttons;
    }
    // Whether a close for the main window is queued.
    bool closePosted() {
        // Posted messages come first; paint is produced for as long as the
        // window is not painted, so stop there.
        plat::message m;
        for (int i = 0; i < 100 && plat::peek_message(m, true) && m.id != plat::msg_paint; ++i)
            if (m.id == plat::msg_close && m.window == win) return true;
        return false;
    }
};

}  // namespace

TEST_F(ControlsTest, EachRegionHitTestsAsItsControl) {
    for (const tap& t : kTaps) {
        SCOPED_TRACE(t.name);
        uint32_t hit = core->hitTestControl(t.x, t.y);
        EXPECT_NE(hit, 0u);
        EXPECT_EQ(lookupKeyColour(hit), t.code);
    }
    // Transparent parts of both maps, and everything else, are no control.
    EXPECT_EQ(core->hitTestControl(0, 0), 0u);
    EXPECT_EQ(core->hitTestControl(200, 470), 0u);
    EXPECT_EQ(core->hitTestControl(555 + 154, 278), 0u);
    EXPECT_EQ(core->hitTestControl(400, 100), 0u);
    EXPECT_EQ(core->hitTestControl(-5, 10), 0u);
    EXPECT_EQ(lookupKeyColour(0x123456), 0u);
}

TEST_F(ControlsTest, ATableOfTapsGivesEachPadCodeThroughThePenHandlers) {
    openGame();
    for (const tap& t : kTaps) {
        if (t.code > 0xFFFF) continue;
        SCOPED_TRACE(t.name);
        core->onPenDown(t.x, t.y, plat::pen_left);
        bool pressed = false;
        EXPECT_EQ(padCode(&pressed), t.code);
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(core->m_indicatorVisible);
        EXPECT_EQ(core->m_indicatorX, t.x - 22);
        EXPECT_EQ(core->m_indicatorY, t.y - 22);
        EXPECT_EQ(pad1AfterFrame(), t.code) << "the machine's pad holds exactly this control";

        core->onPenUp(t.x, t.y, plat::pen_left);
        EXPECT_EQ(padCode(&pressed), t.code) << "the code stays after the release";
        EXPECT_FALSE(pressed);
        EXPECT_FALSE(core->m_indicatorVisible);
        EXPECT_EQ(pad1AfterFrame(), 0);
    }
}

TEST_F(ControlsTest, APlusBHoldsBothButtons) {
    openGame();
    core->onPenDown(591, 314, plat::pen_left);
    EXPECT_EQ(pad1AfterFrame(), NES_A | NES_B);
    EXPECT_EQ(pad1AfterFrame(), NES_A | NES_B);
}

TEST_F(ControlsTest, SlidingFromUpToUpRightHoldsTheDiagonal) {
    openGame();
    core->onPenDown(104, 314, plat::pen_left);
    EXPECT_EQ(pad1AfterFrame(), NES_UP);
    core->onPenMove(130, 310, plat::pen_left);  // still on Up: nothing changes
    EXPECT_EQ(padCode(), NES_UP);
    core->onPenMove(171, 300, plat::pen_left);
    EXPECT_EQ(core->m_emu->pad1().buttons, 0) << "Up is released at once";
    EXPECT_EQ(padCode(), 0x90u);
    EXPECT_EQ(core->m_indicatorX, 171 - 22);
    EXPECT_EQ(pad1AfterFrame(), NES_UP | NES_RIGHT);
    // Onto a command while held: nothing happens.
    core->onPenMove(145, 166, plat::pen_left);
    EXPECT_FALSE(core->m_paused);
    EXPECT_EQ(padCode(), 0x90u);
    core->onPenUp(145, 166, plat::pen_left);
    EXPECT_EQ(pad1AfterFrame(), 0);
}

TEST_F(ControlsTest, APressOnAnotherPadControlReleasesTheOldOne) {
    openGame();
    core->onPenDown(104, 314, plat::pen_left);
    EXPECT_EQ(pad1AfterFrame(), NES_UP);
    // A second finger-down without a lift (the first release was lost).
    core->onPenDown(672, 339, plat::pen_left);
    EXPECT_EQ(pad1AfterFrame(), NES_A);
}

TEST_F(ControlsTest, SlidingOntoAControlFromEmptySpacePressesNothing) {
    openGame();
    core->onPenDown(0, 0, plat::pen_left);
    core->onPenMove(104, 314, plat::pen_left);
    bool pressed = true;
    EXPECT_EQ(padCode(&pressed), NES_UP);
    EXPECT_FALSE(pressed);
    EXPECT_FALSE(core->m_indicatorVisible);
    EXPECT_EQ(pad1AfterFrame(), 0);
}

TEST_F(ControlsTest, OnlyTheLeftButtonPresses) {
    core->onPenDown(104, 314, plat::pen_right);
    core->onPenDown(104, 314, plat::pen_middle | plat::pen_ctrl);
    EXPECT_EQ(padCode(), 0u);
    core->onPenDown(104, 314, plat::pen_left | plat::pen_shift);
    EXPECT_EQ(padCode(), NES_UP);
}

TEST_F(ControlsTest, CommandsActOnAPress) {
    openGame();
    // pause
    core->onPenDown(145, 166, plat::pen_left);
    EXPECT_TRUE(core->m_paused);
    EXPECT_EQ(core->m_emu->freeze_count, 1);
    EXPECT_TRUE(core->m_indicatorVisible) << "shown after a command press";
    core->onPenUp(145, 166, plat::pen_left);
    EXPECT_FALSE(core->m_indicatorVisible);
    // a tap on a transparent part of the strip changes nothing
    core->onPenDown(0, 0, plat::pen_left);
    EXPECT_TRUE(core->m_paused);
    // reset resumes and resets
    core->onPenDown(63, 166, plat::pen_left);
    EXPECT_FALSE(core->m_paused);
    EXPECT_EQ(core->m_emu->freeze_count, 0);
    // pause again, then a tap on the picture resumes
    core->onPenDown(145, 166, plat::pen_left);
    ASSERT_TRUE(core->m_paused);
    core->onPenDown(400, 200, plat::pen_left);
    EXPECT_FALSE(core->m_paused);
    // menu shows the main menu, the game keeps running behind it
    core->onPenDown(138, 31, plat::pen_left);
    EXPECT_TRUE(core->m_mainMenu.visible);
    EXPECT_FALSE(core->m_paused);
    EXPECT_TRUE(core->isRunning());
}

TEST_F(ControlsTest, ExitStopsRunningAndPostsTheClose) {
    closePosted();  // drop anything queued
    core->onPenDown(37, 33, plat::pen_left);
    EXPECT_FALSE(core->isRunning());
    EXPECT_TRUE(closePosted());
}

TEST_F(ControlsTest, ATapOutsideAnOpenMenuOnlyClosesIt) {
    openGame();
    core->onPenDown(145, 166, plat::pen_left);  // pause
    core->onPenUp(145, 166, plat::pen_left);
    core->onControlCommand(kCmdMenu);
    ASSERT_TRUE(core->m_mainMenu.visible);
    core->onPenDown(400, 200, plat::pen_left);  // the picture, outside the menu
    EXPECT_FALSE(core->m_mainMenu.visible);
    EXPECT_TRUE(core->m_paused) << "the tap went no further";
    // A tap on the control strip below the menu reaches the controls again.
    core->onPenDown(104, 424, plat::pen_left);
    EXPECT_EQ(padCode(), NES_DOWN);
}

TEST_F(ControlsTest, HitMapsAreReadOnlyInsideTheirBounds) {
    // A hit map smaller than its image: taps past its edge find no control.
    plat::bitmap small;
    small.setConfig(plat::bitmap::kARGB_8888_Config, 10, 10);
    ASSERT_TRUE(small.allocPixels());
    small.eraseColor(0xFF0000FF);  // opaque blue: the Down key colour
    core->m_skinCtrlSel = small;
    EXPECT_EQ(core->hitTestControl(104, 314), 0u);
    EXPECT_EQ(core->hitTestControl(207, 479), 0u);
    EXPECT_EQ(lookupKeyColour(core->hitTestControl(5, 5)), NES_DOWN);
    core->onPenDown(104, 314, plat::pen_left);
    core->onPenMove(150, 400, plat::pen_left);
    EXPECT_EQ(padCode(), 0u);

    // A missing one: no control at all.
    core->m_skinAbSel.reset();
    EXPECT_EQ(core->hitTestControl(591, 314), 0u);
    core->onPenDown(591, 314, plat::pen_left);
    EXPECT_EQ(padCode(), 0u);

    // A map in another pixel format is not read as one.
    plat::bitmap wrong;
    wrong.setConfig(plat::bitmap::kRGB_565_Config, 208, 480);
    ASSERT_TRUE(wrong.allocPixels());
    wrong.eraseColor(0xFFFFFFFF);
    core->m_skinCtrlSel = wrong;
    EXPECT_EQ(core->hitTestControl(104, 314), 0u);
}

TEST_F(ControlsTest, AMissingSkinIsBlankWithoutAnError) {
    plat::bitmap bm;
    core->loadSkin("nothere.png", bm, plat::bitmap::kRGB_565_Config);
    EXPECT_TRUE(bm.empty());
    core->loadSkin(nullptr, bm, plat::bitmap::kRGB_565_Config);
    EXPECT_TRUE(bm.empty());
    core->loadSkin("CONTROL.PNG", bm, plat::bitmap::kRGB_565_Config);
    EXPECT_TRUE(bm.empty()) << "names are case-sensitive";
    core->loadSkin("control.png", bm, plat::bitmap::kRGB_565_Config);
    EXPECT_EQ(bm.width(), 208);
    EXPECT_EQ(bm.height(), 480);

    // Without the strip's hit map its controls are unreachable, the rest works.
    core->m_skinCtrlSel.reset();
    core->onPenDown(37, 33, plat::pen_left);
    EXPECT_TRUE(core->isRunning());
    core->onPenDown(672, 339, plat::pen_left);
    EXPECT_EQ(padCode(), NES_A);
    core->doFrame();
}
