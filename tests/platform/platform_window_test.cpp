/*
 * Tests the platform layer's window, message, resource and painting calls against the headless
 * backend. The fixture registers a class whose procedure logs every call and passes only close and
 * paint on to the default procedure. It then creates the single top-level window and clears the
 * log, so each test sees only its own traffic. Tests drive input, focus, time and modal boxes
 * through the backend's hooks (inject_key, set_foreground, advance_ms, idle and dialog hooks) and
 * read back queue order, procedure calls and presented pixels. Most tests first call pump to
 * consume the paint owed to the newly shown window, so later peeks see only what the test itself
 * posted.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/resources.h"
#include "platform/time.h"
#include "platform/window.h"

namespace {

using namespace plat;

// One logged call to the window procedure: the message id and both parameters exactly as the
// procedure received them.
struct seen {
    uint32_t msg;
    uintptr_t wparam;
    intptr_t lparam;
};

class PlatWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The headless backend is selected before any window call, and its pointer is kept so
        // tests can reach its hooks and recorded state.
        hb = &use_headless();
        window_class wc;
        wc.name = u"LUMIVEX";
        // Close and paint go to the default procedure, so close still destroys the window and
        // paint still validates it; every other message returns 0 and gets no default handling.
        wc.proc = [this](window_handle w, uint32_t msg, uintptr_t wp, intptr_t lp) -> intptr_t {
            log.push_back({msg, wp, lp});
            if (msg == msg_close || msg == msg_paint) return default_window_proc(w, msg, wp, lp);
            return 0;
        };
        ASSERT_TRUE(register_window_class(wc));
        w = create_window(u"LUMIVEX", u"lumivex", true);
        ASSERT_NE(w, 0u);
        // Whatever creation sent to the procedure is dropped here, so the log only holds what a
        // test causes.
        log.clear();
    }
    // The logged message ids in arrival order, without parameters, for order checks.
    std::vector<uint32_t> ids() const {
        std::vector<uint32_t> v;
        for (auto& s : log) v.push_back(s.msg);
        return v;
    }
    // Drains the queue the way the program's loop does.
    void pump() {
        message m;
        while (peek_message(m, true)) {
            // A quit message is taken off the queue but never dispatched, and nothing queued after
            // it is processed.
            if (m.id == msg_quit) break;
            dispatch_message(m);
        }
    }
    headless_backend* hb = nullptr;
    window_handle w = 0;
    std::vector<seen> log;
};

TEST_F(PlatWindow, CreateSendsCreateAndOnlyOneTopLevelWindowExists) {
    // Only one top-level window may exist: a second create with a registered class fails, as does
    // a create with an unregistered class.
    EXPECT_EQ(main_window(), w);
    EXPECT_EQ(create_window(u"LUMIVEX", u"again", true), 0u);
    EXPECT_EQ(create_window(u"NOPE", u"x", true), 0u);
    irect rc;
    ASSERT_TRUE(get_client_rect(w, rc));
    EXPECT_EQ(rc, (irect{0, 0, 720, 480}));
    EXPECT_EQ(find_window(u"LUMIVEX"), w);
    // find_window matches the title as well when one is given, so a different title yields 0.
    EXPECT_EQ(find_window(u"LUMIVEX", u"other"), 0u);
    EXPECT_EQ(get_window_title(w), u"lumivex");
}

TEST_F(PlatWindow, PeekWithoutRemoveLeavesTheMessageAndOrderIsFifo) {
    pump();  // the first paint of the shown window
    log.clear();
    post_message(w, msg_user + 1, 10, 20);
    post_message(w, msg_user + 2, 0, 0);
    message m;
    // Peeking without removal returns the head and leaves it there, so the next removing peek
    // returns the same message.
    ASSERT_TRUE(peek_message(m, false));
    EXPECT_EQ(m.id, msg_user + 1u);
    ASSERT_TRUE(peek_message(m, true));
    EXPECT_EQ(m.id, msg_user + 1u);
    EXPECT_EQ(m.wparam, 10u);
    EXPECT_EQ(m.lparam, 20);
    ASSERT_TRUE(peek_message(m, true));
    EXPECT_EQ(m.id, msg_user + 2u);
    EXPECT_FALSE(peek_message(m, true));
}

TEST_F(PlatWindow, QuitComesAfterPostedMessagesAndEndsGetMessage) {
    pump();
    // The quit is posted before the user message but is delivered after it, and get_message
    // reports it by returning 0 with the exit code in wparam.
    post_quit_message(7);
    post_message(w, msg_user, 0, 0);
    message m;
    ASSERT_EQ(get_message(m), 1);
    EXPECT_EQ(m.id, static_cast<uint32_t>(msg_user));
    ASSERT_EQ(get_message(m), 0);
    EXPECT_EQ(m.id, static_cast<uint32_t>(msg_quit));
    EXPECT_EQ(m.wparam, 7u);
    EXPECT_FALSE(peek_message(m, true)) << "quit is delivered once";
}

TEST_F(PlatWindow, BlockingGetWithNothingToComeReturnsInsteadOfHanging) {
    pump();
    message m;
    // With nothing queued and no timer pending, the headless get_message returns 0 instead of
    // blocking, and the backend counts that as one starved wait.
    EXPECT_EQ(get_message(m), 0);
    EXPECT_EQ(hb->starved_waits(), 1);
    // An idle hook stands in for the user: what it posts is what the wait gets.
    int calls = 0;
    hb->set_idle_hook([&] {
        // Only the first idle call posts, so the wait ends with exactly that one message.
        if (calls++ == 0) post_message(w, msg_user + 5, 0, 0);
    });
    ASSERT_EQ(get_message(m), 1);
    EXPECT_EQ(m.id, msg_user + 5u);
}

TEST_F(PlatWindow, PaintComesAfterPostedMessagesAndOnceDispatched) {
    // A newly shown window needs painting.
    post_message(w, msg_user, 0, 0);
    message m;
    // The posted message comes before the pending paint: paint is produced only when the queue
    // holds nothing else.
    ASSERT_TRUE(peek_message(m, true));
    EXPECT_EQ(m.id, static_cast<uint32_t>(msg_user));
    ASSERT_TRUE(peek_message(m, true));
    EXPECT_EQ(m.id, static_cast<uint32_t>(msg_paint));
    dispatch_message(m);
    EXPECT_FALSE(peek_message(m, true)) << "a dispatched paint validates the window";
    // Invalidating again makes a new paint pending even though one was just dispatched.
    invalidate_window(w);
    ASSERT_TRUE(peek_message(m, true));
    EXPECT_EQ(m.id, static_cast<uint32_t>(msg_paint));
}

TEST_F(PlatWindow, AcceleratorsGiveTheirCommands) {
    pump();
    log.clear();
    accelerator_table acc;
    // Accelerator table 2 comes from the resources; the cases show the modifiers must match
    // exactly: Ctrl+A gives 40002 and Ctrl+Q gives 1, while no modifier, an extra Shift, Alt alone
    // or an unknown key give no hit.
    ASSERT_TRUE(load_accelerators(2, acc));
    struct key_case {
        uint32_t key, mods;
        bool hit;
        uintptr_t command;
    } cases[] = {
        {'A', mod_ctrl, true, 40002},
        {'Q', mod_ctrl, true, 1},
        {'A', 0, false, 0},
        {'A', mod_ctrl | mod_shift, false, 0},
        {'A', mod_alt, false, 0},
        {'B', mod_ctrl, false, 0},
    };
    for (const key_case& c : cases) {
        log.clear();
        hb->inject_key(w, c.key, c.mods);
        message m;
        ASSERT_TRUE(peek_message(m, true));
        ASSERT_EQ(m.id, static_cast<uint32_t>(msg_key_down));
        // A hit sends msg_command straight to the procedure, so it is already in the log when
        // translate_accelerator returns.
        EXPECT_EQ(translate_accelerator(w, acc, m), c.hit) << c.key << " mods " << c.mods;
        if (c.hit) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].msg, static_cast<uint32_t>(msg_command));
            EXPECT_EQ(log[0].wparam, c.command);
        } else {
            EXPECT_TRUE(log.empty());
        }
        // The modifiers read back are those held when the key was posted.
        EXPECT_EQ(key_state(key_control) != 0, (c.mods & mod_ctrl) != 0);
        EXPECT_EQ(key_state(key_shift) != 0, (c.mods & mod_shift) != 0);
        // inject_key queues a key down and then a key up; the key up never matches an accelerator.
        ASSERT_TRUE(peek_message(m, true));  // the key up
        EXPECT_FALSE(translate_accelerator(w, acc, m));
    }
}

// translate_message queues a character after each key down, and the same loop then picks it up:
// Shift+G gives 'G', plain G gives 'g', and Ctrl+G gives no character at all.
TEST_F(PlatWindow, TranslateMessageMakesCharacters) {
    pump();
    hb->inject_key(w, 'G', mod_shift);
    hb->inject_key(w, 'G', 0);
    hb->inject_key(w, 'G', mod_ctrl);
    std::vector<uintptr_t> chars;
    message m;
    while (peek_message(m, true)) {
        translate_message(m);
        if (m.id == msg_char) chars.push_back(m.wparam);
    }
    EXPECT_EQ(chars, (std::vector<uintptr_t>{'G', 'g'}));
}

TEST_F(PlatWindow, RegisteredIdsAreStablePerName) {
    // A narrow name and a UTF-16 name with the same text map to one id inside the registered
    // range; an empty name is refused with 0.
    uint32_t a = register_message(u"ShellNotifyMsg/EntryLockphone");
    uint32_t b = register_message("ShellNotifyMsg/LeaveLockPhone");
    EXPECT_GE(a, static_cast<uint32_t>(msg_registered_first));
    EXPECT_LE(a, static_cast<uint32_t>(msg_registered_last));
    EXPECT_NE(a, b);
    EXPECT_EQ(register_message("ShellNotifyMsg/EntryLockphone"), a);
    EXPECT_EQ(register_message(u"ShellNotifyMsg/LeaveLockPhone"), b);
    EXPECT_EQ(register_message(u""), 0u);
}

TEST_F(PlatWindow, TimersFireOnTheVirtualClock) {
    pump();
    // Timer 1000 is due every 50 ms of virtual time, so a non-blocking peek right after setting it
    // finds nothing.
    ASSERT_TRUE(set_timer(w, 1000, 50));
    message m;
    EXPECT_FALSE(peek_message(m, true)) << "not due yet";
    uint32_t before = tick_count();
    // Blocking waits jump the virtual clock to the timer.
    ASSERT_EQ(get_message(m), 1);
    EXPECT_EQ(m.id, static_cast<uint32_t>(msg_timer));
    EXPECT_EQ(m.wparam, 1000u);
    EXPECT_GE(tick_count() - before, 50u);
    // The next firing is due 50 ms after the last: 49 ms is not enough, while 49 + 2 = 51 ms is.
    hb->advance_ms(49);
    EXPECT_FALSE(peek_message(m, true));
    hb->advance_ms(2);
    EXPECT_TRUE(peek_message(m, true));
    // Killing the timer twice fails the second time because it is already gone.
    EXPECT_TRUE(kill_timer(w, 1000));
    EXPECT_FALSE(kill_timer(w, 1000));
    hb->advance_ms(500);
    EXPECT_FALSE(peek_message(m, true));
    // With no timers left and nothing queued, a blocking get returns 0 rather than waiting
    // forever.
    EXPECT_EQ(get_message(m), 0) << "no timer left: nothing can come";
}

TEST_F(PlatWindow, ForegroundChangesPostFocusMessages) {
    pump();
    log.clear();
    EXPECT_EQ(foreground_window(), w);
    // Losing the foreground posts kill-focus and regaining it posts set-focus; repeating the
    // current state posts nothing, so the pump sees exactly two messages.
    hb->set_foreground(0);
    EXPECT_EQ(foreground_window(), 0u);
    hb->set_foreground(0);  // no change, no message
    hb->set_foreground(w);
    EXPECT_EQ(foreground_window(), w);
    pump();
    EXPECT_EQ(ids(), (std::vector<uint32_t>{msg_kill_focus, msg_set_focus}));
}

TEST_F(PlatWindow, CloseDestroysThroughTheDefaultProcedure) {
    pump();
    log.clear();
    // The default procedure answers close by destroying the window; the message posted after it is
    // dropped along with the window.
    post_message(w, msg_close, 0, 0);
    post_message(w, msg_user, 0, 0);  // dropped with the window
    pump();
    EXPECT_EQ(ids(), (std::vector<uint32_t>{msg_close, msg_destroy}));
    EXPECT_FALSE(is_window(w));
    EXPECT_EQ(main_window(), 0u);
    // Once the window is gone, posting to its handle fails and sending returns 0.
    EXPECT_FALSE(post_message(w, msg_user, 0, 0));
    EXPECT_EQ(send_message(w, msg_user, 0, 0), 0);
}

TEST_F(PlatWindow, MessageBoxesAreRecorded) {
    // Boxes are not shown: each returns the preset answer and is recorded with its text, caption
    // and flags, taking both narrow and UTF-16 strings.
    hb->set_message_box_answer(id_ok);
    EXPECT_EQ(message_box(w, "Can't start game!", "Error", mb_ok), id_ok);
    EXPECT_EQ(message_box(w, u"g_gameCore->doFrame() error", u"", mb_ok | mb_icon_error), id_ok);
    ASSERT_EQ(hb->message_boxes().size(), 2u);
    EXPECT_EQ(hb->message_boxes()[0].text, u"Can't start game!");
    EXPECT_EQ(hb->message_boxes()[0].caption, u"Error");
    EXPECT_EQ(hb->message_boxes()[1].flags, mb_ok | mb_icon_error);
}

TEST_F(PlatWindow, ModalDialogRunsItsProcedureAndIsRecorded) {
    std::vector<uint32_t> dlg_msgs;
    // On init the procedure centres the dialog in its parent's client area; commands 1 and 2 end
    // it with their own id, and close ends it with 16.
    auto proc = [&](window_handle dlg, uint32_t msg, uintptr_t wp, intptr_t) -> bool {
        dlg_msgs.push_back(msg);
        if (msg == msg_init_dialog) {
            irect me, parent;
            if (!get_window_rect(dlg, me)) return true;
            get_client_rect(get_parent(dlg), parent);
            set_window_position(dlg, (parent.width() - me.width()) / 2, (parent.height() - me.height()) / 2);
            return true;
        }
        if (msg == msg_command && (wp == 1 || wp == 2)) return end_dialog(dlg, static_cast<int>(wp));
        if (msg == msg_close) return end_dialog(dlg, 16);
        return false;
    };
    // With no dialog hook set, the headless backend dismisses the dialog by sending it close, so
    // the result is the procedure's 16.
    EXPECT_EQ(dialog_box(103, w, proc), 16) << "dismissing sends close";
    ASSERT_EQ(hb->dialogs().size(), 1u);
    const auto& d = hb->dialogs()[0];
    EXPECT_EQ(d.caption, u"关于 lumivex");
    // The template's width is in dialog units and is scaled by kDialogUnitPixels; the recorded
    // position is the centring done in init, for example x = (720 - width) / 2.
    EXPECT_EQ(d.width, 125 * kDialogUnitPixels);
    EXPECT_EQ(d.x, (720 - d.width) / 2);
    EXPECT_EQ(d.y, (480 - d.height) / 2);
    EXPECT_EQ(dlg_msgs, (std::vector<uint32_t>{msg_init_dialog, msg_close}));

    // A button pressed while the dialog is up ends it with its id.
    hb->set_dialog_hook([](window_handle dlg) { send_message(dlg, msg_command, 1, 0); });
    EXPECT_EQ(dialog_box(103, w, proc), 1);
    // An unknown dialog resource gives -1 without calling the procedure.
    EXPECT_EQ(dialog_box(999, w, proc), -1);
    // A procedure that ignores everything still gets its dialog closed.
    EXPECT_EQ(dialog_box(103, w, [](window_handle, uint32_t, uintptr_t, intptr_t) { return false; }), 0);
}

TEST_F(PlatWindow, StringResourcesAreCutToTheRoomGiven) {
    char16_t buf[100];
    // load_string returns the number of characters copied, excluding the terminator; a buffer of 4
    // holds 3 characters plus the terminator, and an unknown id returns 0 and leaves an empty
    // string.
    EXPECT_EQ(load_string(1, buf, 100), 7);
    EXPECT_EQ(std::u16string(buf), u"lumivex");
    EXPECT_EQ(load_string(2), u"LUMIVEX");
    EXPECT_EQ(load_string(1, buf, 4), 3);
    EXPECT_EQ(std::u16string(buf), u"lum");
    EXPECT_EQ(load_string(77, buf, 100), 0);
    EXPECT_EQ(buf[0], u'\0');
}

TEST_F(PlatWindow, PaintingPresentsTheWindowSurface) {
    int before = hb->present_count();
    {
        irect rc;
        // begin_paint hands back a DC and the client rect to paint; end_paint presents exactly
        // once and validates the window.
        auto dc = begin_paint(w, &rc);
        ASSERT_TRUE(dc);
        EXPECT_EQ(rc, (irect{0, 0, 720, 480}));
        dc->fill_rect(rc, 0x000000);
        end_paint(w, std::move(dc));
    }
    EXPECT_EQ(hb->present_count(), before + 1);
    EXPECT_EQ(hb->present_pixel16(719, 479), 0x0000);
    message m;
    EXPECT_FALSE(peek_message(m, true)) << "end_paint validated the window";
    // The default procedure paints the class background (white).
    invalidate_window(w);
    update_window(w);
    EXPECT_EQ(hb->present_pixel16(10, 10), 0xFFFF);
}

// The version tells a drawer whether the window still shows what it left:
// it moves with every present and with a new surface, and with nothing else.
TEST_F(PlatWindow, TheSurfaceVersionMovesWithPresentsAndNewSurfaces) {
    // A present through a DC, a resize and a dispatched paint each change the version; a DC that
    // drew nothing, a move keeping the size and ordinary messages leave it unchanged.
    auto version = [this] { return window_surface_version(w); };
    uint64_t v = version();
    struct step {
        const char* what;
        std::function<void()> act;
        bool moves;
    };
    const std::vector<step> steps = {
        {"a present", [this] { auto dc = device_context::for_window(w); dc->fill_rect({0, 0, 5, 5}, 0xFF); }, true},
        {"a DC that drew nothing", [this] { auto dc = device_context::for_window(w); }, false},
        {"messages and a move", [this] {
             // The loop stops at the paint without dispatching it, so this step never presents.
             post_message(w, msg_user, 0, 0);
             message m;
             while (peek_message(m, true) && m.id != msg_paint) dispatch_message(m);
             move_window(w, 10, 10, 720, 480, false);
         }, false},
        {"a resize", [this] { move_window(w, 0, 0, 700, 400, false); }, true},
        {"painting", [this] {
             invalidate_window(w);
             update_window(w);
         }, true},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(version() != v, s.moves);
        v = version();
    }
    // An unknown handle has version 0.
    EXPECT_EQ(window_surface_version(12345), 0u) << "no such window";
}

}  // namespace
