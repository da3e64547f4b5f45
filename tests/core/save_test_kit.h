#pragma once
// Shared pieces of the battery-RAM, save-path and save-state tests: a
// temporary program folder, whole-file helpers, and two ways to make writes
// fail (a read-only folder, a file-size limit that acts like a full disk).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <dirent.h>
#include <optional>
#include <string>
#include <vector>

#include "core/save_paths.h"
#include "nes_fixture.h"
#include "support/program_folder_scope.h"
#include "support/temp_dir.h"

namespace save_test {

using bytes = std::vector<uint8_t>;

using kit::read_file;

inline void write_file(const std::string& path, const bytes& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Names in a folder (without "." and "..").
inline std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> out;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") out.push_back(n);
        }
        closedir(d);
    }
    return out;
}

using kit::program_folder_scope;

// Makes the calling thread unable to create files in `folder` (0555). As root
// the permission bits do not bind, so file-system checks run as "nobody" while
// the scope lives. ok() is false when that cannot be arranged.
class read_only_folder_scope {
public:
    explicit read_only_folder_scope(const std::string& folder) : folder_(folder) {
        ::chmod(folder_.c_str(), 0555);
        if (geteuid() == 0) {
            setfsuid(65534);
            dropped_ = setfsuid(65534) == 65534;
            ok_ = dropped_;
        } else {
            ok_ = true;
        }
    }
    ~read_only_folder_scope() {
        if (dropped_) setfsuid(0);
        ::chmod(folder_.c_str(), 0777);
    }
    bool ok() const { return ok_; }

private:
    std::string folder_;
    bool dropped_ = false;
    bool ok_ = false;
};

// Files may grow to at most `limit` bytes while the scope lives: a write
// beyond fails as on a full disk.
class file_size_limit_scope {
public:
    explicit file_size_limit_scope(rlim_t limit) {
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit now = old_;
        now.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &now);
    }
    ~file_size_limit_scope() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    sighandler_t old_handler_;
};

}  // namespace save_test
