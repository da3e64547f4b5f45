#include "support/unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace kit {

namespace {

constexpr uid_t kNobody = 65534;

// Exit codes of the child besides 0 (passed) and 1 (an assertion failed).
constexpr int kCannotDrop = 2;
constexpr int kThrew = 3;

}  // namespace

void run_unprivileged(const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        // Group first: once the user is dropped it may no longer change groups.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 || geteuid() != kNobody)
            _exit(kCannotDrop);
        int code = 0;
        try {
            body();
            code = ::testing::Test::HasFailure() ? 1 : 0;
        } catch (...) {
            code = kThrew;
        }
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged child died (status " << status << ")";
    const int code = WEXITSTATUS(status);
    EXPECT_NE(code, kCannotDrop) << "could not drop to uid/gid 65534";
    EXPECT_NE(code, kThrew) << "the unprivileged body threw";
    EXPECT_NE(code, 1) << "the unprivileged body failed (its messages are above)";
}

}  // namespace kit
