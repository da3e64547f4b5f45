#pragma once
// Clocks, sleeping and the current thread's priority. Every call goes through
// the active backend, so on the headless backend the clock is virtual and
// sleeping advances it instead of blocking.
#include <cstdint>

namespace plat {

// Milliseconds since an arbitrary start; wraps after about 49.7 days.
uint32_t tick_count();

// High-resolution counter and its counts per second. The frequency call
// returns false (and leaves *counts_per_second alone) when there is none.
bool perf_frequency(uint64_t* counts_per_second);
uint64_t perf_counter();

void sleep_ms(uint32_t ms);

enum class thread_priority { normal, above_normal, highest };

// Best effort with setpriority on the calling thread (needs privileges to
// raise it); the request is always recorded per thread and returns true.
bool set_current_thread_priority(thread_priority p);
// The priority last requested on the calling thread (normal if never set).
thread_priority current_thread_priority();

}  // namespace plat
