// MMC5 sound: two pulses in the log volume domain, lengths in samples.
#include "core/mmc5_sound.h"

#include "core/apu_core.h"
#include "core/apu_state_fields.h"
#include "core/ext_log_tables.h"

const int32_t mmc5_length_values[32] = {5,  135, 10, 1,  21, 2,  42, 3,  85, 4,   32,
                                        5,  7,   6,  14, 7,  6,  8,  12, 9,  25,  10,
                                        51, 11,  102, 12, 38, 13, 8,  14, 17, 16};

namespace {

constexpr uint32_t kFadeStep = 0x60;
constexpr uint32_t kFadeEnd = 0x3E000;
constexpr uint32_t kShortestPeriod = 0x1FFFFF;  // timers 0-2 are silent
constexpr uint32_t kLongestPeriod = 1023u << 19;

uint32_t mmc5_step(int32_t rate) { return ext_clock_step(static_cast<uint64_t>(rate) * 12, 19); }

void mmc5_reset_pulse(mmc5_pulse& p, int32_t rate) {
    p = mmc5_pulse{};
    p.sample_rate = rate;
    p.step = mmc5_step(rate);
}

void mmc5_reset(apu_core& c) {
    c.mmc5 = apu_mmc5_block{};
    for (mmc5_pulse& p : c.mmc5.pulse) {
        mmc5_reset_pulse(p, c.sample_rate);
        // The first sample takes the duty, envelope period and period.
        p.written = 0x0D;
        p.master_volume = 32;
    }
}

// The step follows the new rate and the length left keeps its time.
void mmc5_rates_changed(apu_core& c) {
    for (mmc5_pulse& p : c.mmc5.pulse) {
        if (p.sample_rate > 0) {
            p.length = static_cast<int32_t>(static_cast<int64_t>(p.length) * c.sample_rate /
                                            p.sample_rate);
        }
        p.sample_rate = c.sample_rate;
        p.step = mmc5_step(c.sample_rate);
    }
}

void mmc5_write(apu_core& c, uint32_t address, uint8_t value) {
    apu_mmc5_block& b = c.mmc5;
    switch (address) {
    case 0x5000:
    case 0x5002:
    case 0x5003:
    case 0x5004:
    case 0x5006:
    case 0x5007: {
        mmc5_pulse& p = b.pulse[(address >> 2) & 1];
        p.reg[address & 3] = value;
        p.written = static_cast<uint8_t>(p.written | (1u << (address & 3)));
        break;
    }
    case 0x5010:
        b.reg_5010 = value;
        break;
    case 0x5011:
        b.reg_5011 = value;
        break;
    case 0x5015:
        for (int ch = 0; ch < 2; ++ch) {
            mmc5_pulse& p = b.pulse[ch];
            if (value & (1u << ch)) {
                p.state = 1;
            } else {
                p.state = 0;
                p.length = 0;
            }
        }
        break;
    default:
        break;
    }
}

void take_reg0(mmc5_pulse& p) {
    const uint8_t duty = static_cast<uint8_t>((p.reg[0] >> 6) * 4);
    p.duty_threshold = duty ? duty : 2;
    p.env_period = ((p.reg[0] & 0xFu) + 1) << 26;
}

void take_period(mmc5_pulse& p) { p.period = ((p.reg[2] | (p.reg[3] & 7u) << 8) + 1) << 19; }

// What the registers written since the last sample change.
void take_registers(mmc5_pulse& p) {
    if (!p.written) return;
    if (p.written & 1) take_reg0(p);
    if (p.written & 0xC) take_period(p);
    if ((p.written & 8) && (p.state & 1)) {
        p.state &= ~2u;
        p.env_step = 0;
        p.length = (mmc5_length_values[p.reg[3] >> 3] * p.sample_rate) >> 6;
    }
    p.written = 0;
}

inline int32_t mmc5_render_pulse(mmc5_pulse& p) {
    if (p.state == 0) return 0;
    const bool loop = p.reg[0] & 0x20;
    p.env_counter -= static_cast<int32_t>(p.step >> 6);
    while (p.env_counter < 0) {
        p.env_counter += static_cast<int32_t>(p.env_period);
        if (p.env_step < 15) {
            ++p.env_step;
        } else if (loop) {
            p.env_step = 0;
        }
    }
    if (p.length == 0) {
        p.state |= 2;
    } else if (!loop) {
        --p.length;
    }
    if (p.period <= kShortestPeriod || p.period > kLongestPeriod) return 0;
    int32_t phase = p.phase - static_cast<int32_t>(p.step);
    uint32_t duty = p.duty_step;
    while (phase < 0) {
        phase += static_cast<int32_t>(p.period);
        ++duty;
    }
    p.phase = phase;
    duty &= 15;
    p.duty_step = static_cast<uint8_t>(duty);
    if (!(p.state & 2)) {
        p.fade = 0;
    } else if (p.fade < kFadeEnd) {
        p.fade = p.fade + kFadeStep < kFadeEnd ? p.fade + kFadeStep : kFadeEnd;
    }
    const uint32_t v = (p.reg[0] & 0x10) ? p.reg[0] & 0xFu : 15u - p.env_step;
    // The first steps of each period are the negative half.
    const uint32_t x = p.fade + static_cast<uint32_t>(p.master_volume) + g_lin_to_log[v] +
                       (duty < p.duty_threshold ? 1u : 0u);
    return ext_log_to_lin(x, 8, 30);
}

void mmc5_render(apu_core& c, int32_t* mix, int n) {
    mmc5_pulse p1 = c.mmc5.pulse[0];
    mmc5_pulse p2 = c.mmc5.pulse[1];
    take_registers(p1);
    take_registers(p2);
    for (int k = 0; k < n; ++k) mix[k] += (mmc5_render_pulse(p1) + mmc5_render_pulse(p2)) >> 8;
    c.mmc5.pulse[0] = p1;
    c.mmc5.pulse[1] = p2;
}

// The step is the rate's, the master volume the reset's. The duty threshold,
// envelope period and period follow from the registers (a register written
// since the last sample is taken again at the next one, with the same result),
// so a restore rebuilds them; the length is in samples of the saving rate.
void mmc5_state(apu_core& c, apu_state_fields& f) {
    for (mmc5_pulse& p : c.mmc5.pulse) {
        // Both count down and are topped up by whole periods: the phase runs
        // only while the period is in the playing range (timers 2-1022).
        f.field(p.phase, 0, static_cast<int64_t>(kLongestPeriod) - 1, "mmc5 phase");
        f.field(p.env_counter, 0, (int64_t{16} << 26) - 1, "mmc5 envelope counter");
        // A load is at most 135/64 s; it only counts down.
        f.field(p.length, 0, (int64_t{135} * f.sample_rate) >> 6, "mmc5 length");
        f.field(p.fade, 0, kFadeEnd, "mmc5 fade");
        f.field(p.reg[0], 0, 255, "mmc5 registers");
        f.field(p.reg[1], 0, 0, "mmc5 registers");  // the sweep register is never kept
        f.field(p.reg[2], 0, 255, "mmc5 registers");
        f.field(p.reg[3], 0, 255, "mmc5 registers");
        f.bits(p.written, 0x0D, "mmc5 written registers");
        f.field(p.state, 0, 3, "mmc5 state");
        f.field(p.duty_step, 0, 15, "mmc5 duty step");
        f.field(p.env_step, 0, 15, "mmc5 envelope step");
        if (f.restoring()) {
            p.sample_rate = f.sample_rate;
            take_reg0(p);
            take_period(p);
        }
    }
    f.any(c.mmc5.reg_5010, "mmc5 $5010");
    f.any(c.mmc5.reg_5011, "mmc5 $5011");
}

}  // namespace

const apu_ext_chip kMmc5Chip = {APU_EXT_MMC5, mmc5_reset, mmc5_rates_changed, mmc5_write,
                                mmc5_render, mmc5_state};
