// The on-screen controls through the pen handlers: every region, slides,
// commands, menus in the way, and hit maps that are missing or too small.
#include <array>
#include <memory>
#include <vector>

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

namespace {

// What reaches the core between two polls while A is held, and what the game
// must see at the next poll: exactly what the controls hold by then.
struct between_polls {
    const char* name;
    std::vector<std::array<int, 3>> pen;  // {kind: 0 down, 1 move, 2 up; x; y}
    uint8_t seen;
};

constexpr int kDown = 0, kMove = 1, kUp = 2;
constexpr int kAx = 672, kAy = 339, kBx = 591, kBy = 399;
// A pixel of the strip painted in a colour that is no control's.
constexpr int kStrayX = 2, kStrayY = 2;

const between_polls kBetweenPolls[] = {
    {"release, then a MENU tap", {{kUp, kAx, kAy}, {kDown, 138, 31}, {kUp, 138, 31}}, 0},
    {"release, then a RESET tap", {{kUp, kAx, kAy}, {kDown, 63, 166}, {kUp, 63, 166}}, 0},
    {"release, then a PAUSE tap", {{kUp, kAx, kAy}, {kDown, 145, 166}, {kUp, 145, 166}}, 0},
    {"release, then an EXIT tap", {{kUp, kAx, kAy}, {kDown, 37, 33}, {kUp, 37, 33}}, 0},
    {"release, then a tap on no key colour", {{kUp, kAx, kAy}, {kDown, kStrayX, kStrayY}, {kUp, kStrayX, kStrayY}}, 0},
    {"release, then a tap on the picture", {{kUp, kAx, kAy}, {kDown, 400, 200}, {kUp, 400, 200}}, 0},
    {"release, then B pressed", {{kUp, kAx, kAy}, {kDown, kBx, kBy}}, NES_B},
    {"release, then a tap on B", {{kUp, kAx, kAy}, {kDown, kBx, kBy}, {kUp, kBx, kBy}}, 0},
    {"a slide onto B", {{kMove, kBx, kBy}}, NES_B},
    {"a slide onto B, then release", {{kMove, kBx, kBy}, {kUp, kBx, kBy}}, 0},
    // The release itself was lost: a new press is still a new finger.
    {"a MENU press, release lost", {{kDown, 138, 31}}, 0},
    {"a press on no key colour, release lost", {{kDown, kStrayX, kStrayY}}, 0},
    {"a press off the controls, then a slide onto B", {{kDown, 0, 0}, {kMove, kBx, kBy}}, 0},
    {"nothing: A is still held", {}, NES_A},
};

}  // namespace

TEST_F(ControlsTest, TheGameSeesAtEachPollWhatTheControlsHoldThen) {
    for (const between_polls& c : kBetweenPolls) {
        SCOPED_TRACE(c.name);
        core = std::make_unique<QXgameCore>(win, plat::to_utf16(appFolder));
        *core->m_skinCtrlSel.getAddr32(kStrayX, kStrayY) = plat::pack_argb(0xFF, 1, 2, 3);
        ASSERT_EQ(lookupKeyColour(core->hitTestControl(kStrayX, kStrayY)), 0u);
        ASSERT_NE(core->hitTestControl(kStrayX, kStrayY), 0u);
        openGame();
        QXemuImpl& emu = *core->m_emu;
        core->onPenDown(kAx, kAy, plat::pen_left);
        emu.doFrame();
        ASSERT_EQ(emu.pad1().buttons, NES_A);
        for (const auto& [kind, x, y] : c.pen) {
            if (kind == kDown) core->onPenDown(x, y, plat::pen_left);
            if (kind == kMove) core->onPenMove(x, y, plat::pen_left);
            if (kind == kUp) core->onPenUp(x, y, plat::pen_left);
        }
        core->resume();  // a paused game polls again once it runs
        for (int poll = 0; poll < 2; ++poll) {
            emu.doFrame();
            EXPECT_EQ(emu.pad1().buttons, c.seen) << "poll " << poll;
            EXPECT_EQ(emu.machine()->pad1->buttons, c.seen);
        }
    }
}

TEST_F(ControlsTest, ATurboButtonLetGoBetweenTwoPollsIsNotHeld) {
    for (const bool onB : {false, true}) {
        SCOPED_TRACE(onB ? "B turbo" : "A turbo");
        g_settings.controller1.btns[NES_controller_settings::A].turbo = onB ? 0 : 1;
        g_settings.controller1.btns[NES_controller_settings::B].turbo = onB ? 1 : 0;
        core = std::make_unique<QXgameCore>(win, plat::to_utf16(appFolder));
        openGame();
        QXemuImpl& emu = *core->m_emu;
        const int x = onB ? kBx : kAx, y = onB ? kBy : kAy;
        const uint8_t button = onB ? NES_B : NES_A;
        core->onPenDown(x, y, plat::pen_left);
        uint8_t seen = 0;
        for (int poll = 0; poll < 2; ++poll) {
            emu.doFrame();
            seen |= emu.pad1().buttons;
        }
        ASSERT_EQ(seen, button) << "held on one poll of two";
        core->onPenUp(x, y, plat::pen_left);
        core->onPenDown(138, 31, plat::pen_left);  // MENU
        core->onPenUp(138, 31, plat::pen_left);
        for (int poll = 0; poll < 4; ++poll) {
            emu.doFrame();
            EXPECT_EQ(emu.pad1().buttons, 0) << "poll " << poll;
        }
        // And once more through a focus lost while the button was held.
        core->onPenDown(x, y, plat::pen_left);
        emu.doFrame();
        emu.doFrame();
        core->setActive(false);
        core->setActive(true);
        for (int poll = 0; poll < 4; ++poll) {
            emu.doFrame();
            EXPECT_EQ(emu.pad1().buttons, 0) << "poll " << poll << " after the focus came back";
        }
    }
}
