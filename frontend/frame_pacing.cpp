// The frame clock, frame pacing and skipping, and the touch controls' way
// into controller 1.
#include <climits>
#include <cstdlib>

#include "core/nes.h"
#include "core/settings.h"
#include "frontend/emu_bridge.h"
#include "frontend/game_core.h"
#include "platform/time.h"
#include "platform/window.h"

namespace {

struct frame_clock {
    bool initialised = false;
    bool usePerfCounter = false;
    uint64_t start = 0;
    double msPerTick = 0;
};
frame_clock g_clock;

// Frame times are doubles that can outrun the int clock when nothing waits;
// keep the conversion defined.
int toIntMs(double v) {
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

constexpr int kMaxDriftMs = 500;
constexpr int kMaxAutoSkips = 5;

}  // namespace

void initClock() {
    if (g_clock.initialised) return;
    g_clock.initialised = true;
    uint64_t freq = 0;
    if (plat::perf_frequency(&freq) && freq != 0) {
        g_clock.usePerfCounter = true;
        g_clock.start = plat::perf_counter();
        g_clock.msPerTick = (1.0 / static_cast<double>(freq)) * 1000.0;
    } else {
        g_clock.usePerfCounter = false;
        g_clock.start = plat::tick_count();
    }
}

int clockNowMs() {
    if (g_clock.usePerfCounter) {
        // Unsigned difference, then signed: a counter that started on another
        // clock still gives small steps.
        auto ticks = static_cast<int64_t>(plat::perf_counter() - g_clock.start);
        double ms = static_cast<double>(ticks) * g_clock.msPerTick;
        return toIntMs(ms);
    }
    return static_cast<int>(plat::tick_count() - static_cast<uint32_t>(g_clock.start));
}

void waitUntil(int dueMs) {
    for (;;) {
        long long left = static_cast<long long>(dueMs) - clockNowMs();
        if (left < 1) return;
        // Sleep whole milliseconds and poll the last one or two, so the frame
        // starts close to its due time without spinning for long.
        if (left > 2) plat::sleep_ms(static_cast<uint32_t>(left - 1));
    }
}

void QXemuImpl::doFrame() {
    if (freeze_count != 0) return;
    if (m_resync) {
        m_nextFrameTime = static_cast<double>(clockNowMs());
        m_lateCount = 0;
        m_resync = 0;
    }
    const double period = 1000.0 / m_nes->get_frame_rate();
    const double now = static_cast<double>(clockNowMs());
    const bool late = (now - m_nextFrameTime) > period;

    // With a real sound device the device's block queue paces us; with the
    // null manager (sound off, or the device failed to open) the clock must.
    if (g_settings.SpeedThrottle && !sound_enabled()) {
        int due = toIntMs(m_nextFrameTime + period);
        int current = toIntMs(now);
        if (std::llabs(static_cast<long long>(due) - current) > kMaxDriftMs)
            m_resync = 1;
        else if (!late)
            waitUntil(due);
    }

    bool skip = false;
    const int32_t frameskip = g_settings.Frameskip;
    if (frameskip == -1) {
        if (late && m_lateCount < kMaxAutoSkips) {
            ++m_lateCount;
            skip = true;
            if (m_lateCount >= kMaxAutoSkips) m_resync = 1;
        } else {
            m_lateCount = 0;
        }
    } else if (frameskip != 0) {
        skip = m_fixedSkip != 0;
        m_fixedSkip = (m_fixedSkip + 1) % frameskip;
    }

    m_nextFrameTime += period;
    pollInput();

    if (skip) {
        emulate_frame(0);
    } else if (emulate_frame(1)) {
        blit();
        flip();
    }
}

void QXemuImpl::pollInput() {
    if (plat::foreground_window() != m_window) {
        m_pad1.clear();
        m_pad2.clear();
        return;
    }
    bool pressed = false;
    uint32_t code = m_core ? m_core->getPadState(pressed) : 0;
    auto mask = static_cast<uint8_t>(code & 0xFF);
    const NES_controller_settings& c1 = g_settings.controller1;
    const bool b = (mask & NES_B) != 0, a = (mask & NES_A) != 0;
    bool on = pressed;
    if (b && !a && c1.btns[NES_controller_settings::B].turbo) {
        if (pressed) on = (m_bTurbo ^= 1) != 0;
    } else if (a && !b && c1.btns[NES_controller_settings::A].turbo) {
        if (pressed) on = (m_aTurbo ^= 1) != 0;
    }
    // The whole byte, not just this code's bits: whatever came between two
    // polls (a release and a command tap, a replaced code, a box that took
    // the pointer), the game sees exactly what the controls hold now.
    m_pad1.clear();
    m_pad1.set_buttons(mask, on);
}
