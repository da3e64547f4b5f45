#include "host/appended_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/folder_sync.h"
#include "host/whole_write.h"

namespace {

// The file at path, opened to append, made when missing (*made then true); -1,
// with errno, when neither works. O_NONBLOCK: a FIFO there must not hold the
// caller.
int open_to_append(const std::string& path, bool* made) {
    const int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // Twice: another writer may make the file between the two opens.
    for (int round = 0; round < 2; ++round) {
        int fd = ::open(path.c_str(), flags);
        if (fd >= 0 || errno != ENOENT) {
            *made = false;
            return fd;
        }
        fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST) {
            *made = fd >= 0;
            return fd;
        }
    }
    return -1;
}

// 0 once line is at the end of fd's file, on a line of its own, and synced.
int append_synced(int fd, const char* line, size_t size) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    std::string text;
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1) last = 0;  // unknown: a new line is safe
    if (last != '\n') text += '\n';
    text.append(line, size);
    if (const int err = write_whole(fd, text.data(), text.size())) return err;
    return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

bool append_line(const std::string& path, const char* line, size_t size) {
    if (path.empty() || (!line && size)) {
        errno = EINVAL;
        return false;
    }
    bool made = false;
    const int fd = open_to_append(path, &made);
    if (fd < 0) return false;
    int err = append_synced(fd, line, size);
    if (::close(fd) != 0 && !err) err = errno;
    // A new file's name lives in its folder.
    if (!err && made && !sync_folder_of(path)) err = errno;
    errno = err;
    return err == 0;
}
