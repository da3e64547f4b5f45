/*
 * Implements the bounded counting semaphore with a mutex guarding the count and a condition
 * variable for waiters. release raises the count under the lock and notifies after unlocking; wait
 * blocks until the count is positive or the timeout passes, then takes one unit.
 */
#include "platform/threads.h"

#include <chrono>

namespace plat {

semaphore::semaphore(int32_t initial, int32_t maximum) {
    valid_ = maximum >= 1 && initial >= 0 && initial <= maximum;
    if (valid_) {
        count_ = initial;
        max_ = maximum;
    }
}

bool semaphore::release(int32_t count, int32_t* previous_count) {
    if (!valid_ || count < 1) return false;
    {
        std::lock_guard<std::mutex> lock(m_);
        // Written as a subtraction so count_ + count cannot overflow: with maximum 5 and count 4,
        // releasing 2 fails since 2 > 1, and the count stays 4.
        if (count > max_ - count_) return false;
        if (previous_count) *previous_count = count_;
        count_ += count;
    }
    // A single unit can satisfy only one waiter; larger releases wake all, and each rechecks the
    // count.
    if (count == 1)
        cv_.notify_one();
    else
        cv_.notify_all();
    return true;
}

wait_result semaphore::wait(uint32_t timeout_ms) {
    if (!valid_) return wait_result::failed;
    std::unique_lock<std::mutex> lock(m_);
    // The predicate makes spurious wake-ups and lost races harmless: a waiter proceeds only with a
    // unit actually available.
    auto ready = [this] { return count_ > 0; };
    if (timeout_ms == kWaitForever) {
        cv_.wait(lock, ready);
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
        return wait_result::timed_out;
    }
    --count_;
    return wait_result::signaled;
}

int32_t semaphore::count() const {
    std::lock_guard<std::mutex> lock(m_);
    return count_;
}

}  // namespace plat
