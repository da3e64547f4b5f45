/*
 * Tests the headless virtual clock and sleeps, per-thread priority, the counting semaphore, the
 * reentrant critical section, the atomic counter and nested COM initialisation. Under
 * use_headless, sleeping advances virtual time by exactly the requested milliseconds, and reading
 * the clock creeps it forward by a step unless that step is set to zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/com.h"
#include "platform/headless.h"
#include "platform/threads.h"
#include "platform/time.h"

namespace {

using namespace plat;

TEST(PlatClock, SleepingAdvancesTheVirtualClockExactly) {
    headless_backend& hb = use_headless();
    // With a read step of zero, reading the clock does not move it, so the elapsed time is exactly
    // 20 + 0 + 1 = 21 ms; sleep_ms(0) still counts as one of the three sleeps.
    hb.set_read_step_us(0);
    uint32_t t0 = tick_count();
    uint64_t c0 = perf_counter();
    sleep_ms(20);
    sleep_ms(0);
    sleep_ms(1);
    EXPECT_EQ(tick_count() - t0, 21u);
    uint64_t freq = 0;
    ASSERT_TRUE(perf_frequency(&freq));
    // Counter ticks times 1000 divided by ticks per second gives milliseconds.
    EXPECT_EQ((perf_counter() - c0) * 1000 / freq, 21u);
    EXPECT_EQ(hb.total_slept_ms(), 21u);
    EXPECT_EQ(hb.sleeps(), 3);
    EXPECT_FALSE(perf_frequency(nullptr));
}

TEST(PlatClock, PollingTheClockEndsBecauseReadsCreep) {
    // The read step is left as it is here, so each perf_counter call moves the clock forward and
    // the loop reaches due, 2 ms on.
    use_headless();
    // A wait that polls the clock for its last milliseconds must finish.
    uint64_t freq = 0;
    perf_frequency(&freq);
    uint64_t due = perf_counter() + 2 * freq / 1000;
    int reads = 0;
    while (perf_counter() < due) ++reads;
    EXPECT_GT(reads, 0);
}

TEST(PlatClock, ThreadPriorityIsRecordedPerThread) {
    EXPECT_TRUE(set_current_thread_priority(thread_priority::highest));
    EXPECT_EQ(current_thread_priority(), thread_priority::highest);
    thread_priority other = thread_priority::highest;
    std::thread([&] { other = current_thread_priority(); }).join();
    // A new thread starts at normal priority whatever its creator set.
    EXPECT_EQ(other, thread_priority::normal);
    // Restores normal priority so later tests on this thread do not inherit highest.
    EXPECT_TRUE(set_current_thread_priority(thread_priority::normal));
    EXPECT_EQ(current_thread_priority(), thread_priority::normal);
}

TEST(PlatSemaphore, CountStaysWithinItsLimits) {
    semaphore s(0, 3);
    ASSERT_TRUE(s.valid());
    EXPECT_EQ(s.wait(0), wait_result::timed_out);
    int32_t prev = -1;
    EXPECT_TRUE(s.release(2, &prev));
    EXPECT_EQ(prev, 0);
    // 2 + 2 = 4 would exceed the maximum of 3, so nothing is added and the count stays 2.
    EXPECT_FALSE(s.release(2)) << "3 + 1 would pass the maximum";
    EXPECT_EQ(s.count(), 2);
    EXPECT_TRUE(s.release(1));
    EXPECT_FALSE(s.release(1));
    // A release of zero is refused too.
    EXPECT_FALSE(s.release(0));
    EXPECT_EQ(s.wait(0), wait_result::signaled);
    EXPECT_EQ(s.wait(0), wait_result::signaled);
    EXPECT_EQ(s.wait(0), wait_result::signaled);
    // Three waits took the count from 3 to 0, so the fourth times out.
    EXPECT_EQ(s.wait(5), wait_result::timed_out);

    struct bad_case {
        int32_t initial, maximum;
    } bad[] = {{-1, 3}, {4, 3}, {0, 0}};
    for (auto& c : bad) {
        semaphore b(c.initial, c.maximum);
        EXPECT_FALSE(b.valid());
        EXPECT_FALSE(b.release());
        EXPECT_EQ(b.wait(0), wait_result::failed);
    }
}

TEST(PlatSemaphore, ReleaseFromAnotherThreadWakesAWaiter) {
    semaphore s(0, 1);
    std::atomic<bool> woke{false};
    std::thread t([&] {
        EXPECT_EQ(s.wait(), wait_result::signaled);
        woke = true;
    });
    // Gives the thread time to block in wait, so a wake without a release would show here.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(woke);
    EXPECT_TRUE(s.release());
    t.join();
    EXPECT_TRUE(woke);
}

TEST(PlatLocks, CriticalSectionIsReentrantAndExcludesOthers) {
    critical_section cs;
    cs.enter();
    // The owner entered twice, so it must leave twice before another thread can get in.
    EXPECT_TRUE(cs.try_enter());  // the owner may enter again
    bool other = true;
    std::thread([&] { other = cs.try_enter(); }).join();
    EXPECT_FALSE(other);
    cs.leave();
    cs.leave();
    std::thread([&] {
        other = cs.try_enter();
        if (other) cs.leave();
    }).join();
    EXPECT_TRUE(other);

    // Each loop pass nets +1, so 4 threads × 1000 passes give 4000; increment and decrement return
    // the new value.
    atomic_counter n;
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; ++i)
        ts.emplace_back([&] {
            for (int k = 0; k < 1000; ++k) {
                n.increment();
                n.decrement();
                n.increment();
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(n.load(), 4000);
    EXPECT_EQ(n.increment(), 4001);
    EXPECT_EQ(n.decrement(), 4000);
}

TEST(PlatCom, InitialisationNests) {
    // Measured against the depth found at the start, since earlier code on this thread may already
    // have initialised.
    int d = com_init_depth();
    EXPECT_TRUE(com_initialize(true));
    EXPECT_EQ(com_init_depth(), d + 1);
    com_uninitialize();
    EXPECT_EQ(com_init_depth(), d);
}

}  // namespace
