// Konami VRC6 sound: two pulses and a sawtooth in the log volume domain.
#include "core/vrc6_sound.h"

#include "core/apu_core.h"
#include "core/apu_state_fields.h"
#include "core/ext_log_tables.h"

namespace {

// Silent from 23 octaves down (shift 30 with k = 7).
inline int32_t vrc6_level(uint32_t x) { return ext_log_to_lin(x, 7, 30); }

void vrc6_cycles_per_sample(apu_core& c) {
    const uint64_t rate = static_cast<uint64_t>(c.sample_rate);
    c.vrc6.pulse[0].step = static_cast<int32_t>(ext_clock_step(rate * 12, 18));
    c.vrc6.pulse[1].step = c.vrc6.pulse[0].step;
    c.vrc6.saw.step = static_cast<int32_t>(ext_clock_step(rate * 24, 18));
}

void vrc6_reset(apu_core& c) {
    c.vrc6 = apu_vrc6_block{};
    vrc6_cycles_per_sample(c);
    c.vrc6.master_volume = 32;
}

// Registers 1 and 2 written: the period follows them at the next sample.
template <typename Channel>
inline void take_period(Channel& ch) {
    if (!ch.written) return;
    if (ch.written & 6) ch.period = ((((ch.reg[2] & 0xF) << 8) | ch.reg[1]) + 1) << 18;
    ch.written = 0;
}

void vrc6_write(apu_core& c, uint32_t address, uint8_t value) {
    const uint32_t n = address & 3;
    if (n == 3) return;  // no register 3
    uint8_t* reg;
    uint8_t* written;
    switch (address & 0xF000) {
    case 0x9000:
        reg = c.vrc6.pulse[0].reg;
        written = &c.vrc6.pulse[0].written;
        break;
    case 0xA000:
        reg = c.vrc6.pulse[1].reg;
        written = &c.vrc6.pulse[1].written;
        break;
    case 0xB000:
        reg = c.vrc6.saw.reg;
        written = &c.vrc6.saw.written;
        break;
    default:
        return;
    }
    reg[n] = value;
    *written = static_cast<uint8_t>(*written | (1u << n));
}

// One sample of a pulse whose level (its volume, converted) is given.
inline int32_t vrc6_render_pulse(vrc6_pulse& p, int32_t level) {
    if (p.period == 0) return 0;
    int32_t phase = p.phase - p.step;
    uint32_t duty = p.duty_step;
    while (phase < 0) {
        phase += p.period;
        ++duty;
    }
    p.phase = phase;
    duty &= 15;
    p.duty_step = static_cast<uint8_t>(duty);
    if (!(p.reg[2] & 0x80)) return 0;
    if (!(p.reg[0] & 0x80) && duty <= ((p.reg[0] >> 4) & 7u)) return 0;
    return level;
}

inline int32_t vrc6_render_saw(vrc6_saw& s, uint32_t master_volume) {
    if (s.period == 0) return 0;
    s.phase -= s.step;
    while (s.phase < 0) {
        if (s.count == 6) {
            s.count = 0;
            s.accumulator = 0;
        } else {
            s.accumulator += s.reg[0] & 0x3F;
            ++s.count;
        }
        s.phase += s.period;
    }
    if (!(s.reg[2] & 0x80)) return 0;
    return vrc6_level(g_lin_to_log[(s.accumulator >> 3) & 0x1F] + master_volume);
}

void vrc6_render(apu_core& c, int32_t* mix, int n) {
    apu_vrc6_block& b = c.vrc6;
    vrc6_pulse p1 = b.pulse[0];
    vrc6_pulse p2 = b.pulse[1];
    vrc6_saw saw = b.saw;
    take_period(p1);
    take_period(p2);
    take_period(saw);
    const uint32_t volume = static_cast<uint32_t>(b.master_volume);
    const int32_t level1 = vrc6_level(g_lin_to_log[p1.reg[0] & 0xF] + volume);
    const int32_t level2 = vrc6_level(g_lin_to_log[p2.reg[0] & 0xF] + volume);
    for (int k = 0; k < n; ++k) {
        const int32_t s = vrc6_render_pulse(p1, level1) + vrc6_render_pulse(p2, level2) +
                          vrc6_render_saw(saw, volume);
        mix[k] += s >> 8;
    }
    b.pulse[0] = p1;
    b.pulse[1] = p2;
    b.saw = saw;
}

// A period is (12-bit timer + 1) << 18, or 0 before the first one is taken.
constexpr int64_t kPeriodUnit = 1 << 18;
constexpr int64_t kLongestPeriod = 4096 * kPeriodUnit;

// The fields both kinds of channel share. The phase counts down and is topped
// up by whole periods, so it stays below the longest period.
template <typename Channel>
void channel_fields(Channel& ch, apu_state_fields& f) {
    f.field(ch.phase, 0, kLongestPeriod - 1, "vrc6 phase");
    f.multiple(ch.period, kPeriodUnit, 0, 4096, "vrc6 period");
    f.any(ch.reg, "vrc6 registers");
    f.bits(ch.written, 7, "vrc6 written registers");
}

// The steps are the rate's; the master volume is the reset's.
void vrc6_state(apu_core& c, apu_state_fields& f) {
    for (vrc6_pulse& p : c.vrc6.pulse) {
        channel_fields(p, f);
        f.field(p.duty_step, 0, 15, "vrc6 duty step");
    }
    vrc6_saw& s = c.vrc6.saw;
    channel_fields(s, f);
    // At most six additions of a six-bit rate before the accumulator clears.
    f.field(s.accumulator, 0, 6 * 0x3F, "vrc6 saw accumulator");
    f.field(s.count, 0, 6, "vrc6 saw count");
}

}  // namespace

const apu_ext_chip kVrc6Chip = {APU_EXT_VRC6, vrc6_reset, vrc6_cycles_per_sample, vrc6_write,
                                vrc6_render, vrc6_state};
