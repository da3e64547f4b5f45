#include "platform/sdl/event_wait.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

namespace plat {

sdl_event_wait::sdl_event_wait() {
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wake_event_ = SDL_RegisterEvents(1);
}

sdl_event_wait::~sdl_event_wait() {
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void sdl_event_wait::attach(SDL_Window* w) {
    if (!w || x_fd_ >= 0 || wake_fd_ < 0) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return;
    display_ = info.info.x11.display;
    x_fd_ = ConnectionNumber(info.info.x11.display);
}

void sdl_event_wait::wake() {
    if (wake_pending_.exchange(true)) return;
    if (x_fd_ >= 0) {
        const uint64_t one = 1;
        if (::write(wake_fd_, &one, sizeof one) != sizeof one) wake_pending_ = false;
        return;
    }
    if (wake_event_ == static_cast<Uint32>(-1)) {
        wake_pending_ = false;
        return;
    }
    SDL_Event e{};
    e.type = wake_event_;
    if (SDL_PushEvent(&e) <= 0) wake_pending_ = false;
}

bool sdl_event_wait::take_if_wake(const SDL_Event& e) {
    if (e.type != wake_event_) return false;
    wake_pending_ = false;
    return true;
}

void sdl_event_wait::drain_wake_fd() {
    // Read first, cleared after. Cleared first, a wake in between would set
    // the flag and write, the read would take that write too, and the flag
    // would stay set over an empty fd: every later wake would rely on it and
    // write nothing. This way a wake before the clear finds it pending and
    // ends the wait now ending; one after it writes again.
    uint64_t count;
    (void)!::read(wake_fd_, &count, sizeof count);
    wake_pending_ = false;
}

int sdl_event_wait::wait(SDL_Event& e, uint32_t timeout_ms) {
    if (x_fd_ >= 0) return wait_on_connection(e, timeout_ms);
    const int got =
        timeout_ms == kWaitForever ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, static_cast<int>(timeout_ms));
    if (!got || take_if_wake(e)) return 0;
    return 1;
}

int sdl_event_wait::wait_on_connection(SDL_Event& e, uint32_t timeout_ms) {
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::milliseconds(timeout_ms == kWaitForever ? 0 : timeout_ms);
    for (;;) {
        // The pump reads whatever the server sent, Xlib's own queue first:
        // after it, the connection's fd stays quiet until the server says
        // something new.
        SDL_PumpEvents();
        if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            if (take_if_wake(e)) return 0;  // pushed before the connection was known
            return 1;
        }
        int ms = -1;
        if (timeout_ms != kWaitForever) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock::now()).count();
            if (left <= 0) return 0;
            ms = static_cast<int>(left);
        }
        // What Xlib still holds (a request made while the events were
        // handled) goes out before the sleep, or the server could be kept
        // waiting for it, and its answer with it. Writing may have read some
        // of what the server sent meanwhile: that is handled first.
        auto* d = static_cast<Display*>(display_);
        XFlush(d);
        if (XEventsQueued(d, QueuedAlready) > 0) continue;
        pollfd fds[2] = {{x_fd_.load(), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        const int n = ::poll(fds, 2, ms);
        // A signal taken here ends the wait, so that whoever waits can look
        // at what the signal asked for (termination.h).
        if (n < 0) return 0;
        if (n > 0 && (fds[1].revents & POLLIN)) {
            drain_wake_fd();
            return 0;
        }
        // The server spoke (or hung up: the pump then finds out, and the
        // display-lost handler ends the program).
    }
}

}  // namespace plat
