#pragma once
// Ways the program is asked to end other than its own EXIT: a signal (the
// terminal it was started from closed, a logout, kill, Ctrl+C) or the display
// going away. Either way the player's battery RAM and settings must be
// written first.
#include <functional>

namespace plat {

// SIGHUP, SIGTERM, SIGINT and SIGQUIT from now on only note the signal and
// wake the message queue (a blocking get_message returns a msg_null); the
// message loop sees termination_signal() and ends the program as EXIT does.
// One thread of its own takes them: call this before starting any thread, as
// the calling thread and those it starts later block them (a signal raised in
// one of them waits there; send it to the process).
// SIGPIPE is ignored: a write to a pipe nobody reads fails with EPIPE.
// Should that thread not start (a user at its limit of processes), the
// signals are still caught, in whichever thread they land on, and the
// message loop hears of them itself: a blocking get_message returns a
// msg_null once for the signal, and the SDL backend's wait looks for one at
// least every 100 ms.
void catch_termination_signals();
// Ends the thread that takes the signals and closes its pipe, so that nothing
// of it runs past main (it posts to the message queue, a static). Signals that
// come after wait unhandled. The program calls it last; catching again starts
// a new thread.
void stop_termination_watch();
// The first signal that asked the program to end, or 0.
int termination_signal();
// True while the signals are caught with no thread of their own to take them.
bool termination_unwatched();
// The message queue's part then: true once for the signal noted, as the
// watcher's msg_null would have been.
bool take_unwatched_termination();
// Tests: forgets the signal, unblocks the four in the calling thread and gives
// the five signals their default action.
void reset_termination();

// Run when the connection to the display is lost, before the program ends
// (from the display library's I/O-error hook, outside any signal handler):
// the last chance to save. The hook must not draw or show anything.
void set_display_lost_hook(std::function<void()> hook);
// Calls the hook once (later calls do nothing); the backend's part.
void run_display_lost_hook();
// True once the display was lost: nothing can be shown any more.
bool display_lost();

}  // namespace plat
