#pragma once
// Waiting for SDL's next event, or for a wake from any thread, without SDL's
// own wait on X11. While SDL_WaitEvent* blocks, SDL sends each event pushed
// meanwhile (its own, as it dispatches what the server sent, or another
// thread's) to the newest window as a client message from a second
// connection. When that window is a message box about to go, the server may
// take the box's destruction first and refuse the message, and the event may
// even be sent through a window SDL has freed. So on X11 the wait is ours: SDL
// pumps the events, then a poll on the server's connection and on an event fd
// of our own waits; SDL never learns that anyone waits, and sends nothing.
// Other drivers (and dummy, in tests) keep SDL's wait and a pushed wake event.
//
// What ends our wait on X11: an event from the server, a wake(), a signal
// taken by the waiting thread, or the timeout. An event pushed with
// SDL_PushEvent from another thread is not among them: the wait sees it only
// at the next of those, so whoever pushes one must call wake() too. Nothing
// in the program pushes one today; other threads post messages, which wake.
#include <SDL.h>

#include <atomic>
#include <cstdint>

#include "platform/threads.h"

namespace plat {

class sdl_event_wait {
public:
    // After SDL_Init.
    sdl_event_wait();
    ~sdl_event_wait();
    sdl_event_wait(const sdl_event_wait&) = delete;
    sdl_event_wait& operator=(const sdl_event_wait&) = delete;

    // Learns the server connection from a window of SDL's (X11 only); the
    // connection is SDL's for as long as its video runs, so once is enough.
    void attach(SDL_Window* w);

    // Takes the next event into e (1), or returns 0 when woken, when a signal
    // interrupted it, or when timeout_ms passed (kWaitForever: no limit).
    int wait(SDL_Event& e, uint32_t timeout_ms);
    // Ends the current wait or the next one, from any thread: a wake that
    // finds one already pending relies on it.
    void wake();
    // A wake pushed as an event (other drivers); a pump that takes one drops it.
    bool take_if_wake(const SDL_Event& e);

private:
    int wait_on_connection(SDL_Event& e, uint32_t timeout_ms);
    void drain_wake_fd();

    std::atomic<int> x_fd_{-1};
    void* display_ = nullptr;  // Xlib's Display; the waiting thread's alone
    int wake_fd_ = -1;
    Uint32 wake_event_ = static_cast<Uint32>(-1);
    std::atomic<bool> wake_pending_{false};
};

}  // namespace plat
