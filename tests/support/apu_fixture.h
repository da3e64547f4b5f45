#pragma once
// Shared pieces of the APU and sound-chip tests: a fixture that owns a core
// and the CPU context it reads, and pitch measurements taken from rendered PCM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/apu_core.h"
#include "core/cpu_context.h"

namespace apu_test {

constexpr double kCpuClock = 1789772.5;

// Frequency from rising zero crossings (armed once the signal went below
// -arm), interpolated between samples; 0 when fewer than two crossings.
inline double crossing_frequency(const std::vector<int32_t>& s, int rate, size_t skip,
                                 int32_t arm = 256) {
    std::vector<double> times;
    bool armed = false;
    for (size_t i = skip + 1; i < s.size(); ++i) {
        if (s[i] < -arm) armed = true;
        if (armed && s[i - 1] <= 0 && s[i] > 0) {
            const double frac = -static_cast<double>(s[i - 1]) / (s[i] - s[i - 1]);
            times.push_back(static_cast<double>(i - 1) + frac);
            armed = false;
        }
    }
    if (times.size() < 2) return 0.0;
    return static_cast<double>(times.size() - 1) * rate / (times.back() - times.front());
}

// The lag in [lo, hi] with the highest autocorrelation over n samples after skip.
inline int best_lag(const std::vector<int32_t>& s, size_t skip, size_t n, int lo, int hi) {
    int best = lo;
    double best_r = -1e300;
    for (int lag = lo; lag <= hi; ++lag) {
        double r = 0;
        for (size_t i = skip; i < skip + n && i + lag < s.size(); ++i) {
            r += static_cast<double>(s[i]) * s[i + lag];
        }
        if (r > best_r) {
            best_r = r;
            best = lag;
        }
    }
    return best;
}

// Owns a fresh core at the given rate and a CPU context whose $8000-$FFFF
// pages read from `prg`. Restores whatever was there before.
class ApuFixture : public ::testing::Test {
protected:
    void SetUp() override { make(44100, 60, 16); }

    void TearDown() override {
        apu_destroy(core_);
        g_cpu_context = saved_cpu_;
        g_apu_core = saved_core_;
        apu_reset_shared_state();
        g_apu_frame_step = 5;
    }

    void make(int rate, int refresh, int bits) {
        if (!setup_done_) {
            saved_cpu_ = g_cpu_context;
            saved_core_ = g_apu_core;
            setup_done_ = true;
        }
        apu_destroy(core_);
        std::memset(&g_cpu_context, 0, sizeof g_cpu_context);
        prg_.assign(0x8000, 0);
        for (int k = 4; k < 8; ++k) g_cpu_context.page[k] = prg_.data() + (k - 4) * 0x2000;
        apu_reset_shared_state();
        core_ = apu_create(rate, refresh, bits);
        ASSERT_NE(core_, nullptr);
        core_->filter_type = 0;
    }

    // A CPU write as the machine makes it.
    void write(uint32_t address, uint8_t value) {
        apu_queue_write(address, value);
        if (address <= 0x4013 || address == 0x4015) {
            apu_sync_write(address, value, static_cast<int>(address - 0x4000));
        }
    }

    std::vector<int32_t> render(int count) {
        std::vector<int32_t> out;
        if (core_->sample_bits == 16) {
            std::vector<int16_t> buf(count);
            apu_render(buf.data(), count);
            out.assign(buf.begin(), buf.end());
        } else {
            std::vector<uint8_t> buf(count);
            apu_render(buf.data(), count);
            for (uint8_t b : buf) out.push_back(b);
        }
        return out;
    }

    apu_core* core_ = nullptr;
    std::vector<uint8_t> prg_;

private:
    bool setup_done_ = false;
    cpu_context saved_cpu_{};
    apu_core* saved_core_ = nullptr;
};

}  // namespace apu_test
