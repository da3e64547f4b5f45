/* Preloaded into the program by the end-to-end script: the first thread the
 * program starts (the one that takes the signals, at the top of main) is
 * refused as for a user at its limit of processes (EAGAIN); the later ones
 * start. With LUMIVEX_THREAD_LOG set, the refusal is noted in that file, so
 * that the script knows it took place.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static atomic_int refused;

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    if (!atomic_exchange(&refused, 1)) {
        const char* log = getenv("LUMIVEX_THREAD_LOG");
        FILE* f = log ? fopen(log, "a") : NULL;
        if (f) {
            fputs("refused the first thread\n", f);
            fclose(f);
        }
        return EAGAIN;
    }
    create_fn real = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
    return real ? real(thread, attr, start, arg) : EAGAIN;
}
