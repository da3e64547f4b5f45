#include "host/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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
