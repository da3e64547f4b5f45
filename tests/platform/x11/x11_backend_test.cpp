// The SDL backend on a real X server: a request the server refuses, a box's
// loop and the events and wake-ups around it.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/sdl_backend.h"
#include "platform/window.h"
// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

// SDL's wake-ups the process sends. SDL wakes a thread blocked in its own
// event wait with a "_SDL_WAKEUP" client message, sent to the newest window
// from a second connection; a message box is that window while it is up.
std::atomic<int> g_wake_ups{0};

bool is_wake_up(Display* d, const XEvent* e) {
    if (!e || e->type != ClientMessage) return false;
    char* name = XGetAtomName(d, e->xclient.message_type);
    const bool wake = name && std::strcmp(name, "_SDL_WAKEUP") == 0;
    if (name) XFree(name);
    return wake;
}

}  // namespace

extern "C" Status XSendEvent(Display* d, Window w, Bool propagate, long mask, XEvent* e) {
    using send_fn = Status (*)(Display*, Window, Bool, long, XEvent*);
    static const send_fn real = reinterpret_cast<send_fn>(dlsym(RTLD_NEXT, "XSendEvent"));
    if (is_wake_up(d, e)) ++g_wake_ups;
    return real(d, w, propagate, mask, e);
}

namespace {

using namespace plat;

constexpr int kDialogId = 900;

enum class box_kind { message_box, dialog };

class X11Backend : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        auto b = make_sdl_backend();
        ASSERT_TRUE(b) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        use_backend(std::move(b));
        dialog_template t;
        t.caption = u"about";
        t.width = 125;
        t.height = 55;
        t.items.push_back({dialog_item::static_text, u"lumivex", 0, 38, 10, 70, 8});
        add_dialog_resource(kDialogId, t);
        window_class wc;
        wc.name = u"LUMIVEX";
        wc.proc = [this](window_handle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
            return proc(w, m, wp, lp);
        };
        ASSERT_TRUE(register_window_class(wc));
        w = create_window(u"LUMIVEX", u"lumivex", true);
        ASSERT_NE(w, 0u);
        drain();
    }
    void TearDown() override {
        use_backend(nullptr);
        reset_resources();
    }

    intptr_t proc(window_handle win, uint32_t m, uintptr_t wp, intptr_t lp) {
        switch (m) {
            case msg_key_down:
                if (wp == 'A') {
                    if (before_box) before_box();
                    open_box();
                }
                return 0;
            case msg_left_down:
                held = true;
                return 0;
            case msg_left_up:
                ++releases;
                held = false;
                return 0;
            case msg_cancel_mode:
                held = false;
                return 0;
            default:
                return default_window_proc(win, m, wp, lp);
        }
    }

    void open_box() {
        if (kind == box_kind::message_box) {
            answer = message_box(w, "lumivex", "lumivex", mb_ok);
        } else {
            answer = dialog_box(kDialogId, w, [](window_handle dlg, uint32_t m, uintptr_t wp, intptr_t) {
                if (m == msg_command) return end_dialog(dlg, static_cast<int>(wp));
                return false;
            });
        }
    }

    void drain() {
        message m;
        while (peek_message(m, true)) dispatch_message(m);
    }

    static void push_key(SDL_Keycode sym, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    static void push_button(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    window_handle w = 0;
    box_kind kind = box_kind::message_box;
    // Runs as the key that opens the box is handled: what the user does next.
    std::function<void()> before_box;
    int answer = -1;
    bool held = false;
    int releases = 0;
};

// Makes the server refuse requests on a connection of its own, as another
// library in the process would: events sent to a window that is gone, and a
// map of it. The errors reach the handler the whole process shares.
void refuse_requests_elsewhere(int sends) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(d, gone);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = gone;
    ev.xclient.message_type = XInternAtom(d, "LUMIVEX_TEST", False);
    ev.xclient.format = 8;
    for (int i = 0; i < sends; ++i) XSendEvent(d, gone, False, NoEventMask, &ev);
    XMapWindow(d, gone);
    XSync(d, False);  // the errors come back here
    XCloseDisplay(d);
}

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST_F(X11Backend, ARequestTheServerRefusesIsSaidOnceAndTheProgramGoesOn) {
    // After the window and a box have come and gone, as in a game: SDL swaps
    // handlers of its own in around some calls.
    push_key(SDLK_ESCAPE);
    kind = box_kind::message_box;
    open_box();
    ASSERT_EQ(answer, id_ok);
    drain();

    testing::internal::CaptureStderr();
    std::thread other([] { refuse_requests_elsewhere(3); });
    other.join();
    std::thread again([] { refuse_requests_elsewhere(1); });
    again.join();
    const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());

    ASSERT_EQ(said.size(), 2u) << "one line per kind of error";
    EXPECT_NE(said[0].find("BadWindow"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("X_SendEvent"), std::string::npos) << said[0];
    EXPECT_NE(said[1].find("X_MapWindow"), std::string::npos) << said[1];
    // Still running, and the window still takes what comes.
    push_key(SDLK_ESCAPE);
    open_box();
    EXPECT_EQ(answer, id_ok);
    EXPECT_TRUE(post_message(w, msg_null, 0, 0));
    drain();
}

class X11BoxLoop : public X11Backend, public ::testing::WithParamInterface<box_kind> {};

TEST_P(X11BoxLoop, ItsWaitSendsNoWakeUpToAnyWindow) {
    // The count sees SDL's wake-ups: its own wait sends one for an event
    // another thread pushes meanwhile. Tried until a push lands in the wait.
    for (int tries = 0; tries < 50 && g_wake_ups == 0; ++tries) {
        std::thread pusher([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            SDL_Event e{};
            e.type = SDL_USEREVENT;
            SDL_PushEvent(&e);
        });
        SDL_Event e;
        SDL_WaitEventTimeout(&e, 2000);
        pusher.join();
        drain();
    }
    ASSERT_GT(g_wake_ups.load(), 0) << "SDL's wake-ups go some other way: this test cannot see them";

    // While the box waits, another thread posts (as the signal watcher does)
    // and pushes events; then Escape ends the box.
    g_wake_ups = 0;
    kind = GetParam();
    std::atomic<bool> up{false};
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            post_message(w, msg_null, 0, 0);
            SDL_Event e{};
            e.type = SDL_USEREVENT;
            SDL_PushEvent(&e);
        }
        push_key(SDLK_ESCAPE);
        up = true;
    });
    open_box();
    other.join();
    EXPECT_TRUE(up);
    EXPECT_EQ(answer, GetParam() == box_kind::message_box ? id_ok : id_cancel);
    EXPECT_EQ(g_wake_ups.load(), 0) << "a wake-up went to a window that may be gone by the time it lands";
    drain();
}

TEST_P(X11BoxLoop, APressQueuedWithTheKeyThatOpensItIsLetGoOnceItEnds) {
    kind = GetParam();
    // One batch: Ctrl+A and a press reach the queue together...
    push_key(SDLK_a, KMOD_LCTRL);
    push_button(SDL_MOUSEBUTTONDOWN, 600, 400);
    // ...and the finger lifts, and Escape comes, once the box is up: its
    // loop takes both.
    before_box = [] {
        push_button(SDL_MOUSEBUTTONUP, 600, 400);
        push_key(SDLK_ESCAPE);
    };
    drain();
    EXPECT_EQ(answer, GetParam() == box_kind::message_box ? id_ok : id_cancel);
    EXPECT_EQ(releases, 0) << "the box's loop passed a release on";
    EXPECT_FALSE(held) << "the press queued before the box outlived it";
}

INSTANTIATE_TEST_SUITE_P(Boxes, X11BoxLoop, ::testing::Values(box_kind::message_box, box_kind::dialog),
                         [](const testing::TestParamInfo<box_kind>& i) {
                             return i.param == box_kind::message_box ? std::string("MessageBox")
                                                                     : std::string("Dialog");
                         });

}  // namespace
