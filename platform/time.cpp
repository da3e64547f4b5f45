#include "platform/time.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/backend.h"

namespace plat {
namespace {
thread_local thread_priority t_priority = thread_priority::normal;
}

uint32_t tick_count() { return static_cast<uint32_t>(current_backend().now_us() / 1000); }

bool perf_frequency(uint64_t* counts_per_second) {
    if (!counts_per_second) return false;
    *counts_per_second = 1000000;
    return true;
}

uint64_t perf_counter() { return current_backend().now_us(); }

void sleep_ms(uint32_t ms) { current_backend().sleep_ms(ms); }

bool set_current_thread_priority(thread_priority p) {
    t_priority = p;
    // Linux applies nice values per thread when given the thread id. Raising
    // priority needs privileges; without them the request is only recorded.
    int nice_value = p == thread_priority::highest ? -10 : p == thread_priority::above_normal ? -5 : 0;
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice_value);
    return true;
}

thread_priority current_thread_priority() { return t_priority; }

}  // namespace plat
