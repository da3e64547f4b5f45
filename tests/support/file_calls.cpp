/*
 * Defines rename, renameat2, link, unlink and fsync ahead of the C library and forwards each to
 * the next definition found by dlsym with RTLD_NEXT. Shared atomics hold, for each call kind, an
 * errno to fail with (0 means go on), along with how many logs are alive. A mutex guards the
 * recorded calls. Every wrapper goes through go_on, which refuses the call or makes the real one,
 * and notes success while keeping errno intact.
 */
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

// There is one slot per enumerator, which holds only while unlink is the last value.
constexpr int kCalls = static_cast<int>(file_call::unlink) + 1;
std::atomic<int> g_failing[kCalls];
std::atomic<int> g_logs{0};
std::mutex g_mutex;
std::vector<std::string> g_calls;

int failure_of(file_call c) { return g_failing[static_cast<int>(c)].load(); }

void note(const char* what, const std::string& path) {
    // Nothing is recorded and no lock is taken while no file_call_log is alive.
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

// The call, unless c is to fail; what worked is noted as "<what> <to>". errno
// stays as the call left it.
template <typename Call>
int go_on(file_call c, const char* what, const char* to, Call call) {
    if (refused(c)) return -1;
    const int r = call();
    // note can allocate and lock, which may change errno, so the call's own errno is saved and
    // restored.
    const int err = errno;
    if (r == 0) note(what, to);
    errno = err;
    return r;
}

std::string path_of(int fd) {
    char link[64], path[4097];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink does not terminate the string, so its returned length builds the string; on failure
    // the path is "?".
    const ssize_t n = readlink(link, path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("?");
}

}  // namespace

file_call_log::file_call_log() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A new log starts empty, dropping calls recorded under earlier logs.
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
int rename(const char* from, const char* to) noexcept {
    // The real function is looked up once, on first use; initialisation of a static local is
    // thread-safe.
    static const auto next = kit::real<int (*)(const char*, const char*)>("rename");
    return kit::go_on(kit::file_call::rename, "rename", to, [&] { return next(from, to); });
}

int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) noexcept {
    static const auto next = kit::real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return kit::go_on(kit::file_call::renameat2, "renameat2", to,
                      [&] { return next(fromdir, from, todir, to, flags); });
}

int link(const char* from, const char* to) noexcept {
    static const auto next = kit::real<int (*)(const char*, const char*)>("link");
    return kit::go_on(kit::file_call::link, "link", to, [&] { return next(from, to); });
}

int unlink(const char* path) noexcept {
    static const auto next = kit::real<int (*)(const char*)>("unlink");
    return kit::go_on(kit::file_call::unlink, "unlink", path, [&] { return next(path); });
}

int fsync(int fd) {
    static const auto next = kit::real<int (*)(int)>("fsync");
    struct stat st;
    // An fsync of a directory counts as sync_folder; anything else, including a failed fstat,
    // counts as sync_file.
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    const std::string path = kit::path_of(fd);
    return kit::go_on(folder ? kit::file_call::sync_folder : kit::file_call::sync_file, "sync", path.c_str(),
                      [&] { return next(fd); });
}
}
