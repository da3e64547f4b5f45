#include "host/folder_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::string folder_holding(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool sync_folder_of(const std::string& path) {
    const int fd = ::open(folder_holding(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot sync a folder and say so: nothing more can be
    // done for the name there, and refusing every save would help no one.
    if (err == EINVAL || err == ENOTSUP || err == ENOSYS) err = 0;
    errno = err;
    return err == 0;
}

bool make_folder(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (::mkdir(path.c_str(), 0777) != 0) return false;
    (void)sync_folder_of(path);
    errno = 0;
    return true;
}
