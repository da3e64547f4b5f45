/* Preloaded into the program by the end-to-end script: a file system without
 * RENAME_NOREPLACE and without hard links, as some FUSE mounts, 9p and shared
 * folders of virtual machines are. renameat2 fails with EINVAL, link and
 * linkat with EPERM; everything else is the system's own.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) {
    (void)fromdir, (void)from, (void)todir, (void)to, (void)flags;
    errno = EINVAL;
    return -1;
}

int link(const char* from, const char* to) {
    (void)from, (void)to;
    errno = EPERM;
    return -1;
}

int linkat(int fromdir, const char* from, int todir, const char* to, int flags) {
    (void)fromdir, (void)from, (void)todir, (void)to, (void)flags;
    errno = EPERM;
    return -1;
}
