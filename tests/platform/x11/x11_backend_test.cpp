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
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/sdl/event_wait.h"
#include "platform/sdl/x_errors.h"
#include "platform/sdl_backend.h"
#include "platform/window.h"
#include "support/hang_bound.h"
// Last: their macros (None, Bool, Status) would clash with the headers above.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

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

// A request made as SDL's pump ends, after its last flush (as SDL's focus
// handling may): armed with the display, the next pump our code calls makes
// it, and nothing sends it before the wait sleeps but the wait itself.
std::atomic<Display*> g_request_after_pump{nullptr};
Window g_request_window = 0;
Atom g_request_atom = 0;

}  // namespace

extern "C" Status XSendEvent(Display* d, Window w, Bool propagate, long mask, XEvent* e) {
    using send_fn = Status (*)(Display*, Window, Bool, long, XEvent*);
    static const send_fn real = reinterpret_cast<send_fn>(dlsym(RTLD_NEXT, "XSendEvent"));
    if (is_wake_up(d, e)) ++g_wake_ups;
    return real(d, w, propagate, mask, e);
}

extern "C" void SDL_PumpEvents(void) {
    using pump_fn = void (*)();
    static const pump_fn real = reinterpret_cast<pump_fn>(dlsym(RTLD_NEXT, "SDL_PumpEvents"));
    real();
    if (Display* d = g_request_after_pump.exchange(nullptr)) {
        static const unsigned char one[] = "1";
        XChangeProperty(d, g_request_window, g_request_atom, XA_STRING, 8, PropModeReplace, one, 1);
    }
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
// library in the process would: what `ask` asks of a window that is gone.
// The errors reach the handler the whole process shares.
void refuse_elsewhere(const std::function<void(Display*, Window)>& ask) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(d, gone);
    ask(d, gone);
    XSync(d, False);  // the errors come back here
    XCloseDisplay(d);
}

// Events sent to a window that is gone, and a map of it.
void refuse_requests_elsewhere(int sends) {
    refuse_elsewhere([sends](Display* d, Window gone) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = gone;
        ev.xclient.message_type = XInternAtom(d, "LUMIVEX_TEST", False);
        ev.xclient.format = 8;
        for (int i = 0; i < sends; ++i) XSendEvent(d, gone, False, NoEventMask, &ev);
        XMapWindow(d, gone);
    });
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

// Whatever holds the SDL backend at exit ends SDL's video, and closing the
// display reads the errors the server still owes: the handler must outlive
// every other static. This one is made before the run's first error.
struct refusal_at_exit {
    ~refusal_at_exit() {
        refuse_elsewhere([](Display* d, Window gone) { XUnmapWindow(d, gone); });
    }
};

TEST(X11Errors, AnErrorReadAtTheProgramsEndIsSaidLikeAnyOther) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            install_x_error_handlers();
            static refusal_at_exit at_exit;
            refuse_requests_elsewhere(1);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "X_SendEvent.*X_MapWindow.*X_UnmapWindow");
}

// Our own wait on SDL's connection, through its public face, beside a window
// of SDL's.
class X11EventWait : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        win = SDL_CreateWindow("lumivex", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(win, nullptr) << SDL_GetError();
        waiter = std::make_unique<sdl_event_wait>();
        waiter->attach(win);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(win, &info));
        display = info.info.x11.display;
        xwindow = info.info.x11.window;
    }
    void TearDown() override {
        waiter.reset();
        if (win) SDL_DestroyWindow(win);
        SDL_Quit();
    }

    // Waits until the wait ends for something other than an event (a wake),
    // at most timeout_ms in all; true when it ended before that.
    bool ended_before_its_timeout(uint32_t timeout_ms) {
        using clock = std::chrono::steady_clock;
        const auto until = clock::now() + std::chrono::milliseconds(timeout_ms);
        SDL_Event e;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock::now()).count();
            if (left <= 0) return false;
            if (!waiter->wait(e, static_cast<uint32_t>(left))) return clock::now() < until;
        }
    }

    SDL_Window* win = nullptr;
    std::unique_ptr<sdl_event_wait> waiter;
    Display* display = nullptr;
    Window xwindow = 0;
};

TEST_F(X11EventWait, AWakeAfterAStormOfThemStillEndsAWait) {
    // Another thread wakes without pause while this one waits and is woken:
    // a wake that falls while one is being taken must not be lost, nor leave
    // the next ones relying on a wake that is no longer there.
    std::atomic<bool> storming{true};
    std::thread storm([&] {
        while (storming) waiter->wake();
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    SDL_Event e;
    while (std::chrono::steady_clock::now() < until) waiter->wait(e, 50);
    storming = false;
    storm.join();
    waiter->wait(e, 100);  // takes a wake the storm left pending, if any

    for (int round = 0; round < 3; ++round) {
        std::thread one([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            waiter->wake();
        });
        EXPECT_TRUE(ended_before_its_timeout(kit::kHangMs)) << "round " << round << ": the wake was lost";
        one.join();
    }
}

TEST_F(X11EventWait, ARequestMadeAfterThePumpGoesOutBeforeTheWaitSleeps) {
    g_request_window = xwindow;
    g_request_atom = XInternAtom(display, "LUMIVEX_TEST_REQUEST", False);
    // Another connection watches for the request's effect, then wakes the
    // wait whether it saw it or not.
    std::atomic<bool> watching{false}, seen{false};
    std::thread watcher([&] {
        Display* d = XOpenDisplay(nullptr);
        if (!d) {
            watching = true;
            waiter->wake();
            return;
        }
        const Atom atom = XInternAtom(d, "LUMIVEX_TEST_REQUEST", False);
        XSelectInput(d, xwindow, PropertyChangeMask);
        XSync(d, False);
        watching = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kit::kHangMs);
        while (!seen && std::chrono::steady_clock::now() < until) {
            while (!seen && XPending(d)) {
                XEvent ev;
                XNextEvent(d, &ev);
                seen = ev.type == PropertyNotify && ev.xproperty.atom == atom;
            }
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            if (!seen) ::poll(&fd, 1, 100);
        }
        XCloseDisplay(d);
        waiter->wake();
    });
    while (!watching) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_request_after_pump = display;
    EXPECT_TRUE(ended_before_its_timeout(2 * kit::kHangMs));
    watcher.join();
    EXPECT_EQ(g_request_after_pump.load(), nullptr) << "the wait did not pump";
    EXPECT_TRUE(seen) << "the request waited in Xlib's buffer while the wait slept";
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
