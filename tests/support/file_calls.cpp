#include "support/file_calls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace kit {
namespace {

constexpr int kCalls = static_cast<int>(file_call::sync_folder) + 1;
std::atomic<int> g_failing[kCalls];
std::atomic<int> g_logs{0};
std::mutex g_mutex;
std::vector<std::string> g_calls;

int failure_of(file_call c) { return g_failing[static_cast<int>(c)].load(); }

void note(const char* what, const std::string& path) {
    if (g_logs.load() == 0) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back(std::string(what) + " " + path);
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Fails the call with err (true), or lets it go on (false).
bool refused(file_call c) {
    if (const int err = failure_of(c)) {
        errno = err;
        return true;
    }
    return false;
}

// Called through the C library's names, so errno is kept as the call left it.
int on_rename(const char* from, const char* to) {
    if (refused(file_call::rename)) return -1;
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    const int r = next(from, to);
    const int err = errno;
    if (r == 0) note("rename", to);
    errno = err;
    return r;
}

int on_renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) {
    if (refused(file_call::renameat2)) return -1;
    static const auto next = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const int r = next(fromdir, from, todir, to, flags);
    const int err = errno;
    if (r == 0) note("renameat2", to);
    errno = err;
    return r;
}

int on_link(const char* from, const char* to) {
    if (refused(file_call::link)) return -1;
    static const auto next = real<int (*)(const char*, const char*)>("link");
    const int r = next(from, to);
    const int err = errno;
    if (r == 0) note("link", to);
    errno = err;
    return r;
}

int on_fsync(int fd) {
    struct stat st;
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (refused(folder ? file_call::sync_folder : file_call::sync_file)) return -1;
    static const auto next = real<int (*)(int)>("fsync");
    const int r = next(fd);
    const int err = errno;
    if (r == 0) {
        char link[64], path[4097];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, path, sizeof path - 1);
        if (n > 0) note("sync", std::string(path, static_cast<size_t>(n)));
    }
    errno = err;
    return r;
}

}  // namespace

file_call_log::file_call_log() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.clear();
    ++g_logs;
}

file_call_log::~file_call_log() { --g_logs; }

std::vector<std::string> file_call_log::calls() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_calls;
}

failing_file_call::failing_file_call(file_call call, int err) : call_(call) {
    g_failing[static_cast<int>(call)] = err;
}

failing_file_call::~failing_file_call() { g_failing[static_cast<int>(call_)] = 0; }

}  // namespace kit

extern "C" {
int rename(const char* from, const char* to) noexcept { return kit::on_rename(from, to); }
int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) noexcept {
    return kit::on_renameat2(fromdir, from, todir, to, flags);
}
int link(const char* from, const char* to) noexcept { return kit::on_link(from, to); }
int fsync(int fd) { return kit::on_fsync(fd); }
}
