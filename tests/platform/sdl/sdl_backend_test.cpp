// The SDL backend under SDL's dummy video and audio drivers: no display needed.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/bitmap.h"
#include "platform/faults.h"
#include "platform/gdi.h"
#include "platform/sdl_backend.h"
#include "platform/termination.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "support/hang_bound.h"
#include "../platform_test_util.h"

namespace {

using namespace plat;

// One call to the window procedure as SDL events turn into messages: the id and both parameters.
struct got_msg {
    uint32_t id;
    uintptr_t wparam;
    intptr_t lparam;
};

class PlatSdl : public ::testing::Test {
protected:
    void SetUp() override {
        // The drivers are set before make_sdl_backend so SDL starts with no display or sound
        // device; the first drain and clear leave out the messages of creation and the first
        // paint.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        auto b = make_sdl_backend();
        ASSERT_TRUE(b) << SDL_GetError();
        use_backend(std::move(b));
        window_class wc;
        wc.name = u"LUMIVEX";
        wc.proc = [this](window_handle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
            got.push_back({m, wp, lp});
            // Only paint goes to the default procedure, which validates the window; every other
            // message is recorded and gets 0.
            return m == msg_paint ? default_window_proc(w, m, wp, lp) : 0;
        };
        ASSERT_TRUE(register_window_class(wc));
        w = create_window(u"LUMIVEX", u"lumivex", true);
        ASSERT_NE(w, 0u);
        drain();
        got.clear();
    }
    // Dropping the backend after each test lets the next one start SDL afresh.
    void TearDown() override { use_backend(nullptr); }

    // A push SDL refuses fails the test at once.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static void push_button(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    static void push_motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    }
    static void push_window(Uint8 ev) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = ev;
        push(e);
    }
    void drain() {
        message m;
        while (peek_message(m, true)) dispatch_message(m);
    }
    // Keeps only the pen and button messages, relying on their ids lying together from
    // msg_pen_move to msg_middle_double.
    std::vector<got_msg> pen() const {
        std::vector<got_msg> v;
        for (auto& g : got)
            if (g.id >= msg_pen_move && g.id <= msg_middle_double) v.push_back(g);
        return v;
    }

    window_handle w = 0;
    std::vector<got_msg> got;
};

TEST_F(PlatSdl, AClickBecomesPenDownAndUpWithoutHover) {
    // Motion with no button held gives no message, motion while held gives msg_pen_move, and a
    // release never pressed gives nothing, so exactly three pen messages arrive.
    push_motion(10, 10);  // hovering: no pen message
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 200);
    push_motion(110, 205);
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 110, 205);
    push_motion(300, 300);
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 1);  // a release never pressed here
    drain();
    auto p = pen();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].id, static_cast<uint32_t>(msg_left_down));
    EXPECT_EQ(p[0].wparam & pen_left, pen_left);
    // param_x and param_y unpack the event's coordinates from lparam.
    EXPECT_EQ(param_x(p[0].lparam), 100);
    EXPECT_EQ(param_y(p[0].lparam), 200);
    EXPECT_EQ(p[1].id, static_cast<uint32_t>(msg_pen_move));
    EXPECT_EQ(param_x(p[1].lparam), 110);
    EXPECT_EQ(p[2].id, static_cast<uint32_t>(msg_left_up));
    EXPECT_EQ(p[2].wparam & pen_left, 0u) << "the button is up";
    EXPECT_EQ(param_y(p[2].lparam), 205);
}

TEST_F(PlatSdl, FocusCloseAndExposeBecomeMessages) {
    EXPECT_EQ(foreground_window(), w);
    // Losing focus clears the foreground window at once; in the second batch, close is still
    // reported before the paint from the expose, because paint comes only once the queue is
    // otherwise empty.
    push_window(SDL_WINDOWEVENT_FOCUS_LOST);
    drain();
    EXPECT_EQ(foreground_window(), 0u);
    push_window(SDL_WINDOWEVENT_FOCUS_GAINED);
    push_window(SDL_WINDOWEVENT_EXPOSED);
    push_window(SDL_WINDOWEVENT_CLOSE);
    drain();
    EXPECT_EQ(foreground_window(), w);
    std::vector<uint32_t> ids;
    for (auto& g : got) ids.push_back(g.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{msg_kill_focus, msg_set_focus, msg_close, msg_paint}));
}

TEST_F(PlatSdl, KeysCarryTheModifiersOfTheirEvent) {
    accelerator_table acc;
    acc.push_back({'A', mod_ctrl, 40002});
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_a;
    // Ctrl is taken from the event's own modifier bits rather than the live keyboard, and SDLK_a
    // becomes the key code 'A'.
    e.key.keysym.mod = KMOD_LCTRL;
    push(e);
    e.key.keysym.sym = SDLK_LEFT;
    e.key.keysym.mod = 0;
    push(e);
    message m;
    ASSERT_TRUE(peek_message(m, true));
    EXPECT_EQ(m.id, static_cast<uint32_t>(msg_key_down));
    EXPECT_EQ(m.wparam, static_cast<uintptr_t>('A'));
    EXPECT_TRUE(translate_accelerator(w, acc, m));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().id, static_cast<uint32_t>(msg_command));
    EXPECT_EQ(got.back().wparam, 40002u);
    ASSERT_TRUE(peek_message(m, true));
    EXPECT_EQ(m.wparam, static_cast<uintptr_t>(key_left));
    // The left arrow becomes key_left with kKeyExtendedBit set in lparam.
    EXPECT_NE(m.lparam & kKeyExtendedBit, 0) << "the arrow cluster is extended";
}

TEST_F(PlatSdl, BlockingWaitWakesForAPostFromAnotherThread) {
    // The main thread blocks in get_message until the other thread posts about 20 ms later.
    std::thread t([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        post_message(w, msg_user, 1, 2);
    });
    message m;
    ASSERT_EQ(get_message(m), 1);
    t.join();
    EXPECT_EQ(m.id, static_cast<uint32_t>(msg_user));
}

// A signal that ends the program reaches a loop that waits for a message:
// get_message returns (with a null message) instead of sleeping on, whether
// the thread that takes the signals runs or could not be started (a user at
// its limit of processes).
TEST_F(PlatSdl, BlockingWaitReturnsWhenASignalAsksTheProgramToEnd) {
    // Runs once with the signal-watching thread, and once with its start failed through
    // inject_fault, so the fallback must also wake the wait.
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "no thread to take the signals");
        // Stops any earlier watch so catch_termination_signals starts over and the injected fault
        // applies to it.
        stop_termination_watch();
        if (!watched) inject_fault(fault::start_thread);
        catch_termination_signals();
        ASSERT_EQ(termination_unwatched(), !watched);
        // Should the wake never come, this ends the wait and the test fails.
        ASSERT_TRUE(set_timer(w, 1000, kit::kHangMs));
        std::thread t([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::kill(::getpid(), SIGHUP);
        });
        message m;
        // SIGHUP ends the blocking wait with a null message, and the signal is recorded for
        // termination_signal.
        const int got = get_message(m);
        t.join();
        EXPECT_EQ(got, 1);
        EXPECT_EQ(m.id, static_cast<uint32_t>(msg_null));
        EXPECT_EQ(termination_signal(), SIGHUP);
        // Heard once: what comes next is the queue's own.
        ASSERT_TRUE(post_message(w, msg_user, 0, 0));
        ASSERT_EQ(get_message(m), 1);
        EXPECT_EQ(m.id, static_cast<uint32_t>(msg_user));
        kill_timer(w, 1000);
        // Clears the recorded signal so the next round starts unsignalled.
        reset_termination();
    }
    stop_termination_watch();
}

TEST_F(PlatSdl, PresentingThroughTheTextureWorks) {
    auto dc = device_context::for_window(w);
    ASSERT_TRUE(dc);
    // The colour is packed to 565 by keeping the top bits of each channel: 0x12 >> 3 = 2, 0x34 >>
    // 2 = 13, 0x56 >> 3 = 10, and (2 << 11) | (13 << 5) | 10 = 0x11AA.
    EXPECT_TRUE(dc->fill_rect({0, 0, 720, 480}, 0x123456));
    dc.reset();  // presents
    EXPECT_EQ(window_surface(w)->row16(479)[719], 0x11AA);
    // On the dummy driver the box goes to stderr and still returns id_ok.
    EXPECT_EQ(message_box(w, "shown on stderr: no display", "lumivex", mb_ok), id_ok);
}

// The SDL window the backend made for ours (found by its title).
SDL_Window* sdl_main_window() {
    // Scans SDL window ids 1 to 63 for the one titled "lumivex"; null when there is none.
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* sw = SDL_GetWindowFromID(id); sw && std::string(SDL_GetWindowTitle(sw)) == "lumivex") return sw;
    return nullptr;
}

// A pixel of the SDL window's own surface, in our 565 format.
uint16_t shown565(SDL_Window* sw, int x, int y) {
    // The pixel is read at y * pitch + x * bytes per pixel in whatever format the window surface
    // uses, then turned into 565; a sentinel value is returned when there is no surface.
    SDL_Surface* s = SDL_GetWindowSurface(sw);
    if (!s) return 0xDEAD;
    Uint32 px = 0;
    std::memcpy(&px, static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                s->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(px, s->format, &r, &g, &b);
    return pack_rgb565(r, g, b);
}

// Only the part drawn is converted into the window; an expose shows all of
// the picture again, before anyone paints.
TEST_F(PlatSdl, APresentShowsThePartDrawnAndAnExposeShowsAll) {
    SDL_Window* sw = sdl_main_window();
    ASSERT_TRUE(sw);
    {
        auto dc = device_context::for_window(w);
        dc->fill_rect({0, 0, 720, 480}, 0xFF0000);
    }
    // The first DC covers the whole window, so all of it shows red.
    EXPECT_EQ(shown565(sw, 719, 479), 0xF800);
    window_surface(w)->row16(300)[300] = 0x001F;  // behind the DCs' back: blue
    {
        auto dc = device_context::for_window(w);
        dc->fill_rect({10, 10, 20, 20}, 0x00FF00);
    }
    // The second DC fills from 10 to 20: (15, 15) is green, while (20, 15) is still red, so the
    // right edge is excluded.
    EXPECT_EQ(shown565(sw, 15, 15), 0x07E0);
    EXPECT_EQ(shown565(sw, 20, 15), 0xF800);
    EXPECT_EQ(shown565(sw, 300, 300), 0xF800) << "outside the part drawn";
    push_window(SDL_WINDOWEVENT_EXPOSED);
    // Pumping the backend's events directly lets it handle the expose itself, copying the whole
    // surface and so showing the pixel written outside any DC.
    current_backend().pump_events(false, 0);
    EXPECT_EQ(shown565(sw, 300, 300), 0x001F);
    EXPECT_EQ(shown565(sw, 15, 15), 0x07E0);
    drain();
}

// The callback releases the semaphore once for each finished block, so a waiter can count blocks;
// the semaphore starts at 0 with a maximum of 64.
struct audio_sink {
    semaphore done{0, 64};
    static void cb(audio_device*, uint32_t msg, void* inst, audio_block*) {
        if (msg == kAudioBlockDone) static_cast<audio_sink*>(inst)->done.release();
    }
};

// Four 368-byte blocks filled with 0x10, 0x20, 0x30 and 0x40 are queued while the device is
// paused, then played; each completion must come within 5 seconds, and the queue ends empty.
void play_blocks(const char* driver) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    audio_sink s;
    auto dev = open_audio({22050, 8, 1}, &audio_sink::cb, &s);
    ASSERT_TRUE(dev) << SDL_GetError();
    EXPECT_EQ(dev->driver(), driver);
    std::vector<uint8_t> data[4];
    audio_block blocks[4];
    // Held until all four are queued: a writer the machine puts aside between
    // two writes must not let the device play silence between them.
    ASSERT_TRUE(dev->pause());
    for (int i = 0; i < 4; ++i) {
        data[i].assign(368, static_cast<uint8_t>(0x10 * (i + 1)));
        blocks[i].data = data[i].data();
        blocks[i].length = 368;
        ASSERT_TRUE(dev->prepare(&blocks[i]));
        ASSERT_TRUE(dev->write(&blocks[i]));
    }
    ASSERT_TRUE(dev->restart());
    for (int i = 0; i < 4; ++i) ASSERT_EQ(s.done.wait(5000), wait_result::signaled) << "block " << i;
    EXPECT_EQ(dev->queued(), 0u);
    // The device is closed here, while the blocks and their data still exist; declared first, it
    // would otherwise be destroyed after them.
    dev.reset();
}

TEST_F(PlatSdl, DummyAudioDriverPullsTheBlocks) { play_blocks("dummy"); }

TEST_F(PlatSdl, DiskAudioDriverWritesTheBlocks) {
    plat_test::temp_dir t;
    // The disk driver writes what it plays to this file; the test then looks for the four blocks
    // as one run of 4 × 368 = 1472 bytes in order.
    std::string file = t / "out.raw";
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    play_blocks("disk");
    std::ifstream f(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> expect;
    for (int i = 0; i < 4; ++i) expect.insert(expect.end(), 368, static_cast<uint8_t>(0x10 * (i + 1)));
    auto it = std::search(bytes.begin(), bytes.end(), expect.begin(), expect.end());
    EXPECT_NE(it, bytes.end()) << "the four blocks reach the device in order";
    // Unset so that later tests do not write to the file.
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
}

}  // namespace
