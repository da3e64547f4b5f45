// Channel synthesis and mixing. Channels step in 16.16 CPU cycles per sample
// and average the waveform steps that fall inside one sample; lengths,
// envelopes and sweeps advance per sample in frame-scaled units.
#include <cstring>

#include "core/apu_core.h"
#include "core/cpu_context.h"

namespace {

// Every held level drifts back to 0 so a silent channel leaves no DC offset.
inline int32_t decay(int32_t level) { return level - (level >> 7); }

inline void step_envelope(int32_t& counter, int32_t period, uint8_t& step, uint8_t halt, int32_t f) {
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

inline uint8_t dmc_fetch(uint32_t address) {
    const uint8_t* page = g_cpu_context.page[(address >> 13) & 7];
    return page ? page[address & 0x1FFF] : 0;
}

inline void store_sample(void* out, int index, int32_t s, int bits) {
    if (bits == 16) {
        const int16_t v = static_cast<int16_t>(s);
        std::memcpy(static_cast<uint8_t*>(out) + 2 * index, &v, 2);
    } else {
        static_cast<uint8_t*>(out)[index] = static_cast<uint8_t>(((s >> 8) ^ 0x80) & 0xFF);
    }
}

}  // namespace

int32_t apu_render_rectangle(apu_rect& r) {
    r.level = decay(r.level);
    if (!r.on || r.length <= 0) return r.level;
    const int32_t f = g_apu_frame_step;
    if (!r.halt) r.length -= f;
    step_envelope(r.env_counter, r.env_period, r.env_step, r.halt, f);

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

    r.phase -= g_apu_core->cycles_per_sample;
    if (r.phase >= 0) return r.level;

    const int32_t v = r.constant_volume ? r.volume : 15 - r.env_step;
    const int32_t a = v * 256;
    const int32_t step = (r.period + 1) << 16;
    int32_t sum = 0;
    int32_t n = 0;
    do {
        ++n;
        r.phase += step;
        r.duty_step = (r.duty_step + 1) & 15;
        sum += r.duty_step < r.duty_threshold ? a : -a;
    } while (r.phase < 0);
    r.level = sum / n;
    return r.level;
}

int32_t apu_render_triangle() {
    apu_triangle& t = g_apu_core->triangle;
    t.level = decay(t.level);
    if (t.on && t.length > 0) {
        const int32_t f = g_apu_frame_step;
        if (t.counting) {
            if (t.linear > 0) t.linear -= 4 * f;
            if (!t.control) t.length -= f;
        } else if (!t.control && t.delay != 0) {
            if (--t.delay == 0) t.counting = 1;
        }
        if (t.linear > 0 && t.period >= 0x40000) {
            t.phase -= g_apu_core->cycles_per_sample;
            while (t.phase < 0) {
                t.step = (t.step + 1) & 31;
                t.phase += t.period;
                t.level += (t.step & 16) ? -512 : 512;
            }
        }
    }
    return t.level * 21 >> 4;
}

int32_t apu_render_noise() {
    apu_noise& n = g_apu_core->noise;
    n.level = decay(n.level);
    if (n.on && n.length > 0 && n.period > 0) {
        const int32_t f = g_apu_frame_step;
        if (!n.halt) n.length -= f;
        step_envelope(n.env_counter, n.env_period, n.env_step, n.halt, f);
        n.phase -= g_apu_core->cycles_per_sample;
        if (n.phase < 0) {
            const int32_t v = n.constant_volume ? n.volume : 15 - n.env_step;
            const int32_t a = v * 256;
            int32_t sum = 0;
            int32_t count = 0;
            do {
                n.phase += n.period;
                ++n.position;
                uint8_t bit;
                if (n.short_mode) {
                    if (n.position >= 93) n.position = 0;
                    bit = g_noise_short[n.position];
                } else {
                    if (n.position >= 32767) n.position = 0;
                    bit = g_noise_long[n.position];
                }
                sum += bit ? a : -a;
                ++count;
            } while (n.phase < 0);
            n.level = sum / count;
        }
    }
    return n.level * 13 >> 4;
}

int32_t apu_render_dmc() {
    apu_dmc& d = g_apu_core->dmc;
    d.level = decay(d.level);
    if (d.bits_left != 0 && d.period > 0) {
        d.phase -= g_apu_core->cycles_per_sample;
        while (d.phase < 0) {
            d.phase += d.period;
            if ((d.bits_left & 7) == 0) {
                d.shift = dmc_fetch(d.address);
                g_cpu_context.stall_cycles += 1;
                d.address = d.address >= 0xFFFF ? 0x8000 : d.address + 1;
            }
            if (--d.bits_left == 0) {
                if (!d.loop) break;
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

void apu_apply_write(uint32_t address, uint8_t value) {
    apu_core& c = *g_apu_core;
    switch (address) {
    case 0x4000:
    case 0x4004: {
        apu_rect& r = c.rect[(address >> 2) & 1];
        r.reg[0] = value;
        r.volume = value & 0xF;
        r.env_period = g_apu_env_table[r.volume];
        r.halt = (value >> 5) & 1;
        r.constant_volume = (value >> 4) & 1;
        r.duty_threshold = apu_duty_steps[value >> 6];
        break;
    }
    case 0x4001:
    case 0x4005: {
        apu_rect& r = c.rect[(address >> 2) & 1];
        r.reg[1] = value;
        r.sweep_on = (value >> 7) & 1;
        r.sweep_shift = value & 7;
        r.sweep_limit = apu_sweep_limits[r.sweep_shift];
        r.sweep_period = g_apu_env_table[(value >> 4) & 7];
        r.sweep_negate = (value >> 3) & 1;
        break;
    }
    case 0x4002:
    case 0x4006: {
        apu_rect& r = c.rect[(address >> 2) & 1];
        r.reg[2] = value;
        r.period = (r.period & 0x700) | value;
        break;
    }
    case 0x4003:
    case 0x4007: {
        const int ch = (address >> 2) & 1;
        apu_rect& r = c.rect[ch];
        r.reg[3] = value;
        r.length = g_apu_length_table[value >> 3];
        r.env_step = 0;
        r.duty_step = 0;
        r.period = (r.period & 0xFF) | ((value & 7) << 8);
        if (c.render_4015 & (1 << ch)) r.on = 1;
        break;
    }
    case 0x4008: {
        apu_triangle& t = c.triangle;
        t.reg[0] = value;
        t.control = (value >> 7) & 1;
        if (!t.counting && t.length > 0) t.linear = g_apu_linear_table[value & 0x7F];
        break;
    }
    case 0x400A: {
        apu_triangle& t = c.triangle;
        t.reg[1] = value;
        t.period = (value + (t.reg[2] & 7) * 256 + 1) << 16;
        break;
    }
    case 0x400B: {
        apu_triangle& t = c.triangle;
        t.reg[2] = value;
        const int32_t cycles = c.cycles_per_sample >> 16;
        t.delay = cycles > 0 ? 228 / cycles : 0;
        t.period = (t.reg[1] + (value & 7) * 256 + 1) << 16;
        t.length = g_apu_length_table[value >> 3];
        t.counting = 0;
        t.linear = g_apu_linear_table[t.reg[0] & 0x7F];
        if (c.render_4015 & 4) t.on = 1;
        break;
    }
    case 0x400C: {
        apu_noise& n = c.noise;
        n.reg[0] = value;
        n.volume = value & 0xF;
        n.env_period = g_apu_env_table[n.volume];
        n.halt = (value >> 5) & 1;
        n.constant_volume = (value >> 4) & 1;
        break;
    }
    case 0x400E: {
        apu_noise& n = c.noise;
        n.reg[1] = value;
        n.period = apu_noise_periods[value & 0xF] << 16;
        const uint8_t short_mode = (value >> 7) & 1;
        if (short_mode && !n.short_mode) {
            // A fresh short sequence from the running register.
            for (uint8_t& bit : g_noise_short) {
                bit = static_cast<uint8_t>(1 - (g_noise_lfsr & 1));
                const uint32_t fb = (g_noise_lfsr ^ (g_noise_lfsr >> 6)) & 1;
                g_noise_lfsr = (g_noise_lfsr >> 1) | (fb << 14);
            }
            n.position = 0;
        }
        n.short_mode = short_mode;
        break;
    }
    case 0x400F: {
        apu_noise& n = c.noise;
        n.reg[2] = value;
        n.length = g_apu_length_table[value >> 3];
        n.env_step = 0;
        if (c.render_4015 & 8) n.on = 1;
        break;
    }
    case 0x4010: {
        apu_dmc& d = c.dmc;
        d.reg[0] = value;
        d.period = apu_dmc_periods[value & 0xF] << 16;
        d.loop = (value >> 6) & 1;
        break;
    }
    case 0x4011: {
        apu_dmc& d = c.dmc;
        const int32_t old = d.reg[1];
        d.reg[1] = value & 0x7F;
        d.level += (d.reg[1] - old) * 256;
        break;
    }
    case 0x4012:
        c.dmc.reg[2] = value;
        c.dmc.start = value * 64u + 0xC000u;
        break;
    case 0x4013:
        c.dmc.reg[3] = value;
        c.dmc.bits_reload = value * 128 + 8;
        break;
    case 0x4015: {
        c.render_4015 = value;
        for (int ch = 0; ch < 2; ++ch) {
            if (!(value & (1 << ch))) {
                c.rect[ch].on = 0;
                c.rect[ch].length = 0;
            }
        }
        if (!(value & 4)) {
            apu_triangle& t = c.triangle;
            t.on = 0;
            t.length = 0;
            t.linear = 0;
            t.counting = 0;
            t.delay = 0;
        }
        if (!(value & 8)) {
            c.noise.on = 0;
            c.noise.length = 0;
        }
        apu_dmc& d = c.dmc;
        if (value & 0x10) {
            if (d.bits_left == 0) {
                d.address = d.start;
                d.bits_left = d.bits_reload;
            }
        } else {
            d.bits_left = 0;
        }
        break;
    }
    case 0x4017:
        g_apu_frame_step = (value & 0x80) ? 4 : 5;
        break;
    default:
        break;
    }
}

void apu_render(void* out, int count) {
    if (!g_apu_core) return;
    apu_core& c = *g_apu_core;
    uint32_t t = c.render_clock;
    const uint32_t step = static_cast<uint32_t>(c.cycles_per_sample >> 16);
    const apu_ext_chip* chip = apu_ext_chip_for(c.ext_chip_flags);
    apu_ring& wq = c.write_queue;
    apu_ring& eq = c.ext_queue;
    const int bits = c.sample_bits;

    for (int i = 0; i < count; ++i) {
        while (wq.read_index != wq.write_index && apu_stamp_due(wq.entries[wq.read_index].stamp, t)) {
            const apu_write& e = wq.entries[wq.read_index];
            wq.read_index = (wq.read_index + 1) & kApuRingMask;
            apu_apply_write(e.address, e.value);
        }
        while (eq.read_index != eq.write_index && apu_stamp_due(eq.entries[eq.read_index].stamp, t)) {
            const apu_write& e = eq.entries[eq.read_index];
            eq.read_index = (eq.read_index + 1) & kApuRingMask;
            if (chip && chip->write) chip->write(c, e.address, e.value);
        }
        if (out) {
            int32_t s = 0;
            if (c.channel_on[0]) s += apu_render_rectangle(c.rect[0]);
            if (c.channel_on[1]) s += apu_render_rectangle(c.rect[1]);
            if (c.channel_on[2]) s += apu_render_triangle();
            if (c.channel_on[3]) s += apu_render_noise();
            if (c.channel_on[4]) s += apu_render_dmc();
            if (c.channel_on[5] && chip && chip->render) s += chip->render(c);

            switch (c.filter_type) {
            case 1: {
                const int32_t raw = s;
                s = (g_filter_prev + raw) >> 1;
                g_filter_prev = raw;
                break;
            }
            case 2:
                s = (g_filter_prev + 3 * s) >> 2;
                g_filter_prev = s;
                break;
            default:
                break;
            }
            if (s > 32767) s = 32767;
            if (s < -32768) s = -32768;
            store_sample(out, i, s, bits);
        }
        t += step;
    }
    c.render_clock = g_cpu_context.total_cycles;
}
