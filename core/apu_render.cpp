// The renderer: applies the due register writes to the channel records, mixes
// the channels (core/apu_synthesis.h) and the expansion chip chunk by chunk,
// then filters, clamps and stores the samples.
#include <cstring>

#include "core/apu_core.h"
#include "core/apu_synthesis.h"
#include "core/cpu_context.h"

// There is no null check; every caller (apu_reset, ring_push on a full ring, apu_render) already
// has a current core. Each case keeps the raw byte in reg[] and recomputes the fields the renderer
// reads from it.
void apu_apply_write(uint32_t address, uint8_t value) {
    apu_core& c = *g_apu_core;
    switch (address) {
    case 0x4000:
    case 0x4004: {
        // (address >> 2) & 1 picks the rectangle: $4000-$4003 give 0 and $4004-$4007 give 1.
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
        // Only the low eight timer bits change; bits 8-10 from the last $4003/$4007 write are
        // kept.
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
        // A length load also restarts the envelope and the duty sequence, but it turns the channel
        // on only if its bit is set in the last applied $4015 value.
        if (c.render_4015 & (1 << ch)) r.on = 1;
        break;
    }
    case 0x4008: {
        apu_triangle& t = c.triangle;
        t.reg[0] = value;
        t.control = (value >> 7) & 1;
        // The linear counter reloads here only while it is not counting and a length is loaded;
        // otherwise the new value waits for the next $400B.
        if (!t.counting && t.length > 0) t.linear = g_apu_linear_table[value & 0x7F];
        break;
    }
    case 0x400A: {
        apu_triangle& t = c.triangle;
        t.reg[1] = value;
        // The period is stored in 16.16 as timer plus one: $400A = $FF with $400B bits 0-2 = 1
        // gives 512 << 16.
        t.period = (value + (t.reg[2] & 7) * 256 + 1) << 16;
        break;
    }
    case 0x400B: {
        apu_triangle& t = c.triangle;
        t.reg[2] = value;
        const int32_t cycles = c.cycles_per_sample >> 16;
        // This is the delay before the linear counter runs, counted as 228 cycles over whole
        // cycles per sample: 40 cycles per sample gives 5 samples. With under one cycle per sample
        // there is no delay.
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
        // Only entering short mode refills the short sequence and rewinds it; staying in short
        // mode or leaving it keeps the position.
        if (short_mode && !n.short_mode) {
            // A fresh short sequence from the running register.
            apu_refill_noise_short();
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
        // The level moves by the difference, so whatever the channel added since the last write is
        // kept: going from 0 to 64 adds 16384.
        d.level += (d.reg[1] - old) * 256;
        break;
    }
    case 0x4012:
        c.dmc.reg[2] = value;
        c.dmc.start = value * 64u + 0xC000u;
        break;
    case 0x4013:
        c.dmc.reg[3] = value;
        // The reload is (value × 16 + 1) bytes times 8 bits, the same byte count the status side
        // uses for $4013.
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
            // Playback restarts from the start address only if the previous sample had no bits
            // left.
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

namespace {

inline void store_sample(void* out, int index, int32_t s, int bits) {
    if (bits == 16) {
        const int16_t v = static_cast<int16_t>(s);
        std::memcpy(static_cast<uint8_t*>(out) + 2 * index, &v, 2);
    } else {
        // 8-bit output keeps the top byte with its sign flipped: -32768 becomes 0 and 0 becomes
        // 128.
        static_cast<uint8_t*>(out)[index] = static_cast<uint8_t>(((s >> 8) ^ 0x80) & 0xFF);
    }
}

inline int32_t clamp16(int32_t s) { return s > 32767 ? 32767 : (s < -32768 ? -32768 : s); }

// Filter, clamp and store a run of mixed samples. The usual case (the two-tap
// average into 16-bit samples) has its own loop, which the compiler can
// vectorise: each output needs only its own input and the one before.
void finish_samples(const int32_t* mix, int n, void* out, int first, int filter, int bits) {
    if (n <= 0) return;
    // The previous sample carries across chunks and calls in g_filter_prev, so a chunk boundary
    // does not restart the filter.
    int32_t prev = g_filter_prev;
    if (filter == 1 && bits == 16) {
        uint8_t* dst = static_cast<uint8_t*>(out) + 2 * first;
        const int16_t head = static_cast<int16_t>(clamp16((prev + mix[0]) >> 1));
        std::memcpy(dst, &head, 2);
        for (int k = 1; k < n; ++k) {
            const int16_t v = static_cast<int16_t>(clamp16((mix[k - 1] + mix[k]) >> 1));
            std::memcpy(dst + 2 * k, &v, 2);
        }
        g_filter_prev = mix[n - 1];
        return;
    }
    for (int k = 0; k < n; ++k) {
        int32_t s = mix[k];
        if (filter == 1) {
            const int32_t raw = s;
            s = (prev + raw) >> 1;
            prev = raw;
        } else if (filter == 2) {
            // One-pole filter: a quarter of the previous output plus three quarters of the input.
            // Starting from 0 with inputs of 1000, it gives 750 and then 937.
            s = (prev + 3 * s) >> 2;
            prev = s;
        }
        store_sample(out, first + k, clamp16(s), bits);
    }
    g_filter_prev = prev;
}

// The next sample (counted from the one at t) at which an entry of the ring
// becomes due; `limit` when none does before it.
int samples_until_due(const apu_ring& r, uint32_t t, uint32_t step, int limit) {
    if (r.read_index == r.write_index) return limit;
    const int32_t ahead = static_cast<int32_t>(r.entries[r.read_index].stamp - t);
    if (ahead <= 0) return 0;
    // Rounded up to whole samples: an entry 90 cycles ahead at step 40 gives 3.
    const uint32_t j = (static_cast<uint32_t>(ahead) + step - 1) / step;
    return j < static_cast<uint32_t>(limit) ? static_cast<int>(j) : limit;
}

// A stopped channel whose level the decay no longer changes adds a constant.
inline bool settled(int32_t level) { return level >= 0 && level < 128; }

inline void add_constant(int32_t* mix, int n, int32_t v) {
    if (v == 0) return;
    for (int k = 0; k < n; ++k) mix[k] += v;
}

// Adds `n` samples of one channel to mix[]. The record is worked on as a local
// copy so its fields stay in registers.
template <typename Channel, typename Render>
inline void mix_channel(Channel& live, int32_t* mix, int n, Render render) {
    Channel ch = live;
    for (int k = 0; k < n; ++k) mix[k] += render(ch);
    live = ch;
}

}  // namespace

void apu_render(void* out, int count) {
    if (!g_apu_core) return;
    apu_core& c = *g_apu_core;
    uint32_t t = c.render_clock;
    const uint32_t step = static_cast<uint32_t>(c.cycles_per_sample >> 16);
    // The chip is looked up once per call, so a change to ext_chip_flags during the frame takes
    // effect from the next render.
    const apu_ext_chip* chip = apu_ext_chip_for(c.ext_chip_flags);
    apu_ring& wq = c.write_queue;
    apu_ring& eq = c.ext_queue;
    const int32_t cps = c.cycles_per_sample;

    // Between two due entries nothing changes the channels from outside, so
    // each run of samples (a chunk) is mixed channel by channel into a local
    // buffer, the expansion chip included: it renders the chunk in one call.
    constexpr int kChunk = 256;
    int32_t mix[kChunk];
    int done = 0;
    while (done < count) {
        while (wq.read_index != wq.write_index && apu_stamp_due(wq.entries[wq.read_index].stamp, t)) {
            const apu_write& e = wq.entries[wq.read_index];
            wq.read_index = (wq.read_index + 1) & kApuRingMask;
            apu_apply_write(e.address, e.value);
        }
        while (eq.read_index != eq.write_index && apu_stamp_due(eq.entries[eq.read_index].stamp, t)) {
            const apu_write& e = eq.entries[eq.read_index];
            eq.read_index = (eq.read_index + 1) & kApuRingMask;
            // With no chip selected, or no write operation in its table, due expansion entries are
            // dropped.
            if (chip && chip->write) chip->write(c, e.address, e.value);
        }
        int n = count - done < kChunk ? count - done : kChunk;
        // The first sample is always rendered, and the chunk ends at the sample where the earliest
        // entry of either ring falls due. For example, with step 40, t at 1000 and a stamp of
        // 1130, the stamp is 90 past t + step, so n becomes 4. t then advances to 1160, and the
        // next pass applies the entry.
        n = samples_until_due(wq, t + step, step, n - 1) + 1;
        n = samples_until_due(eq, t + step, step, n - 1) + 1;
        t += step * static_cast<uint32_t>(n);
        // With out null, the writes above are still applied and the clock still moves, but no
        // channel record is stepped.
        if (out) {
            const int32_t f = g_apu_frame_step;
            std::memset(mix, 0, sizeof(int32_t) * n);
            for (int ch = 0; ch < 2; ++ch) {
                // A muted channel is skipped entirely, so its record does not advance while
                // channel_on is off.
                if (!c.channel_on[ch]) continue;
                apu_rect& r = c.rect[ch];
                // A stopped rectangle whose level has settled adds that level as a constant
                // instead of being stepped sample by sample.
                if ((!r.on || r.length <= 0) && settled(r.level)) {
                    add_constant(mix, n, r.level);
                } else {
                    mix_channel(r, mix, n, [=](apu_rect& x) { return apu_render_rectangle(x, cps, f); });
                }
            }
            if (c.channel_on[2]) {
                apu_triangle& tr = c.triangle;
                if (!(tr.on && tr.length > 0) && settled(tr.level)) {
                    // Constant triangle levels are scaled by 21/16, and noise and DMC levels by
                    // 13/16: a level of 100 adds 131 or 81.
                    add_constant(mix, n, tr.level * 21 >> 4);
                } else {
                    mix_channel(tr, mix, n, [=](apu_triangle& x) { return apu_render_triangle(x, cps, f); });
                }
            }
            if (c.channel_on[3]) {
                apu_noise& no = c.noise;
                if (!(no.on && no.length > 0 && no.period > 0) && settled(no.level)) {
                    add_constant(mix, n, no.level * 13 >> 4);
                } else {
                    mix_channel(no, mix, n, [=](apu_noise& x) { return apu_render_noise(x, cps, f); });
                }
            }
            if (c.channel_on[4]) {
                apu_dmc& d = c.dmc;
                if ((d.bits_left == 0 || d.period <= 0) && settled(d.level)) {
                    add_constant(mix, n, d.level * 13 >> 4);
                } else {
                    mix_channel(d, mix, n, [=](apu_dmc& x) { return apu_render_dmc(x, cps); });
                }
            }
            if (c.channel_on[5] && chip && chip->render) chip->render(c, mix, n);
            finish_samples(mix, n, out, done, c.filter_type, c.sample_bits);
        }
        done += n;
    }
    // The clock is set to the CPU count rather than left at t, so the whole cycles dropped from
    // step each sample never build up. Entries stamped between t and that count fall due in the
    // first chunk of the next call.
    c.render_clock = g_cpu_context.total_cycles;
}
