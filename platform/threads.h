#pragma once
// Critical section, counting semaphore with a maximum, atomic counter.
// These are real thread primitives on every backend (the audio callback runs
// on its own thread), and their time-outs use real time.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

// Re-entrant lock: the owning thread may enter it again.
class critical_section {
public:
    void enter() { m_.lock(); }
    bool try_enter() { return m_.try_lock(); }
    void leave() { m_.unlock(); }

private:
    std::recursive_mutex m_;
};

class critical_section_lock {
public:
    explicit critical_section_lock(critical_section& cs) : cs_(cs) { cs_.enter(); }
    ~critical_section_lock() { cs_.leave(); }
    critical_section_lock(const critical_section_lock&) = delete;
    critical_section_lock& operator=(const critical_section_lock&) = delete;

private:
    critical_section& cs_;
};

enum class wait_result : int { signaled = 0, timed_out = 1, failed = -1 };
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// Counting semaphore: the count never exceeds the maximum; a release that
// would push it past the maximum changes nothing and fails.
class semaphore {
public:
    // initial must lie in [0, maximum] and maximum must be at least 1;
    // otherwise the semaphore is invalid and every call fails.
    semaphore(int32_t initial, int32_t maximum);
    semaphore(const semaphore&) = delete;
    semaphore& operator=(const semaphore&) = delete;

    bool valid() const { return valid_; }
    // Adds count (>= 1). previous_count, when given, receives the count before.
    bool release(int32_t count = 1, int32_t* previous_count = nullptr);
    // Takes one unit, waiting at most timeout_ms (kWaitForever: no limit).
    wait_result wait(uint32_t timeout_ms = kWaitForever);
    int32_t count() const;
    int32_t maximum() const { return max_; }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    int32_t count_ = 0;
    int32_t max_ = 0;
    bool valid_ = false;
};

// Atomic integer; increment and decrement return the new value.
class atomic_counter {
public:
    explicit atomic_counter(int32_t v = 0) : v_(v) {}
    int32_t increment() { return v_.fetch_add(1) + 1; }
    int32_t decrement() { return v_.fetch_sub(1) - 1; }
    int32_t exchange(int32_t v) { return v_.exchange(v); }
    void store(int32_t v) { v_.store(v); }
    int32_t load() const { return v_.load(); }

private:
    std::atomic<int32_t> v_;
};

}  // namespace plat
