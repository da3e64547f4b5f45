#include "platform/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/window.h"

namespace plat {
namespace {

constexpr int kSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

// Lock-free, so the handler may use it; the first signal's number stays.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int g_wake_pipe[2] = {-1, -1};
std::once_flag g_watcher_once;

std::mutex g_hook_mutex;
std::function<void()> g_display_lost_hook;
std::atomic<bool> g_display_lost{false};

// Only what a signal handler may do: note the signal, poke the pipe. The
// first signal taken is the one the exit status tells.
void on_signal(int sig) {
    const int saved = errno;
    int none = 0;
    g_signal.compare_exchange_strong(none, sig);
    if (g_wake_pipe[1] >= 0) {
        const char c = 1;
        (void)!::write(g_wake_pipe[1], &c, 1);
    }
    errno = saved;
}

sigset_t termination_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    return set;
}

// Turns the pipe's bytes into a message, which wakes a get_message that waits
// in the backend: the handler itself may not touch the queue. This thread is
// the one that takes the signals, so their handlers run one after another.
void watch_pipe() {
    const sigset_t set = termination_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    for (;;) {
        char buf[16];
        const ssize_t n = ::read(g_wake_pipe[0], buf, sizeof buf);
        if (n > 0) {
            // The signal may have been forgotten since (tests): no wake then.
            if (g_signal) post_message(0, msg_null, 0, 0);
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

}  // namespace

void catch_termination_signals() {
    std::call_once(g_watcher_once, [] {
        if (::pipe2(g_wake_pipe, O_CLOEXEC) != 0) {
            g_wake_pipe[0] = g_wake_pipe[1] = -1;
            return;
        }
        // A full pipe must never block the handler: one byte is as good as many.
        ::fcntl(g_wake_pipe[1], F_SETFL, O_NONBLOCK);
        std::thread(watch_pipe).detach();
    });
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    // Signals pending together are all taken on one return to the program,
    // the last one set up running first: each handler blocks the others, so
    // they run in the order the kernel took them and the first one counts.
    sa.sa_mask = termination_set();
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
    // Only the watcher takes them. Were two threads to take two signals at
    // once, the later signal's handler could run first and win. Threads
    // started from here on (the display library's too) inherit the block.
    if (g_wake_pipe[0] >= 0) {
        const sigset_t set = termination_set();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
    }
    // A write to a pipe nobody reads any more (stderr into a dead "| tee")
    // fails with EPIPE instead of ending the program before it has saved.
    ::signal(SIGPIPE, SIG_IGN);
}

int termination_signal() { return g_signal.load(); }

void reset_termination() {
    const sigset_t set = termination_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    for (int sig : kSignals) ::signal(sig, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    g_signal = 0;
    g_display_lost = false;
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    g_display_lost_hook = nullptr;
}

void set_display_lost_hook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    g_display_lost_hook = std::move(hook);
}

void run_display_lost_hook() {
    if (g_display_lost.exchange(true)) return;
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_hook_mutex);
        hook = g_display_lost_hook;
    }
    if (hook) hook();
}

bool display_lost() { return g_display_lost; }

}  // namespace plat
