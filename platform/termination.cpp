#include "platform/termination.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "platform/faults.h"
#include "platform/window.h"

namespace plat {
namespace {

constexpr int kSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

// Lock-free, so the handler may use it; the first signal's number stays.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The handler reads the write end: an atomic, so that stopping can take it away.
std::atomic<int> g_wake_read{-1}, g_wake_write{-1};
static_assert(std::atomic<int>::is_always_lock_free);
// Started and stopped under the mutex. A pthread rather than a std::thread: a
// static std::thread still running at exit (a test never stops it) would end
// the program.
std::mutex g_watcher_mutex;
pthread_t g_watcher;
bool g_watching = false;
std::atomic<bool> g_stopping{false};
// Caught, with no watcher: nothing posts the wake, the message queue looks.
std::atomic<bool> g_unwatched{false};
std::atomic<bool> g_unwatched_heard{false};

std::mutex g_hook_mutex;
std::function<void()> g_display_lost_hook;
std::atomic<bool> g_display_lost{false};

// Only what a signal handler may do: note the signal, poke the pipe. The
// first signal taken is the one the exit status tells.
void on_signal(int sig) {
    const int saved = errno;
    int none = 0;
    g_signal.compare_exchange_strong(none, sig);
    if (const int fd = g_wake_write.load(); fd >= 0) {
        const char c = 1;
        (void)!::write(fd, &c, 1);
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
// When asked to stop, it blocks the signals again before it ends: from then
// on no thread takes them (they wait, unhandled), so no handler can write to
// the pipe once it is closed.
void* watch_pipe(void* arg) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    const sigset_t set = termination_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    for (;;) {
        char buf[16];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (g_stopping) break;
        if (n > 0) {
            // The signal may have been forgotten since (tests): no wake then.
            if (g_signal) post_message(0, msg_null, 0, 0);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return nullptr;
}

}  // namespace

void catch_termination_signals() {
    std::unique_lock<std::mutex> lock(g_watcher_mutex);
    if (!g_watching) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            // A full pipe must never block the handler: one byte is as good as many.
            ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
            g_stopping = false;
            g_wake_read = fds[0];
            g_wake_write = fds[1];
            g_watching = !take_fault(fault::start_thread) &&
                         pthread_create(&g_watcher, nullptr, watch_pipe,
                                        reinterpret_cast<void*>(static_cast<intptr_t>(fds[0]))) == 0;
            if (!g_watching) {
                g_wake_read = g_wake_write = -1;
                ::close(fds[0]);
                ::close(fds[1]);
            }
        }
    }
    const bool watching = g_watching;
    g_unwatched = !watching;
    lock.unlock();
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
    if (watching) {
        const sigset_t set = termination_set();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
    }
    // A write to a pipe nobody reads any more (stderr into a dead "| tee")
    // fails with EPIPE instead of ending the program before it has saved.
    ::signal(SIGPIPE, SIG_IGN);
}

void stop_termination_watch() {
    std::lock_guard<std::mutex> lock(g_watcher_mutex);
    if (!g_watching) return;
    g_stopping = true;
    // Any byte wakes it; a pipe too full to take one holds bytes that will.
    const char c = 0;
    (void)!::write(g_wake_write.load(), &c, 1);
    pthread_join(g_watcher, nullptr);
    g_watching = false;
    const int read_end = g_wake_read.exchange(-1), write_end = g_wake_write.exchange(-1);
    ::close(read_end);
    ::close(write_end);
}

int termination_signal() { return g_signal.load(); }

bool termination_unwatched() { return g_unwatched.load(); }

bool take_unwatched_termination() {
    return g_unwatched && g_signal && !g_unwatched_heard.exchange(true);
}

void reset_termination() {
    const sigset_t set = termination_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    for (int sig : kSignals) ::signal(sig, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    g_signal = 0;
    g_unwatched = false;
    g_unwatched_heard = false;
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
