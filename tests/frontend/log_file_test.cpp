// The failure log: each line reaches the disk before the program goes on, on
// a line of its own, and a line that cannot be appended reaches standard error.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "bridge_fixture.h"
#include "support/file_calls.h"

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

// The line is synced once it is written, and a new log's name with its
// folder, so that a power cut right after loses neither.
TEST_F(LogFile, EachLineIsSyncedAndANewLogsFolderToo) {
    const std::string log = logFilePath();
    const std::string folder = std::filesystem::canonical(stateHome + "/lumivex").string();
    kit::file_call_log calls;
    appendLogLine("first\n");
    EXPECT_EQ(calls.calls(), (std::vector<std::string>{"sync " + folder + "/ferrundlog.txt", "sync " + folder}));
    appendLogLine("second\n");
    ASSERT_EQ(calls.calls().size(), 3u);
    EXPECT_EQ(calls.calls().back(), "sync " + folder + "/ferrundlog.txt") << "the folder holds the name already";
    EXPECT_EQ(logText(), "first\nsecond\n");
}

// A line cut short (a crash in the middle of a write, a full disk) leaves the
// log without its last '\n': the next line starts on a line of its own.
TEST_F(LogFile, ALineAfterOneCutShortStartsOnANewLine) {
    const struct {
        const char* label;
        std::function<void()> arrange;
    } rows[] = {
        {"left by a crash", [&] { ASSERT_TRUE(write_file_atomic(logFilePath(), "first\ncut sh", 12)); }},
        {"cut by a full disk",
         [&] {
             // Long enough that standard error (a file of the test's) still has room.
             appendLogLine((std::string(4096, '.') + "\n").c_str());
             const size_t size = readFile(logFilePath()).size();
             full_disk_scope full(size + 7);
             testing::internal::CaptureStderr();
             appendLogLine("a line that does not fit\n");
             EXPECT_EQ(testing::internal::GetCapturedStderr(), "lumivex: a line that does not fit\n");
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        r.arrange();
        const std::string before = logText();
        ASSERT_NE(before.back(), '\n');
        appendLogLine("next\n");
        EXPECT_EQ(logText(), before + "\nnext\n");
    }
}

// A home folder that is full, no state folder at all, or a log that may not
// outlast a power cut: the line is not lost.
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
        {"a sync of the log that fails",
         [&] {
             setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
             return std::make_shared<kit::failing_file_call>(kit::file_call::sync_file, EIO);
         }},
        {"a new log whose folder cannot be synced",
         [&] {
             std::filesystem::remove(logFilePath());
             return std::make_shared<kit::failing_file_call>(kit::file_call::sync_folder, EIO);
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
