// A file put in place is only there for good once its folder is synced: every
// writer syncs the folder after its rename or create, tells a sync that fails,
// and moves a file aside on file systems that cannot rename without replacing
// nor link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/file_failure.h"
#include "host/folder_sync.h"
#include "host/own_errno.h"
#include "host/new_file.h"
#include "host/replacement_file.h"
#include "support/file_calls.h"
#include "support/temp_dir.h"
#include "written_files.h"

namespace {

using host_test::temporaries;
using host_test::text_of;
using host_test::write_text;

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string joined(const std::vector<std::string>& calls) {
    std::string out;
    for (const auto& c : calls) out += "\n  " + c;
    return out;
}

// After the call that puts the file in place comes a sync of its folder, and
// that is the last thing done.
TEST(HostFolderSync, EveryWriterSyncsTheFolderAfterPuttingAFileInPlace) {
    kit::temp_dir dir;
    const std::string d = dir.path();
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0777), 0);
    ASSERT_EQ(::symlink("real/game.sav", dir.file("link.sav").c_str()), 0);
    write_text(dir.file("source"), "source");
    const struct {
        const char* label;
        std::function<bool()> act;
        std::string placing;  // the call that makes the name
        std::string folder;   // the folder synced after it
        std::vector<kit::file_call> failing = {};
    } rows[] = {
        {"a replacement", [&] { return write_file_atomic(dir.file("a.sav"), "a", 1); }, "rename " + d + "/a.sav", d},
        {"a replacement through a symlink", [&] { return write_file_atomic(dir.file("link.sav"), "b", 1); },
         "rename " + d + "/real/game.sav", d + "/real"},
        {"a new file", [&] { return write_new_file(dir.file("new.sav"), "c", 1); }, "sync " + d + "/new.sav", d},
        {"a copy", [&] { return copy_to_new_file(dir.file("source"), dir.file("copy")); }, "sync " + d + "/copy",
         d},
        {"a move", [&] { return move_to_new_name(dir.file("copy"), dir.file("moved")); }, "renameat2 " + d + "/moved",
         d},
        {"a move by link", [&] { return move_to_new_name(dir.file("moved"), dir.file("linked")); },
         "link " + d + "/linked", d, {kit::file_call::renameat2}},
        {"a move by copy", [&] { return move_to_new_name(dir.file("linked"), dir.file("copied")); },
         "sync " + d + "/copied", d, {kit::file_call::renameat2, kit::file_call::link}},
        {"a folder", [&] { return make_folder(dir.file("made")); }, "", d},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        std::vector<std::unique_ptr<kit::failing_file_call>> failing;
        for (kit::file_call c : r.failing)
            failing.push_back(std::make_unique<kit::failing_file_call>(
                c, c == kit::file_call::renameat2 ? EINVAL : EPERM));
        kit::file_call_log log;
        ASSERT_TRUE(r.act());
        const std::vector<std::string> calls = log.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "sync " + r.folder) << joined(calls);
        if (!r.placing.empty()) {
            auto at = std::find(calls.begin(), calls.end(), r.placing);
            EXPECT_NE(at, calls.end()) << joined(calls);
            EXPECT_NE(std::find(at, calls.end(), "sync " + r.folder), calls.end()) << joined(calls);
        }
    }
    EXPECT_EQ(text_of(dir.file("real/game.sav")), "b");
    EXPECT_EQ(text_of(dir.file("copied")), "source");
    EXPECT_FALSE(exists(dir.file("linked"))) << "a move by copy takes the old name away";
}

// The folder's sync fails after the rename: a failure, told as such, with the
// new file in place; the next write that works goes on from there.
TEST(HostFolderSync, AFolderThatCannotBeSyncedFailsTheWriteWithTheFileInPlace) {
    kit::temp_dir dir;
    const std::string path = dir.file("game.sav");
    write_text(path, "old");
    {
        kit::failing_file_call sync(kit::file_call::sync_folder, EIO);
        errno = 0;
        EXPECT_FALSE(write_file_atomic(path, "new", 3));
        const int err = errno;
        EXPECT_EQ(unsynced_folder_cause(err), EIO);
        EXPECT_EQ(file_failure_line("save battery RAM to", path.c_str(), err),
                  "cannot save battery RAM to " + path +
                      ": written, but its folder cannot be synced (Input/output error), so a power cut may still "
                      "lose it");
        EXPECT_EQ(text_of(path), "new");
        EXPECT_TRUE(temporaries(dir.path()).empty());

        // A new file stays too, and is then never written over.
        const std::string fresh = dir.file("copy.sav");
        EXPECT_FALSE(write_new_file(fresh, "copy", 4));
        EXPECT_EQ(unsynced_folder_cause(errno), EIO);
        EXPECT_EQ(text_of(fresh), "copy");
        EXPECT_FALSE(write_new_file(fresh, "other", 5));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(text_of(fresh), "copy");

        // A move is done, and says its folder may not keep it.
        EXPECT_FALSE(move_to_new_name(fresh, dir.file("moved.sav")));
        EXPECT_EQ(unsynced_folder_cause(errno), EIO);
        EXPECT_FALSE(exists(fresh));
        EXPECT_EQ(text_of(dir.file("moved.sav")), "copy");
    }
    ASSERT_TRUE(write_file_atomic(path, "next", 4));
    EXPECT_EQ(text_of(path), "next");
    EXPECT_EQ(unsynced_folder_cause(EIO), 0) << "a plain errno is no unsynced folder";
    EXPECT_EQ(file_failure_line("save battery RAM to", path.c_str(), EIO),
              "cannot save battery RAM to " + path + ": Input/output error");

    // A file system that cannot sync folders at all says EINVAL: nothing more
    // can be done there, and the write stands.
    kit::failing_file_call cannot(kit::file_call::sync_folder, EINVAL);
    EXPECT_TRUE(write_file_atomic(path, "last", 4));
    EXPECT_EQ(text_of(path), "last");
}

// A folder that cannot be synced, or an old name that cannot be removed, is
// told by an errno of the host's own: below every one of the system's, so
// never taken for one, with the failed step's own reason in it.
TEST(HostFolderSync, TheHostsOwnErrnoValuesAreNoneOfTheSystems) {
    for (int cause : {EIO, ENOSPC, EPERM, EROFS, 4095}) {
        SCOPED_TRACE(cause);
        const int unsynced = unsynced_folder_error(cause), kept = old_name_kept_error(cause);
        EXPECT_LT(unsynced, 0);
        EXPECT_LT(kept, 0);
        EXPECT_EQ(unsynced_folder_cause(unsynced), cause);
        EXPECT_EQ(old_name_kept_cause(kept), cause);
        EXPECT_EQ(unsynced_folder_cause(kept), 0);
        EXPECT_EQ(old_name_kept_cause(unsynced), 0);
        EXPECT_EQ(unsynced_folder_cause(cause), 0);
        EXPECT_EQ(old_name_kept_cause(cause), 0);
    }
    EXPECT_EQ(unsynced_folder_cause(unsynced_folder_error(0)), EIO) << "no reason is told as an I/O error";
}

// After a link or a copy, the old name cannot be removed: the move fails and
// says so with unlink's reason, and the file is under both names, the new one
// synced in its folder.
TEST(HostFolderSync, AMoveWhoseOldNameCannotBeRemovedSaysSo) {
    kit::temp_dir dir;
    const std::string d = dir.path();
    const struct {
        const char* label;
        std::vector<kit::file_call> failing;
    } rows[] = {
        {"by link", {kit::file_call::renameat2}},
        {"by copy", {kit::file_call::renameat2, kit::file_call::link}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const std::string from = dir.file(std::string("from ") + r.label), to = dir.file(std::string("to ") + r.label);
        write_text(from, r.label);
        std::vector<std::unique_ptr<kit::failing_file_call>> failing;
        for (kit::file_call c : r.failing)
            failing.push_back(std::make_unique<kit::failing_file_call>(
                c, c == kit::file_call::renameat2 ? EINVAL : EPERM));
        kit::failing_file_call no_unlink(kit::file_call::unlink, EBUSY);
        kit::file_call_log log;
        errno = 0;
        EXPECT_FALSE(move_to_new_name(from, to));
        const int err = errno;
        EXPECT_EQ(old_name_kept_cause(err), EBUSY);
        EXPECT_EQ(text_of(from), r.label);
        EXPECT_EQ(text_of(to), r.label);
        const std::vector<std::string> calls = log.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "sync " + d) << joined(calls);
        EXPECT_EQ(file_failure_line("move " + from + " to", to.c_str(), err),
                  "cannot move " + from + " to " + to +
                      ": kept under the new name, but the old name is still there too: it cannot be removed "
                      "(Device or resource busy)");
    }
}

// Some FUSE mounts, 9p and shared folders of virtual machines have neither
// RENAME_NOREPLACE nor hard links: the file is copied to its new name, never
// over anything there, and only then does the old name go.
TEST(HostFolderSync, AMoveWithoutTheFlagOrLinksCopiesAndNeverTakesAName) {
    kit::temp_dir dir;
    kit::failing_file_call no_flag(kit::file_call::renameat2, EINVAL);
    kit::failing_file_call no_links(kit::file_call::link, EPERM);
    const std::string from = dir.file("registry");

    write_text(from, "private");
    ASSERT_EQ(::chmod(from.c_str(), 0600), 0);
    ASSERT_TRUE(move_to_new_name(from, dir.file("kept")));
    EXPECT_FALSE(exists(from));
    EXPECT_EQ(text_of(dir.file("kept")), "private");
    struct stat st;
    ASSERT_EQ(::stat(dir.file("kept").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a private file stays private";

    write_text(from, "second");
    ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);
    for (const char* taken : {"kept", "dangling"}) {
        errno = 0;
        EXPECT_FALSE(move_to_new_name(from, dir.file(taken))) << taken;
        EXPECT_EQ(errno, EEXIST) << taken;
    }
    EXPECT_EQ(text_of(dir.file("kept")), "private");
    EXPECT_FALSE(exists(dir.file("nowhere"))) << "nothing was made through the link";
    EXPECT_EQ(text_of(from), "second");

    // The free-name routine passes both over.
    const std::string placed = place_under_free_name(
        dir.file("kept"), "", [&](const std::string& to) { return move_to_new_name(from, to); });
    EXPECT_EQ(placed, dir.file("kept (2)"));
    EXPECT_EQ(text_of(placed), "second");

    // What cannot be copied (a folder) stays where it is.
    ASSERT_EQ(::mkdir(from.c_str(), 0777), 0);
    EXPECT_FALSE(move_to_new_name(from, dir.file("folder")));
    EXPECT_FALSE(exists(dir.file("folder")));
    ASSERT_EQ(::stat(from.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
