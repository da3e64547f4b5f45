#include "host/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/folder_sync.h"
#include "host/own_errno.h"
#include "host/regular_file.h"
#include "host/whole_write.h"

namespace {

// Creates path with mode (under the umask), has fill write it (0, or why it
// could not), syncs it, closes it and syncs its folder.
bool create_new_file(const std::string& path, mode_t mode, const std::function<int(int fd)>& fill) {
    // O_EXCL: never through a symlink, never over an older file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    int err = fill(fd);
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (err) {
        ::unlink(path.c_str());
        errno = err;
        return false;
    }
    if (!sync_folder_of(path)) {
        errno = unsynced_folder_error(errno);
        return false;
    }
    return true;
}

}  // namespace

bool write_new_file(const std::string& path, const void* data, size_t size) {
    if (path.empty() || (!data && size)) {
        errno = EINVAL;
        return false;
    }
    return create_new_file(path, 0666, [&](int fd) { return write_whole(fd, data, size); });
}

bool copy_to_new_file(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) {
        errno = EINVAL;
        return false;
    }
    FILE* in = open_regular_file(from.c_str());
    if (!in) return false;
    struct stat st;
    const mode_t mode = fstat(fileno(in), &st) == 0 ? (st.st_mode & 0777) : 0600;
    const bool ok = create_new_file(to, mode, [&](int fd) {
        char buf[65536];
        for (;;) {
            const size_t got = std::fread(buf, 1, sizeof buf, in);
            if (const int err = write_whole(fd, buf, got)) return err;
            if (got < sizeof buf) return std::ferror(in) ? (errno ? errno : EIO) : 0;
        }
    });
    const int err = errno;
    std::fclose(in);
    errno = err;
    return ok;
}

bool move_to_new_name(const std::string& from, const std::string& to) {
    int unlink_err = 0;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A file system without the flag: a link is only ever made where nothing is.
        if (::link(from.c_str(), to.c_str()) != 0) {
            if (errno == EEXIST) return false;
            // Nor links: a copy, made only where nothing is too. Its folder is
            // synced before the old name goes, so that a power cut cannot take both.
            if (!copy_to_new_file(from, to)) return false;
        }
        if (::unlink(from.c_str()) != 0) unlink_err = errno;
    }
    // The new name is made either way: it is synced all the same.
    bool synced = sync_folder_of(to);
    if (synced && folder_holding(from) != folder_holding(to)) synced = sync_folder_of(from);
    if (!synced) {
        errno = unsynced_folder_error(errno);
        return false;
    }
    if (unlink_err) {
        errno = old_name_kept_error(unlink_err);
        return false;
    }
    return true;
}

std::string place_under_free_name(const std::string& stem, const std::string& ext,
                                  const std::function<bool(const std::string&)>& place, std::string* tried) {
    std::string path;
    for (int n = 1; n <= 999; ++n) {
        path = stem + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ext;
        if (place(path)) return path;
        if (errno != EEXIST) break;
    }
    const int err = errno;
    if (tried) *tried = path;
    errno = err;
    return {};
}
