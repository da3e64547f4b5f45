/*
 * Opens the file without blocking, then checks with fstat that the descriptor itself refers to a
 * regular file, so the file checked is the one opened. Only then is it wrapped in a stream.
 */
#include "host/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

FILE* open_regular_file(const char* path) {
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (err) {
        ::close(fd);
        errno = err;
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        // errno is saved first because close may change it.
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return f;
}
