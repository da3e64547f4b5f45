// The signals that end the program: which one the exit status tells, and
// what a dead stderr does to it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/termination.h"

namespace {

class Termination : public ::testing::Test {
protected:
    void SetUp() override { plat::catch_termination_signals(); }
    void TearDown() override { plat::reset_termination(); }
};

// Two signals pending together are taken on one return to the program. The
// kernel takes the lower-numbered first; the status must tell that one, not
// the one whose handler happened to run innermost.
TEST_F(Termination, TheFirstOfTwoSignalsTakenTogetherStands) {
    const std::pair<int, int> cases[] = {{SIGHUP, SIGTERM}, {SIGINT, SIGQUIT}, {SIGHUP, SIGINT}, {SIGINT, SIGTERM}};
    for (const auto& [first, second] : cases) {
        plat::reset_termination();
        plat::catch_termination_signals();
        sigset_t both, old;
        sigemptyset(&both);
        sigaddset(&both, first);
        sigaddset(&both, second);
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &both, &old), 0);
        ::raise(second);
        ::raise(first);
        ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &old, nullptr), 0);
        EXPECT_EQ(plat::termination_signal(), first) << "signals " << first << " and " << second;
    }
}

TEST_F(Termination, ALaterSignalDoesNotReplaceTheFirst) {
    ::raise(SIGHUP);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    EXPECT_EQ(plat::termination_signal(), SIGHUP);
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

}  // namespace
