#pragma once
// Pieces of the IRQ counters that boards step by a fixed amount on every on_scanline
// call: CPU-cycle counters approximated by one line of CPU time per call, and counters
// that step by one on every counted line and fire at one value. They work on the board's
// own fields; what a board does once its counter fires (stop, reload, keep the excess,
// fire again) stays in the board.
#include <cstdint>
#include <type_traits>

namespace line_step {

// One line of CPU time in whole cycles, as a board's cycle counter steps it on each
// on_scanline call. The frame loop runs 341/3 (about 113.667) cycles a line; a board's
// counter takes that line rounded down or rounded up, its own rule says which, and keeps
// it when a game's timing row gives the frame loop another line length.
constexpr uint32_t kLineCyclesRoundedDown = 113;
constexpr uint32_t kLineCyclesRoundedUp = 114;

// A down-counter tested before its step: fires (true, count untouched) when the count
// is at most `step`; otherwise the count drops by `step`.
constexpr bool down_fires(uint32_t& count, uint32_t step) {
    if (count <= step) return true;
    count -= step;
    return false;
}

// An up-counter tested before its step: fires (true, count untouched) once the count
// has reached `limit`; otherwise the count rises by `step`.
constexpr bool up_fires(uint32_t& count, uint32_t step, uint32_t limit) {
    if (count >= limit) return true;
    count += step;
    return false;
}

// An up-counter tested after its step: the count rises by `step` and fires (true) when
// it has then reached `limit`.
constexpr bool up_fires_after(uint32_t& count, uint32_t step, uint32_t limit) {
    count += step;
    return count >= limit;
}

// A counter tested before its step: fires (true, count untouched) when it holds `at`;
// otherwise it moves by `step` (+1 or -1), wrapping within its width.
template <class T>
constexpr bool fires_at(T& count, T at, int step) {
    static_assert(std::is_unsigned_v<T>);
    if (count == at) return true;
    count = static_cast<T>(count + static_cast<T>(step));
    return false;
}

// A counter tested after its step: moves by `step` (wrapping within its width) and
// fires (true) when it then holds `at`.
template <class T>
constexpr bool steps_to(T& count, T at, int step) {
    static_assert(std::is_unsigned_v<T>);
    count = static_cast<T>(count + static_cast<T>(step));
    return count == at;
}

}  // namespace line_step
