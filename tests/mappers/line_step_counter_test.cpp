// The line-step counter pieces on their own rules: the three ways a fixed-step counter
// finds itself past its limit, and the two ways a counter stepping by one finds its
// firing value.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mappers/line_step_counter.h"

namespace {

enum class rule { down, up, up_after };

// Steps until the counter fires; the number of the firing call (1-based) and the count then.
struct run {
    int call;
    uint32_t count;
    bool operator==(const run& o) const { return call == o.call && count == o.count; }
};
run until_fire(rule r, uint32_t count, uint32_t step, uint32_t limit) {
    for (int call = 1; call <= 100000; ++call) {
        const bool fired = r == rule::down   ? line_step::down_fires(count, step)
                           : r == rule::up   ? line_step::up_fires(count, step, limit)
                                             : line_step::up_fires_after(count, step, limit);
        if (fired) return {call, count};
    }
    return {-1, count};
}

TEST(LineStepCounters, FirePastTheLimit) {
    const struct {
        const char* label;
        rule r;
        uint32_t start, step, limit;
        run fires;
    } cases[] = {
        // Down, tested before the step: 256 -> 143 -> 30, the third call finds 30 <= 113.
        {"down from 256", rule::down, 256, 113, 0, {3, 30}},
        {"down from the step itself", rule::down, 113, 113, 0, {1, 113}},
        {"down from one past the step", rule::down, 114, 113, 0, {2, 1}},
        {"down from 0", rule::down, 0, 113, 0, {1, 0}},
        // Up, tested before the step: 65,280 -> 65,393 -> 65,506, the third call fires.
        {"up from 0xFF00", rule::up, 0xFF00, 113, 65422, {3, 65506}},
        // 579 steps of 113 reach 65,427: the 580th call fires.
        {"up from 0", rule::up, 0, 113, 65422, {580, 65427}},
        {"up already at the limit", rule::up, 65422, 113, 65422, {1, 65422}},
        // Up, tested after the step: 36 steps of 114 reach 4,104.
        {"up after from 0", rule::up_after, 0, 114, 4096, {36, 4104}},
        {"up after from 8", rule::up_after, 8, 114, 4096, {36, 4112}},
        {"up after, one step short", rule::up_after, 4096 - 114, 114, 4096, {1, 4096}},
    };
    for (const auto& c : cases) EXPECT_EQ(until_fire(c.r, c.start, c.step, c.limit), c.fires) << c.label;
}

// Calls (1-based) on which a counter stepping by one fires over `calls` calls, and the
// count after the last; `after` tests after the step, else before it. Nothing resets the
// counter in between, as a board would.
struct at_run {
    std::vector<int> fired;
    unsigned count;
    bool operator==(const at_run& o) const { return fired == o.fired && count == o.count; }
};
template <class T>
at_run step_by_one(bool after, T count, T at, int step, int calls) {
    at_run out{{}, 0};
    for (int call = 1; call <= calls; ++call) {
        const bool fired = after ? line_step::steps_to(count, at, step) : line_step::fires_at(count, at, step);
        if (fired) out.fired.push_back(call);
    }
    out.count = count;
    return out;
}

TEST(LineStepCounters, StepByOneToTheFiringValue) {
    // Tested first: a count that holds the value fires and stays; others step, wrapping.
    EXPECT_EQ(step_by_one<uint8_t>(false, 0xFE, 0, +1, 5), (at_run{{3, 4, 5}, 0}));
    EXPECT_EQ(step_by_one<uint8_t>(false, 0, 0, +1, 2), (at_run{{1, 2}, 0}));
    EXPECT_EQ(step_by_one<uint8_t>(false, 0xFD, 0xFF, +1, 3), (at_run{{3}, 0xFF}));
    EXPECT_EQ(step_by_one<uint8_t>(false, 2, 0, -1, 3), (at_run{{3}, 0}));
    EXPECT_EQ(step_by_one<uint8_t>(false, 1, 0xFF, -1, 3), (at_run{{3}, 0xFF}));  // 1 -> 0 -> 0xFF wraps
    EXPECT_EQ(step_by_one<uint32_t>(false, 6, 0, -1, 7), (at_run{{7}, 0}));
    EXPECT_EQ(step_by_one<uint32_t>(false, 0, 5, -1, 1), (at_run{{}, 0xFFFFFFFF}));  // wraps in 32 bits
    // Tested after: the step comes first, so a count that holds the value steps away.
    EXPECT_EQ(step_by_one<uint8_t>(true, 3, 0, -1, 3), (at_run{{3}, 0}));
    EXPECT_EQ(step_by_one<uint8_t>(true, 0, 0, -1, 256), (at_run{{256}, 0}));
    EXPECT_EQ(step_by_one<uint8_t>(true, 0x00, 0xF6, -1, 10), (at_run{{10}, 0xF6}));
    EXPECT_EQ(step_by_one<uint8_t>(true, 0xFE, 0x00, +1, 2), (at_run{{2}, 0x00}));
}

}  // namespace
