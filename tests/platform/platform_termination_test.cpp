// The signals that end the program: which one the exit status tells, and
// what a dead stderr does to it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/termination.h"
#include "support/send_signal.h"

namespace {

class Termination : public ::testing::Test {
protected:
    void SetUp() override { plat::catch_termination_signals(); }
    void TearDown() override { plat::reset_termination(); }
};

// Signals pending together are taken on one return to the program, the last
// one set up running first; the kernel takes the lower-numbered first, and
// that one must stand, not the one whose handler happened to run innermost.
TEST_F(Termination, TheFirstOfTwoSignalsTakenTogetherStands) {
    const std::pair<int, int> cases[] = {{SIGHUP, SIGTERM}, {SIGINT, SIGQUIT}, {SIGHUP, SIGINT}, {SIGINT, SIGTERM}};
    for (const auto& [first, second] : cases) {
        plat::reset_termination();
        // A thread that does not block them, so both can wait on it together.
        std::thread([first = first, second = second] {
            sigset_t both, old;
            sigemptyset(&both);
            sigaddset(&both, first);
            sigaddset(&both, second);
            pthread_sigmask(SIG_BLOCK, &both, &old);
            plat::catch_termination_signals();
            ::raise(second);
            ::raise(first);
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
        }).join();
        EXPECT_EQ(plat::termination_signal(), first) << "signals " << first << " and " << second;
    }
}

TEST_F(Termination, ALaterSignalDoesNotReplaceTheFirst) {
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) ASSERT_TRUE(kit::send_termination_signal(sig));
    EXPECT_EQ(plat::termination_signal(), SIGHUP);
}

// "kill -HUP; kill -TERM": were two threads to take the two signals at once,
// the second one's handler could run first and win. A thread started once the
// signals are caught (the display library's) leaves them to the program's own.
TEST_F(Termination, ThreadsStartedLaterLeaveTheSignalsToTheProgramsOwn) {
    bool blocked = false;
    std::thread([&] {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        blocked = sigismember(&mask, SIGHUP) && sigismember(&mask, SIGTERM) && sigismember(&mask, SIGINT) &&
                  sigismember(&mask, SIGQUIT);
    }).join();
    EXPECT_TRUE(blocked);
    ASSERT_TRUE(kit::send_termination_signal(SIGTERM));
    EXPECT_EQ(plat::termination_signal(), SIGTERM);
}

// "lumivex 2>&1 | tee log" with the tee gone: writing the reason must fail,
// not end the program before its saves.
TEST_F(Termination, AWriteToAPipeNobodyReadsFailsInsteadOfEndingTheProgram) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    errno = 0;
    const char line[] = "lumivex: cannot save battery RAM\n";
    EXPECT_EQ(::write(fds[1], line, sizeof line - 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(fds[1]);
    EXPECT_EQ(plat::termination_signal(), 0) << "a broken pipe is no request to end";
}

// Pipes this process has open.
int open_pipes() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(e.path(), ec);
        if (!ec && target.string().rfind("pipe:", 0) == 0) ++n;
    }
    return n;
}

// At the program's end the thread that takes the signals is joined and its
// pipe closed, so that nothing of it runs past main; catching again starts a
// new one.
TEST_F(Termination, StoppingEndsTheWatcherAndClosesItsPipe) {
    plat::stop_termination_watch();
    const int without = open_pipes();
    plat::catch_termination_signals();
    EXPECT_EQ(open_pipes(), without + 2);
    plat::stop_termination_watch();
    EXPECT_EQ(open_pipes(), without);
    plat::stop_termination_watch();  // a second stop finds nothing to stop
    EXPECT_EQ(plat::termination_signal(), 0);
    plat::catch_termination_signals();
    ASSERT_TRUE(kit::send_termination_signal(SIGTERM)) << "a new watcher takes the signals";
    EXPECT_EQ(plat::termination_signal(), SIGTERM);
}

}  // namespace
