/*
 * Calls write until every byte is taken, going on after short writes and after EINTR.
 */
#include "host/whole_write.h"

#include <unistd.h>

#include <cerrno>

int write_whole(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        // A write that takes nothing would loop forever, so it ends the call with EIO.
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0)
            return EIO;
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}
