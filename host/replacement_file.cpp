#include "host/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/folder_sync.h"
#include "host/own_errno.h"

namespace {

// Temporaries are named ".lumivex-<target key>-<pid>-<n>.tmp": the key tells
// whose they are, so a writer only ever clears up after its own target.
constexpr char kTempPrefix[] = ".lumivex-";
constexpr char kTempSuffix[] = ".tmp";

// Restores errno when it goes out of scope: clean-up must not hide why a write failed.
struct errno_keeper {
    int saved = errno;
    ~errno_keeper() { errno = saved; }
};

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// FNV-1a of the target's own name, as 16 hex digits.
std::string target_key(const std::string& path) {
    const size_t slash = path.rfind('/');
    uint64_t h = 14695981039346656037ull;
    for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < path.size(); ++i) {
        h ^= static_cast<unsigned char>(path[i]);
        h *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

// path with every symlink in its place followed, so that the file it points at
// is the one replaced (and the link stays). False, with errno, for a loop or a
// link that cannot be read.
bool follow_links(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;  // not there yet: it is created
        if (!S_ISLNK(st.st_mode)) return true;
        char buf[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
        if (n <= 0) return false;
        std::string link(buf, static_cast<size_t>(n));
        path = link[0] == '/' ? link : folder_of(path) + link;
    }
    errno = ELOOP;
    return false;
}

bool process_alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Removes the temporaries of key in folder whose writer is gone. A live writer
// holds a lock on its temporary from the moment it exists; the writer's process
// is checked too, for the instant between its creating the file and locking it.
void remove_stale_temporaries(const std::string& folder, const std::string& key) {
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    const std::string prefix = kTempPrefix + key + "-";
    const size_t suffix_len = sizeof kTempSuffix - 1;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() + suffix_len || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix_len, suffix_len, kTempSuffix) != 0)
            continue;
        const pid_t pid = static_cast<pid_t>(std::strtol(name.c_str() + prefix.size(), nullptr, 10));
        if (pid <= 0 || (pid != getpid() && process_alive(pid))) continue;
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        // Removed only while we hold its lock and the name is still that file.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            unlink(path.c_str());
        ::close(fd);
    }
    closedir(d);
}

}  // namespace

replacement_file::~replacement_file() { abandon(); }

bool replacement_file::open(const char* target) {
    abandon();
    if (!target || !*target) {
        errno = ENOENT;
        return false;
    }
    std::string destination(target);
    if (!follow_links(destination)) return false;

    struct stat existing;
    const bool exists = stat(destination.c_str(), &existing) == 0;
    if (exists) {
        // Renaming would replace whatever is there, so what may not be written is refused here.
        if (S_ISDIR(existing.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(existing.st_mode)) {
            errno = EINVAL;
            return false;
        }
        if (faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0) return false;
    }

    const std::string folder = folder_of(destination);
    const std::string key = target_key(destination);
    remove_stale_temporaries(folder, key);

    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        // A short name beside the target, so a long target name still leaves room for it.
        std::string temp = folder + kTempPrefix + key + "-" + std::to_string(getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)) + kTempSuffix;
        // 0666 under the umask, as a file made by fopen would be.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // Held until the temporary is renamed or removed: it marks a live writer.
        flock(fd, LOCK_EX | LOCK_NB);
        if (exists) {
            if (existing.st_uid != geteuid() || existing.st_gid != getegid())
                (void)fchown(fd, existing.st_uid, existing.st_gid);
            (void)fchmod(fd, existing.st_mode & 07777);
        }
        const int stream_fd = dup(fd);
        FILE* f = stream_fd >= 0 ? fdopen(stream_fd, "wb") : nullptr;
        if (!f) {
            errno_keeper keep;
            if (stream_fd >= 0) ::close(stream_fd);
            unlink(temp.c_str());
            ::close(fd);
            return false;
        }
        stream_ = f;
        lock_fd_ = fd;
        target_ = std::move(destination);
        temp_ = std::move(temp);
        return true;
    }
    errno = EEXIST;
    return false;
}

bool replacement_file::commit() {
    if (!stream_) {
        errno = EBADF;
        return false;
    }
    FILE* f = stream_;
    stream_ = nullptr;
    int err = 0;
    if (fflush(f) != 0 || ferror(f)) err = errno ? errno : EIO;
    if (!err && fsync(fileno(f)) != 0) err = errno;
    if (fclose(f) != 0 && !err) err = errno;
    if (!err && rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
    if (err)
        unlink(temp_.c_str());
    else if (!sync_folder_of(target_))
        err = unsynced_folder_error(errno);  // the new file is in place all the same
    ::close(lock_fd_);
    lock_fd_ = -1;
    temp_.clear();
    target_.clear();
    errno = err;
    return err == 0;
}

void replacement_file::abandon() {
    errno_keeper keep;
    if (stream_) {
        fclose(stream_);
        stream_ = nullptr;
    }
    if (!temp_.empty()) unlink(temp_.c_str());
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
    temp_.clear();
    target_.clear();
}

bool write_file_atomic(const std::string& path, const void* data, size_t size) {
    if (path.empty() || (!data && size)) {
        errno = EINVAL;
        return false;
    }
    replacement_file out;
    if (!out.open(path.c_str())) return false;
    if (size && std::fwrite(data, 1, size, out.stream()) != size) {
        errno_keeper keep;
        out.abandon();
        return false;
    }
    return out.commit();
}
