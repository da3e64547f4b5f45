#pragma once
// Channel synthesis: one sample of a rectangle, the triangle, the noise or the
// DMC, from its record. Channels step in 16.16 CPU cycles per sample (cps) and
// average the waveform steps that fall inside one sample; lengths, envelopes
// and sweeps advance per sample in frame-scaled units (f, g_apu_frame_step).
// Each returns the channel's weighted output. Inline and private to the file
// that includes it: the renderer runs them in its per-sample loops.
#include <cstdint>

#include "core/apu_core.h"
#include "core/cpu_context.h"

// Every held level drifts back to 0 so a silent channel leaves no DC offset.
static inline int32_t apu_decay(int32_t level) { return level - (level >> 7); }

// Averages of waveform steps without a division. |sum| is at most 15 x 256 per
// step, so |sum| x n < 2^32 for every n in the table, which keeps the rounded-up
// reciprocal exact (same result as sum / n).
constexpr int kApuReciprocals = 512;
struct apu_reciprocal_table {
    uint64_t r[kApuReciprocals];
    constexpr apu_reciprocal_table() : r{} {
        for (int n = 1; n < kApuReciprocals; ++n) r[n] = ((uint64_t{1} << 32) + n - 1) / n;
    }
};
constexpr apu_reciprocal_table kApuReciprocal;

static inline int32_t apu_average(int32_t sum, int32_t n) {
    if (n == 1) return sum;
    if (n >= kApuReciprocals) return sum / n;
    const uint64_t mag = static_cast<uint64_t>(sum < 0 ? -static_cast<int64_t>(sum) : sum);
    const int32_t q = static_cast<int32_t>((mag * kApuReciprocal.r[n]) >> 32);
    return sum < 0 ? -q : q;
}

static inline void apu_step_envelope(int32_t& counter, int32_t period, uint8_t& step, uint8_t halt, int32_t f) {
    counter -= 4 * f;
    if (period <= 0) {
        if (counter < 0) counter = 0;
        return;
    }
    while (counter < 0) {
        counter += period;
        if (step < 15) {
            ++step;
        } else if (halt) {
            step = 0;
        }
    }
}

static inline uint8_t apu_dmc_fetch(uint32_t address) {
    const uint8_t* page = g_cpu_context.page[(address >> 13) & 7];
    return page ? page[address & 0x1FFF] : 0;
}

static inline int32_t apu_render_rectangle(apu_rect& r, int32_t cps, int32_t f) {
    r.level = apu_decay(r.level);
    if (!r.on || r.length <= 0) return r.level;
    if (!r.halt) r.length -= f;
    apu_step_envelope(r.env_counter, r.env_period, r.env_step, r.halt, f);

    if (r.period < 8) return r.level;
    if (!r.sweep_negate && r.period > r.sweep_limit) return r.level;

    if (r.sweep_on && r.sweep_shift != 0) {
        r.sweep_counter -= 2 * f;
        if (r.sweep_period <= 0) {
            if (r.sweep_counter < 0) r.sweep_counter = 0;
        }
        while (r.sweep_counter < 0) {
            r.sweep_counter += r.sweep_period;
            const int32_t d = r.period >> r.sweep_shift;
            if (!r.sweep_negate) {
                r.period += d;
            } else {
                r.period -= d + (r.ones_complement ? 1 : 0);
            }
        }
    }

    r.phase -= cps;
    const int32_t v = r.constant_volume ? r.volume : 15 - r.env_step;
    const int32_t a = v * 256;
    const int32_t step = (r.period + 1) << 16;
    if (step > cps) {
        // At most one duty step per sample: done without a branch to mispredict.
        const int32_t m = r.phase >> 31;  // -1 on a step
        const uint32_t duty = (r.duty_step - m) & 15;
        const int32_t fresh = static_cast<int32_t>(duty) < r.duty_threshold ? a : -a;
        r.duty_step = static_cast<uint8_t>(duty);
        r.level = (fresh & m) | (r.level & ~m);
        r.phase += step & m;
        return r.level;
    }
    if (r.phase >= 0) return r.level;

    const int32_t threshold = r.duty_threshold;
    int32_t phase = r.phase;
    uint32_t duty = r.duty_step;
    int32_t sum = 0;
    int32_t n = 0;
    do {
        ++n;
        phase += step;
        duty = (duty + 1) & 15;
        sum += static_cast<int32_t>(duty) < threshold ? a : -a;
    } while (phase < 0);
    r.phase = phase;
    r.duty_step = static_cast<uint8_t>(duty);
    r.level = apu_average(sum, n);
    return r.level;
}

static inline int32_t apu_render_triangle(apu_triangle& t, int32_t cps, int32_t f) {
    t.level = apu_decay(t.level);
    if (t.on && t.length > 0) {
        if (t.counting) {
            if (t.linear > 0) t.linear -= 4 * f;
            if (!t.control) t.length -= f;
        } else if (!t.control && t.delay != 0) {
            if (--t.delay == 0) t.counting = 1;
        }
        if (t.linear > 0 && t.period >= 0x40000) {
            int32_t phase = t.phase - cps;
            if (t.period > cps) {
                // At most one step per sample: done without a branch to mispredict.
                const int32_t m = phase >> 31;  // -1 on a step
                const uint32_t step = (t.step - m) & 31;
                t.step = static_cast<uint8_t>(step);
                t.level += ((step & 16) ? -512 : 512) & m;
                phase += t.period & m;
            } else if (phase < 0) {
                uint32_t step = t.step;
                int32_t level = t.level;
                const int32_t period = t.period;
                do {
                    step = (step + 1) & 31;
                    phase += period;
                    level += (step & 16) ? -512 : 512;
                } while (phase < 0);
                t.step = static_cast<uint8_t>(step);
                t.level = level;
            }
            t.phase = phase;
        }
    }
    return t.level * 21 >> 4;
}

static inline int32_t apu_render_noise(apu_noise& n, int32_t cps, int32_t f) {
    n.level = apu_decay(n.level);
    if (n.on && n.length > 0 && n.period > 0) {
        if (!n.halt) n.length -= f;
        apu_step_envelope(n.env_counter, n.env_period, n.env_step, n.halt, f);
        n.phase -= cps;
        const uint8_t* seq = n.short_mode ? g_noise_short : g_noise_long;
        const int32_t len = n.short_mode ? 93 : 32767;
        if (n.period > cps) {
            // At most one step per sample: done without a branch to mispredict.
            const int32_t m = n.phase >> 31;  // -1 on a step
            const int32_t a = (n.constant_volume ? n.volume : 15 - n.env_step) * 256;
            int32_t pos = n.position - m;
            if (pos >= len) pos = 0;
            const int32_t bit = seq[pos];
            const int32_t fresh = bit ? a : -a;
            n.position = pos;
            n.level = (fresh & m) | (n.level & ~m);
            n.phase += n.period & m;
        } else if (n.phase < 0) {
            const int32_t v = n.constant_volume ? n.volume : 15 - n.env_step;
            const int32_t a = v * 256;
            const int32_t period = n.period;
            int32_t phase = n.phase;
            int32_t pos = n.position;
            int32_t ones = 0;
            int32_t count = 0;
            do {
                phase += period;
                if (++pos >= len) pos = 0;
                ones += seq[pos];
                ++count;
            } while (phase < 0);
            n.phase = phase;
            n.position = pos;
            const int32_t sum = (2 * ones - count) * a;
            n.level = apu_average(sum, count);
        }
    }
    return n.level * 13 >> 4;
}

static inline int32_t apu_render_dmc(apu_dmc& d, int32_t cps) {
    d.level = apu_decay(d.level);
    if (d.bits_left != 0 && d.period > 0) {
        d.phase -= cps;
        while (d.phase < 0) {
            d.phase += d.period;
            if ((d.bits_left & 7) == 0) {
                d.shift = apu_dmc_fetch(d.address);
                g_cpu_context.stall_cycles += 1;
                d.address = d.address >= 0xFFFF ? 0x8000 : d.address + 1;
            }
            if (--d.bits_left == 0) {
                if (!d.loop) {
                    // Ended inside this sample: keep the phase at most one sample
                    // behind, or restarts at a very low rate (a sample's cycles
                    // above 8 bits') would run it down without end.
                    if (d.phase < -cps) d.phase = -cps;
                    break;
                }
                d.bits_left = d.bits_reload;
                d.address = d.start;
            }
            const int bit = (d.shift >> (7 - (d.bits_left & 7))) & 1;
            if (bit) {
                if (d.reg[1] < 125) {
                    d.reg[1] += 2;
                    d.level += 512;
                }
            } else if (d.reg[1] > 1) {
                d.reg[1] -= 2;
                d.level -= 512;
            }
        }
    }
    return d.level * 13 >> 4;
}
