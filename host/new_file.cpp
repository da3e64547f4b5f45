#include "host/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool write_new_file(const std::string& path, const void* data, size_t size) {
    if (path.empty() || (!data && size)) {
        errno = EINVAL;
        return false;
    }
    // O_EXCL: never through a symlink, never over an older file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    int err = 0;
    while (done < size && !err) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0)
            err = EIO;
        else if (errno != EINTR)
            err = errno;
    }
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (err) {
        ::unlink(path.c_str());
        errno = err;
        return false;
    }
    return true;
}

bool move_to_new_name(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a link is only ever made where nothing is.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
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
