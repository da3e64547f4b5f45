/* Preloaded into the program by the end-to-end script: a slow disk, and a
 * record of what reached it.
 *   LUMIVEX_SLOW_SYNC_MS  every fsync and fdatasync first waits this long
 *   LUMIVEX_IO_LOG        each sync and rename is appended to this file as
 *                         "<CLOCK_REALTIME seconds> sync <file or folder synced>" or
 *                         "<CLOCK_REALTIME seconds> rename <new name>"
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void hold_sync(void) {
    const char* ms = getenv("LUMIVEX_SLOW_SYNC_MS");
    long n = ms ? strtol(ms, NULL, 10) : 0;
    if (n <= 0) return;
    struct timespec t = {n / 1000, (n % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static void note(const char* what, const char* path) {
    const char* log = getenv("LUMIVEX_IO_LOG");
    if (!log || !path) return;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char line[4200];
    int n = snprintf(line, sizeof line, "%lld.%09ld %s %s\n", (long long)now.tv_sec, now.tv_nsec, what, path);
    if (n <= 0 || n >= (int)sizeof line) return;
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!write(fd, line, (size_t)n);
    close(fd);
}

static void note_sync(int fd) {
    int saved = errno;
    char link[64], path[4097];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0) {
        path[n] = 0;
        note("sync", path);
    }
    errno = saved;
}

int fsync(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    note_sync(fd);
    hold_sync();
    return real(fd);
}

int fdatasync(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    note_sync(fd);
    hold_sync();
    return real(fd);
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    int r = real(from, to);
    int saved = errno;
    if (r == 0) note("rename", to);
    errno = saved;
    return r;
}

int renameat(int fromdir, const char* from, int todir, const char* to) {
    static int (*real)(int, const char*, int, const char*);
    if (!real) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    int r = real(fromdir, from, todir, to);
    int saved = errno;
    if (r == 0) note("rename", to);
    errno = saved;
    return r;
}
