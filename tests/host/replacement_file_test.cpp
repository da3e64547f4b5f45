// Whole-or-nothing writes: what may be replaced and how, and the temporaries
// that writers killed mid-way leave behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "host/replacement_file.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "written_files.h"

namespace {

using host_test::temporaries;
using host_test::text_of;
using host_test::write_text;

mode_t mode_of(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(HostReplacementFile, WriteFileAtomicReplacesOrKeeps) {
    kit::temp_dir dir;
    const std::string path = dir.file("settings.reg");
    ASSERT_TRUE(write_file_atomic(path, "first", 5));
    ASSERT_TRUE(write_file_atomic(path, "second!", 7));
    EXPECT_EQ(text_of(path), "second!");
    EXPECT_TRUE(write_file_atomic(path, nullptr, 0));
    EXPECT_EQ(kit::read_file(path)->size(), 0u);
    EXPECT_FALSE(write_file_atomic(dir.file("missing/x"), "a", 1));
    EXPECT_FALSE(write_file_atomic("", "a", 1));
    EXPECT_FALSE(write_file_atomic(path, nullptr, 3));
    EXPECT_EQ(kit::read_file(path)->size(), 0u) << "a refused write keeps the file";
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

// The replaced file keeps the mode it had (a player's 0600 save stays private).
TEST(HostReplacementFile, TheNewFileKeepsTheModeOfTheOld) {
    kit::temp_dir dir;
    const std::string path = dir.file("game.sav");
    for (mode_t mode : {0600, 0640, 0604}) {
        write_text(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(write_file_atomic(path, "new", 3));
        EXPECT_EQ(text_of(path), "new");
        EXPECT_EQ(mode_of(path) & 07777, mode) << std::oct << mode;
    }
}

// A file this user may not write is not replaced: renaming would do it whatever
// its permission.
TEST(HostReplacementFile, AReadOnlyFileIsRefusedAndKept) {
    kit::run_unprivileged([] {
        kit::temp_dir dir;
        const std::string path = dir.file("game.ss0");
        write_text(path, "the player's");
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        replacement_file out;
        errno = 0;
        EXPECT_FALSE(out.open(path.c_str()));
        EXPECT_EQ(errno, EACCES);
        EXPECT_FALSE(write_file_atomic(path, "new", 3));
        EXPECT_EQ(text_of(path), "the player's");
        EXPECT_EQ(mode_of(path) & 07777, 0444u);
        EXPECT_TRUE(temporaries(dir.path()).empty());
    });
}

// A symlink in place of the file is written through: the file it points at gets
// the bytes, the link stays a link.
TEST(HostReplacementFile, ASymlinkIsWrittenThroughToItsFile) {
    kit::temp_dir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0777), 0);
    write_text(dir.file("real/game.sav"), "old");
    ASSERT_EQ(::chmod(dir.file("real/game.sav").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("real/game.sav", dir.file("relative.sav").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("relative.sav").c_str(), dir.file("chain.sav").c_str()), 0);
    ASSERT_EQ(::symlink("real/new.sav", dir.file("dangling.sav").c_str()), 0);

    ASSERT_TRUE(write_file_atomic(dir.file("chain.sav"), "through", 7));
    EXPECT_TRUE(S_ISLNK(mode_of(dir.file("chain.sav"))));
    EXPECT_TRUE(S_ISLNK(mode_of(dir.file("relative.sav"))));
    EXPECT_EQ(text_of(dir.file("real/game.sav")), "through");
    EXPECT_EQ(mode_of(dir.file("real/game.sav")) & 07777, 0600u);

    ASSERT_TRUE(write_file_atomic(dir.file("dangling.sav"), "made", 4));
    EXPECT_TRUE(S_ISLNK(mode_of(dir.file("dangling.sav"))));
    EXPECT_EQ(text_of(dir.file("real/new.sav")), "made");
    EXPECT_TRUE(temporaries(dir.path()).empty());
    EXPECT_TRUE(temporaries(dir.file("real")).empty());

    ASSERT_EQ(::symlink("loop.sav", dir.file("loop.sav").c_str()), 0);
    errno = 0;
    EXPECT_FALSE(write_file_atomic(dir.file("loop.sav"), "x", 1));
    EXPECT_EQ(errno, ELOOP);
}

// A folder or FIFO where the file should be is refused and left as it is.
TEST(HostReplacementFile, AFolderOrFifoInPlaceIsRefused) {
    kit::temp_dir dir;
    ASSERT_EQ(::mkdir(dir.file("folder.sav").c_str(), 0777), 0);
    ASSERT_EQ(::mkfifo(dir.file("pipe.sav").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("folder.sav", dir.file("to-folder.sav").c_str()), 0);
    const struct {
        const char* name;
        int err;
        bool folder;
    } rows[] = {{"folder.sav", EISDIR, true}, {"to-folder.sav", EISDIR, true}, {"pipe.sav", EINVAL, false}};
    for (const auto& r : rows) {
        errno = 0;
        EXPECT_FALSE(write_file_atomic(dir.file(r.name), "x", 1)) << r.name;
        EXPECT_EQ(errno, r.err) << r.name;
    }
    EXPECT_TRUE(S_ISDIR(mode_of(dir.file("folder.sav"))));
    EXPECT_TRUE(S_ISFIFO(mode_of(dir.file("pipe.sav"))));
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

// A writer killed before its commit: a child that opens the write, puts bytes
// in it and dies by SIGKILL.
void killed_writer(const std::string& target) {
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        replacement_file out;
        if (out.open(target.c_str())) std::fputs("half", out.stream()), std::fflush(out.stream());
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
}

// A writer of target in another process, alive until told to commit.
class waiting_writer {
public:
    explicit waiting_writer(const std::string& target) {
        if (pipe(go_) != 0 || pipe(ready_) != 0) return;
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            ::close(go_[1]);
            ::close(ready_[0]);
            replacement_file out;
            const bool opened = out.open(target.c_str());
            char c = 1;
            (void)!write(ready_[1], &c, 1);
            if (read(go_[0], &c, 1) != 1 || !opened) _exit(1);
            std::fputs("other", out.stream());
            _exit(out.commit() ? 0 : 1);
        }
        ::close(go_[0]);
        ::close(ready_[1]);
        char c = 0;
        started_ = pid_ > 0 && read(ready_[0], &c, 1) == 1;
    }
    ~waiting_writer() { finish(false); }
    bool started() const { return started_; }
    // Lets it commit (or, with commit false, die); true when it committed.
    bool finish(bool commit) {
        if (pid_ <= 0) return false;
        if (commit) {
            char c = 1;
            (void)!write(go_[1], &c, 1);
        }
        ::close(go_[1]);
        ::close(ready_[0]);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    int go_[2] = {-1, -1}, ready_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool started_ = false;
};

// A later write of the same file removes the temporaries its killed writers
// left, and no other: not another file's, not one a live writer still holds
// (in this process or another).
TEST(HostReplacementFile, AWriteRemovesTheStaleTemporariesOfItsOwnFileOnly) {
    kit::temp_dir dir;
    const std::string a = dir.file("a.sav"), b = dir.file("b.sav");
    replacement_file here;
    ASSERT_TRUE(here.open(a.c_str()));
    std::fputs("here", here.stream());
    waiting_writer other(a);
    ASSERT_TRUE(other.started());
    const std::vector<std::string> live = temporaries(dir.path());
    ASSERT_EQ(live.size(), 2u);

    for (int i = 0; i < 3; ++i) killed_writer(a);
    killed_writer(b);
    const std::vector<std::string> before = temporaries(dir.path());
    ASSERT_EQ(before.size(), 4u) << "each killed writer of a.sav cleared up after the one before";

    ASSERT_TRUE(write_file_atomic(a, "whole", 5));
    EXPECT_EQ(text_of(a), "whole");
    const std::vector<std::string> after = temporaries(dir.path());
    ASSERT_EQ(after.size(), 3u);
    for (const std::string& t : live)
        EXPECT_NE(std::find(after.begin(), after.end(), t), after.end()) << "a live writer's " << t;

    EXPECT_TRUE(other.finish(true)) << "the other live writer could still commit";
    EXPECT_EQ(text_of(a), "other");
    ASSERT_TRUE(here.commit());
    EXPECT_EQ(text_of(a), "here");

    ASSERT_TRUE(write_file_atomic(b, "b", 1));
    EXPECT_TRUE(temporaries(dir.path()).empty()) << "b.sav's write took its stale one";
}

}  // namespace
