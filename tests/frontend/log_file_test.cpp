// The failure log: a line that cannot be appended reaches standard error.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <functional>
#include <string>

#include "bridge_fixture.h"

using namespace fe_test;

namespace {

// Files may not grow past their size now while the scope lives: a write
// beyond fails as on a full disk.
class full_disk_scope {
public:
    explicit full_disk_scope(rlim_t limit) {
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit now = old_;
        now.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &now);
    }
    ~full_disk_scope() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    sighandler_t old_handler_;
};

class LogFile : public FrontendEnv {};

TEST_F(LogFile, ALineAppendsToTheLog) {
    testing::internal::CaptureStderr();
    appendLogLine("first\n");
    appendLogLine("second\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(logText(), "first\nsecond\n");
}

// A home folder that is full, or no state folder at all: the line is not lost.
TEST_F(LogFile, ALineTheLogCannotTakeGoesToStandardError) {
    const struct {
        const char* label;
        std::function<std::shared_ptr<void>()> arrange;
    } rows[] = {
        {"full disk",
         [&] {
             // Long enough that standard error (a file of the test's) still has room.
             appendLogLine((std::string(4096, '.') + "\n").c_str());
             return std::make_shared<full_disk_scope>(readFile(logFilePath()).size());
         }},
        {"no state folder",
         [&] {
             EXPECT_NE(plat::open_file(root + "/not-a-folder", "wb"), nullptr);
             setenv("XDG_STATE_HOME", (root + "/not-a-folder").c_str(), 1);
             return std::shared_ptr<void>();
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        auto scope = r.arrange();
        testing::internal::CaptureStderr();
        appendLogLine("cannot save battery RAM to /x/Game.sav: File too large\n");
        scope.reset();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "lumivex: cannot save battery RAM to /x/Game.sav: File too large\n");
    }
}

}  // namespace
