// Sunsoft 5B sound: tones, noise and envelope in the log volume domain.
#include "core/s5b_sound.h"

#include "core/apu_core.h"
#include "core/apu_state_fields.h"
#include "core/ext_log_tables.h"

namespace {

// Each shape is two halves of 32 steps; after its 64 steps it starts again
// (repeating shapes) or stays on its last step.
enum half : uint8_t { kDown, kUp, kLow, kHigh };
struct envelope_shape {
    half first, second;
    bool repeats;
};
constexpr envelope_shape kShapes[16] = {
    {kDown, kLow, false}, {kDown, kLow, false},  {kDown, kLow, false}, {kDown, kLow, false},
    {kUp, kHigh, false},  {kUp, kHigh, false},   {kUp, kHigh, false},  {kUp, kHigh, false},
    {kDown, kDown, true}, {kDown, kLow, false},  {kDown, kUp, true},   {kDown, kHigh, false},
    {kUp, kUp, true},     {kUp, kHigh, false},   {kUp, kDown, true},   {kUp, kLow, false},
};

constexpr uint8_t level_of(half h, int i) {
    switch (h) {
    case kDown:
        return static_cast<uint8_t>(31 - i);
    case kUp:
        return static_cast<uint8_t>(i);
    case kLow:
        return 0;
    default:
        return 31;
    }
}

struct shape_table {
    uint8_t level[16 * 64];
    constexpr shape_table() : level{} {
        for (int s = 0; s < 16; ++s) {
            for (int i = 0; i < 64; ++i) {
                level[s * 64 + i] = level_of(i < 32 ? kShapes[s].first : kShapes[s].second, i & 31);
            }
        }
    }
};
constexpr shape_table s5b_envelope_shapes;

int32_t s5b_cycles_per_sample(const apu_core& c) {
    return static_cast<int32_t>(ext_clock_step(static_cast<uint64_t>(c.sample_rate) * 192, 18));
}

void s5b_rates_changed(apu_core& c) {
    const int32_t step = s5b_cycles_per_sample(c);
    for (s5b_tone& t : c.s5b.tone) t.step = step;
    c.s5b.env.step = step;
    c.s5b.noise.step = step;
}

void s5b_reset(apu_core& c) {
    c.s5b = apu_s5b_block{};
    c.s5b.noise.lfsr = 1;
    c.s5b.noise.output = 0xFF;
    s5b_rates_changed(c);
    c.s5b.master_volume = 32;
}

void s5b_write(apu_core& c, uint8_t value) {
    apu_s5b_block& b = c.s5b;
    const uint32_t r = b.address;
    if (r <= 5) {
        s5b_tone& t = b.tone[r >> 1];
        (r & 1 ? t.reg_hi : t.reg_lo) = value;
        t.written = static_cast<uint8_t>(t.written | (1u << (r & 1)));
    } else if (r == 6) {
        b.noise.reg6 = value;
        b.noise.written |= 1;
    } else if (r == 7) {
        for (int ch = 0; ch < 3; ++ch) {
            b.tone[ch].mix = static_cast<uint8_t>((value & (1u << ch) ? 0 : 1) |
                                                  (value & (8u << ch) ? 0 : 2));
        }
    } else if (r <= 10) {
        s5b_tone& t = b.tone[r & 3];
        t.volume = value;
        t.written |= 4;
    } else if (r <= 13) {
        b.env.reg[r - 11] = value;
        b.env.written = static_cast<uint8_t>(b.env.written | (1u << (r - 11)));
    }
}

void s5b_route(apu_core& c, uint32_t address, uint8_t value) {
    if (address == 0xC000) {
        c.s5b.address = value;
    } else if (address == 0xE000) {
        s5b_write(c, value);
    }
}

// The chip counts a period register of N as N clocks, and 0 as 1.
constexpr int64_t clocks(uint32_t n) { return static_cast<int64_t>(n ? n : 1) << 18; }

// What the registers written since the last sample change.
void take_registers(apu_s5b_block& b) {
    for (s5b_tone& t : b.tone) {
        if (t.written & 3) t.period = static_cast<int32_t>(clocks(t.reg_lo + (t.reg_hi & 0xFu) * 256));
        t.written = 0;
    }
    s5b_noise& n = b.noise;
    if (n.written & 1) n.period = static_cast<int32_t>(clocks(n.reg6 & 0x1Fu));
    n.written = 0;
    s5b_env_state& e = b.env;
    if (e.written & 3) e.period = clocks(e.reg[0] + e.reg[1] * 256u);
    if (e.written & 4) {
        // A restart begins a whole period on the shape's first step.
        e.shape = static_cast<uint16_t>((e.reg[2] & 0xF) * 64);
        e.counter = e.period;
    }
    e.written = 0;
}

inline void s5b_render_noise(s5b_noise& n) {
    if (n.period == 0) return;
    n.counter -= n.step;
    while (n.counter < 0) {
        n.counter += n.period;
        if ((n.lfsr ^ (n.lfsr >> 1)) & 1) n.output = static_cast<uint8_t>(~n.output);
        if (n.lfsr & 1) n.lfsr ^= 0x28000;
        n.lfsr >>= 1;
    }
}

inline void s5b_envelope(s5b_env_state& e, uint32_t master_volume) {
    if (e.period == 0) return;
    e.counter -= e.step;
    while (e.counter < 0) {
        e.counter += e.period;
        const uint16_t base = e.shape & ~63u;
        if ((e.shape & 63) != 63) {
            ++e.shape;
        } else if (kShapes[base >> 6].repeats) {
            e.shape = base;
        }
    }
    const uint32_t v = s5b_envelope_shapes.level[e.shape];
    e.output = v == 0 ? 0 : ext_log_to_lin(master_volume + (31 - v) * 0x800, 9);
}

// The level of a tone at a fixed volume (register 8-10 bit 4 clear).
int32_t fixed_level(const s5b_tone& t, uint32_t master_volume) {
    const uint32_t v = t.volume & 0xF;
    return v ? ext_log_to_lin(master_volume + (15 - v) * 0x1000, 9) : 0;
}

inline int32_t s5b_render_tone(s5b_tone& t, int32_t fixed, const s5b_env_state& e,
                               const s5b_noise& n) {
    if (t.period == 0) return 0;
    t.counter -= t.step;
    while (t.counter < 0) {
        t.counter += t.period;
        ++t.step_count;
    }
    if (t.mix == 0) return 0;
    const int32_t level = (t.volume & 0x10) ? e.output : fixed;
    int32_t s = 0;
    if (t.mix & 1) s += (t.step_count & 1) ? level : -level;
    if (t.mix & 2) s += n.output ? level : -level;
    return s;
}

void s5b_render(apu_core& c, int32_t* mix, int n) {
    apu_s5b_block b = c.s5b;
    take_registers(b);
    const uint32_t volume = static_cast<uint32_t>(b.master_volume);
    const int32_t a_level = fixed_level(b.tone[0], volume);
    const int32_t b_level = fixed_level(b.tone[1], volume);
    const int32_t c_level = fixed_level(b.tone[2], volume);
    for (int k = 0; k < n; ++k) {
        s5b_render_noise(b.noise);
        s5b_envelope(b.env, volume);
        const int32_t s = s5b_render_tone(b.tone[0], a_level, b.env, b.noise) +
                          s5b_render_tone(b.tone[1], b_level, b.env, b.noise) +
                          s5b_render_tone(b.tone[2], c_level, b.env, b.noise);
        mix[k] += s >> 7;
    }
    c.s5b = b;
}

// The steps are the rate's, the master volume the reset's. Each period is
// 0 until its registers are first taken, then N << 18 for N = 1 up to the
// register's width; the counters count down and are topped up by whole
// periods (the envelope's restart loads one whole period), so each stays
// within its longest period.
void s5b_state(apu_core& c, apu_state_fields& f) {
    apu_s5b_block& b = c.s5b;
    constexpr int64_t unit = int64_t{1} << 18;
    for (s5b_tone& t : b.tone) {
        f.field(t.counter, 0, 0xFFF * unit - 1, "s5b tone counter");
        f.multiple(t.period, unit, 0, 0xFFF, "s5b tone period");
        f.require(t.period != 0 || t.counter == 0, "s5b tone counter");
        f.any(t.reg_lo, "s5b tone registers");
        f.any(t.reg_hi, "s5b tone registers");
        f.any(t.volume, "s5b tone volume");
        f.bits(t.written, 7, "s5b tone written registers");
        f.any(t.step_count, "s5b tone step count");
        f.field(t.mix, 0, 3, "s5b tone mix");
    }
    s5b_env_state& e = b.env;
    f.field(e.counter, 0, 0xFFFF * unit, "s5b envelope counter");
    f.multiple(e.period, unit, 0, 0xFFFF, "s5b envelope period");
    // A level of the 32-step envelope: at most the full 15 octaves' linear value.
    f.field(e.output, 0, int64_t{1} << 21, "s5b envelope output");
    f.field(e.shape, 0, 16 * 64 - 1, "s5b envelope shape");
    f.any(e.reg, "s5b envelope registers");
    f.bits(e.written, 7, "s5b envelope written registers");
    s5b_noise& n = b.noise;
    f.field(n.counter, 0, 0x1F * unit - 1, "s5b noise counter");
    f.multiple(n.period, unit, 0, 0x1F, "s5b noise period");
    // A 17-bit register seeded with 1; its feedback never clears it.
    f.field(n.lfsr, 1, 0x1FFFF, "s5b noise register");
    f.any(n.reg6, "s5b noise register 6");
    f.flag(n.written, "s5b noise written");
    f.any(n.output, "s5b noise output");
    f.require(n.output == 0 || n.output == 0xFF, "s5b noise output");
    f.field(b.address, 0, 0xFF, "s5b register select");
}

}  // namespace

const apu_ext_chip kS5bChip = {APU_EXT_S5B, s5b_reset, s5b_rates_changed, s5b_route, s5b_render,
                               s5b_state};
