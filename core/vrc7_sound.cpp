// Konami VRC7 FM sound: operators, envelopes and LFOs in the log volume
// domain, run at the chip's own rate of master / 432 and sampled at the last
// chip sample of each output sample.
#include "core/vrc7_sound.h"

#include <algorithm>
#include <cmath>

#include "core/apu_core.h"
#include "core/apu_state_fields.h"
#include "core/ext_log_tables.h"

// Built-in instruments, eight register bytes each, chosen by the high nibble of a $3n write. As
// vrc7_setup_operator reads them, bytes 0 and 1 (modulator, carrier) hold tremolo, vibrato,
// sustained-envelope and key-scaling flags above a multiplier index. Byte 2 holds key-rate bits
// and the modulator's total level, and byte 3 the carrier's key-rate bits, both wave choices and
// the feedback index. Bytes 4 and 5 hold attack and decay rates, and bytes 6 and 7 the sustain
// level and release rate.
const uint8_t vrc7_patches[16][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x53, 0x02, 0x10, 0x07, 0xF3, 0xF0, 0x48, 0x1E},
    {0x03, 0x51, 0x5E, 0x07, 0xF1, 0xF1, 0x0E, 0x0C},
    {0x01, 0x51, 0x4F, 0x04, 0xD8, 0xE0, 0x0F, 0x0F},
    {0x01, 0x41, 0x1A, 0x01, 0xA0, 0xC0, 0xFF, 0xFF},
    {0x02, 0x01, 0x18, 0x07, 0xD2, 0xA1, 0xA7, 0xE8},
    {0x34, 0x21, 0xD0, 0x07, 0x44, 0x84, 0xF4, 0xEE},
    {0x21, 0x61, 0x17, 0x07, 0x71, 0x81, 0xCE, 0x9B},
    {0x33, 0x31, 0x58, 0x06, 0xF0, 0xF0, 0x0E, 0x0E},
    {0x07, 0x01, 0x2F, 0x00, 0xE0, 0xE0, 0xFF, 0xFF},
    {0x37, 0xA1, 0x1B, 0x07, 0xF1, 0xF1, 0xF4, 0xEE},
    {0x07, 0x81, 0x24, 0x07, 0xFF, 0xFF, 0xF4, 0xFF},
    {0x61, 0x81, 0x08, 0x72, 0xF0, 0xF0, 0xBD, 0xAC},
    {0x01, 0x02, 0xD6, 0x07, 0xF8, 0xE4, 0xFF, 0xCF},
    {0x21, 0x61, 0x00, 0x00, 0xF3, 0xE2, 0xB6, 0xD9},
    {0x11, 0x11, 0xD4, 0x07, 0xFF, 0xFF, 0xFF, 0xFF},
};
// Indexed by the low nibble of patch byte 0 or 1; the entry times the 9-bit F-number, shifted left
// by the block, is the operator's phase step.
const uint8_t vrc7_multipliers[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Indexed by the low three bits of patch byte 3. vrc7_setup_channel adds 20 and caps the sum at
// 31, so index 0 gives 31 (the reset's value) and index 7 gives 20.
const uint8_t vrc7_feedback_shifts[8] = {31, 6, 5, 4, 3, 2, 1, 0};

namespace {

// Log attenuation of a sine over 1024 phase steps, in 1/4096 of a halving, doubled; bit 0 is set
// across the negative half. The half sine holds the silent value in that half instead.
uint32_t g_vrc7_sine[1024];
uint32_t g_vrc7_half_sine[1024];
// Tremolo attenuation from 0 to about 3276, and vibrato rates around 0x10000 scaled by up to
// 2^(7/600) either way, each one cycle per 256 entries.
int32_t g_vrc7_am_table[256];
int32_t g_vrc7_pm_table[256];
// Set by the first vrc7_build_tables call, so later resets skip the rebuild.
bool g_vrc7_tables_built = false;

constexpr double kPi = 3.14159265358979323846;
// The wave value at the zero crossings and across the half sine's silent half.
constexpr uint32_t kSilentWave = 0x40000;
constexpr uint32_t kEnvelopeOff = 0x1000000;
constexpr uint32_t kKeyOnLevel = 0x3F0000;
// One chip sample in the channel counters' 18-bit fraction, so a step of 2^18 is one chip sample
// per output sample.
constexpr int32_t kChipSample = 0x40000;

void vrc7_build_tables() {
    // Worked entry: i = 128 is 45 degrees, sine 0.7071, log2 -0.5, so l = 2048. The table then
    // holds 4096 at indices 128 and 384, and 4097 at 640 and 896.
    if (g_vrc7_tables_built) return;
    for (int i = 1; i < 256; ++i) {
        const double s = std::sin(2.0 * kPi * i / 1024.0);
        const uint32_t l = static_cast<uint32_t>((30.0 - std::log2(s * std::pow(2.0, 30.0))) * 4096.0);
        g_vrc7_sine[i] = g_vrc7_sine[512 - i] = 2 * l;
        g_vrc7_sine[512 + i] = g_vrc7_sine[1024 - i] = 2 * l + 1;
        g_vrc7_half_sine[i] = g_vrc7_half_sine[512 - i] = 2 * l;
        g_vrc7_half_sine[512 + i] = g_vrc7_half_sine[1024 - i] = kSilentWave;
    }
    // The loop skips the four quarter points: the sine is zero at 0 and 512, and the peaks at 256
    // and 768 have no attenuation. Entries 512 and 768 keep the sign bit.
    g_vrc7_sine[0] = kSilentWave;
    g_vrc7_sine[256] = 0;
    g_vrc7_sine[512] = kSilentWave + 1;
    g_vrc7_sine[768] = 1;
    g_vrc7_half_sine[0] = g_vrc7_half_sine[512] = g_vrc7_half_sine[768] = kSilentWave;
    g_vrc7_half_sine[256] = 0;
    for (int i = 0; i < 256; ++i) {
        const double s = std::sin(2.0 * kPi * i / 256.0);
        g_vrc7_am_table[i] = static_cast<int32_t>((s + 1.0) * 1638.4);
        g_vrc7_pm_table[i] = static_cast<int32_t>(std::pow(2.0, s * 7.0 / 600.0) * 65536.0);
    }
    g_vrc7_tables_built = true;
}

// Every step taken from the output rate: the channels' and both LFOs'.
void vrc7_rates_changed(apu_core& c) {
    const uint64_t rate = static_cast<uint64_t>(c.sample_rate);
    // The six channels and both LFOs count down by this same step, so each of them advances in
    // chip samples.
    const int32_t step = static_cast<int32_t>(ext_clock_step(rate * 432, 18));
    for (vrc7_channel& ch : c.vrc7.channel) ch.step = step;
    c.vrc7.am_lfo.step = step;
    c.vrc7.pm_lfo.step = step;
}

// Chip-sample clocks of a table step of each LFO.
constexpr uint64_t kAmLfoDivisor = 409190;  // 3.7 Hz over 256 steps
constexpr uint64_t kPmLfoDivisor = 707788;  // 6.4 Hz

// Period, mask and table come only from constants, which lets a restore rebuild them instead of
// reading them (see lfo_fields).
void start_lfo(vrc7_lfo& lfo, uint64_t divisor, const int32_t* table) {
    lfo.period = static_cast<int32_t>(ext_clock_step(divisor, 18));
    lfo.mask = 255;
    lfo.table = table;
    lfo.value = table[0];
}

void vrc7_reset(apu_core& c) {
    // Tables come first because the wave and LFO table pointers set below refer to them.
    // Instrument 16 stands for the user patch.
    vrc7_build_tables();
    apu_vrc7_block& b = c.vrc7;
    b = apu_vrc7_block{};
    for (vrc7_channel& ch : b.channel) {
        ch.instrument = 16;
        ch.fb_shift = 31;
        ch.out_log = kSilentWave;
        ch.mod.wave = g_vrc7_sine;
        ch.car.wave = g_vrc7_sine;
    }
    start_lfo(b.am_lfo, kAmLfoDivisor, g_vrc7_am_table);
    start_lfo(b.pm_lfo, kPmLfoDivisor, g_vrc7_pm_table);
    vrc7_rates_changed(c);
    b.master_volume = 32;
}

// Addresses 0-7 fill the user patch and mark it for reload on every channel. $1n, $2n and $3n go
// to channel n (0-5) and set dirty bit 2, 1 or 4 for vrc7_setup_channel; other addresses are
// ignored.
void vrc7_write_data(apu_vrc7_block& b, uint8_t value) {
    const uint8_t a = b.address;
    if (a <= 0x07) {
        b.custom_patch[a] = value;
        b.custom_dirty = 0xFF;
        return;
    }
    const int n = a & 0xF;
    if (n > 5) return;
    vrc7_channel& ch = b.channel[n];
    switch (a & 0xF0) {
    case 0x10:
        ch.fnum_low = value;
        ch.dirty |= 2;
        break;
    case 0x20:
        ch.reg20 = value;
        ch.dirty |= 1;
        break;
    case 0x30: {
        const uint8_t i = value >> 4;
        // The number is 0-15 and instrument is 1-16, so a 0 always gets here. The user patch is
        // copied only when the channel was on a built-in one, or the user patch changed since this
        // channel last copied it; that channel's reload bit is then cleared.
        if (i != ch.instrument) {
            if (i != 0) {
                ch.instrument = i;
                std::copy(vrc7_patches[i], vrc7_patches[i] + 8, ch.patch);
                ch.dirty |= 4;
            } else if (ch.instrument != 16 || (b.custom_dirty & (1u << n))) {
                b.custom_dirty = static_cast<uint8_t>(b.custom_dirty & ~(1u << n));
                ch.instrument = 16;
                std::copy(b.custom_patch, b.custom_patch + 8, ch.patch);
                ch.dirty |= 4;
            }
        }
        // The carrier's total level is set on every $3n write, 0-60 in steps of 4; the modulator's
        // comes from the patch.
        ch.car.total_level = static_cast<uint8_t>((value & 0xF) * 4);
        break;
    }
    default:
        break;
    }
}

void vrc7_route(apu_core& c, uint32_t address, uint8_t value) {
    // Only $9010 (register select) and $9030 (data) act; every other forwarded address is dropped.
    if (address == 0x9010) {
        c.vrc7.address = value;
    } else if (address == 0x9030) {
        vrc7_write_data(c.vrc7, value);
    }
}

// The operator fields an instrument gives; `which` is 0 for the modulator,
// 1 for the carrier.
void vrc7_setup_operator(vrc7_operator& op, const uint8_t* patch, int which) {
    // Rates are stored times 4, and the sustain level shifted to the envelope's scale of 1 << 18
    // per step.
    op.am = (patch[which] >> 7) & 1;
    op.eg_sustained = (patch[which] >> 5) & 1;
    if (which == 0) op.total_level = patch[2] & 0x3F;
    op.wave = (patch[3] & (which ? 0x10 : 0x08)) ? g_vrc7_half_sine : g_vrc7_sine;
    op.ar4 = static_cast<uint8_t>((patch[4 + which] >> 4) * 4);
    op.dr4 = static_cast<uint8_t>((patch[4 + which] & 0xF) * 4);
    op.sustain_level = static_cast<uint32_t>(patch[6 + which] >> 4) << 18;
    op.rr4 = static_cast<uint8_t>((patch[6 + which] & 0xF) * 4);
    op.key_rate_shift = patch[2 + which] >> 6;
}

// Envelope rates, scaled by the block and high F-number bits when the
// instrument asks for it.
void vrc7_key_scale_level(vrc7_operator& op, const uint8_t* patch, int which, uint8_t reg20) {
    // k is the low nibble of $2n (block and F-number bit 8) shifted right by 3 minus the key-rate
    // bits. Example: $2n = 0x0E, key-rate bits 3, ar4 40: k = 14, so the attack shift is 15 - (54
    // >> 2) = 2, against 5 unscaled. A rate of 0 stays 0.
    if (patch[which] & 0x10) {
        const int k = (reg20 & 0xF) >> (3 - op.key_rate_shift);
        op.attack_shift = op.ar4 == 0 ? 15 : 15 - (std::min(op.ar4 + k, 63) >> 2);
        op.decay_step = op.dr4 == 0 ? 0 : std::min(op.dr4 + k, 63);
        op.release_step = op.rr4 == 0 ? 0 : std::min(op.rr4 + k, 63);
    } else {
        op.attack_shift = 15 - op.ar4 / 4;
        op.decay_step = op.dr4;
        op.release_step = op.rr4;
    }
}

// The lazy set-up: what the registers written since the last sample change.
void vrc7_setup_channel(vrc7_channel& ch) {
    const uint8_t d = ch.dirty;
    // Phase steps are recomputed on every call, since F-number, block and multiplier can each
    // change. The patch (bit 4) is applied before key scaling because key scaling reads the rates
    // it sets. Example: F-number 288, block 4, multiplier 2 gives 2 * 288 << 4 = 9216.
    const uint32_t f = ch.fnum_low | (ch.reg20 & 1u) << 8;
    const uint32_t block = (ch.reg20 >> 1) & 7;
    ch.mod.phase_step = vrc7_multipliers[ch.patch[0] & 0xF] * f << block;
    ch.car.phase_step = vrc7_multipliers[ch.patch[1] & 0xF] * f << block;
    if (d & 4) {
        ch.fb_shift = static_cast<uint8_t>(std::min(vrc7_feedback_shifts[ch.patch[3] & 7] + 20, 31));
        ch.feedback = 0;
        ch.mod.vibrato = (ch.patch[0] >> 6) & 1;
        ch.car.vibrato = (ch.patch[1] >> 6) & 1;
        vrc7_setup_operator(ch.mod, ch.patch, 0);
        vrc7_setup_operator(ch.car, ch.patch, 1);
    }
    if (d & 1) {
        // Only a change of the key bit acts. Key on restarts the attack from kKeyOnLevel; key off
        // sends operators that are sounding to release state 5 and leaves silent ones off.
        if ((ch.reg20 ^ ch.key_on) & 0x10) {
            ch.key_on = ch.reg20 & 0x10;
            for (vrc7_operator* op : {&ch.mod, &ch.car}) {
                if (ch.key_on) {
                    op->eg_state = 1;
                    op->eg_level = kKeyOnLevel;
                } else if (op->eg_state != 0) {
                    op->eg_state = 5;
                }
            }
        }
        ch.mod.sustain_on = ch.car.sustain_on = (ch.reg20 >> 5) & 1;
    }
    if (d & 5) {
        vrc7_key_scale_level(ch.mod, ch.patch, 0, ch.reg20);
        vrc7_key_scale_level(ch.car, ch.patch, 1, ch.reg20);
    }
    ch.dirty = 0;
}

// One chip sample of an operator's envelope, as a log attenuation.
inline uint32_t vrc7_envelope(vrc7_operator& op, int32_t am_value) {
    // The states are 0 off, 1 attack, 2 decay, 3 release past the sustain level, 4 held and 5
    // key-off release. Both terms of the result are even, so the sign bit of the wave value added
    // to it survives.
    const uint32_t base = (static_cast<uint32_t>(op.total_level) << 9) +
                          (op.am ? static_cast<uint32_t>(am_value) : 0);
    switch (op.eg_state) {
    case 0:
        return kEnvelopeOff;
    case 1: {
        // Attack takes a share of the level plus one each chip sample, falling to 0. From 0x3F0000
        // with shift 2, the first step takes 0xFC001.
        const uint32_t d = (op.eg_level >> op.attack_shift) + 1;
        if (d < op.eg_level) {
            op.eg_level -= d;
            break;
        }
        op.eg_level = 0;
        op.eg_state = 2;
        [[fallthrough]];  // the decay step runs at once
    }
    case 2:
        if (op.eg_level >= op.sustain_level) {
            op.eg_state = op.eg_sustained ? 4 : 3;
        } else {
            op.eg_level += static_cast<uint32_t>(op.decay_step);
        }
        break;
    case 3:
        if (op.eg_level > 0xFFFFFF) {
            op.eg_state = 0;
        } else {
            op.eg_level += static_cast<uint32_t>(op.release_step);
        }
        break;
    case 5:
        if (op.eg_level > 0xFFFFFF) {
            op.eg_state = 0;
        } else if (op.sustain_on) {
            op.eg_level += 20;
        } else if (!op.eg_sustained) {
            op.eg_level += 52;
        } else {
            op.eg_level += static_cast<uint32_t>(op.release_step);
        }
        break;
    default:  // 4: held
        break;
    }
    return ((op.eg_level >> 7) << 1) + base * 2;
}

inline void step_phase(vrc7_operator& op, int32_t pm_value) {
    if (!op.vibrato) {
        op.phase += op.phase_step;
        return;
    }
    // The counter loses 0x10000 each chip sample and gains one PM table entry per phase step. An
    // entry above 0x10000 now and then skips a step (lower pitch), and one below adds an extra
    // step.
    op.pm_counter -= 0x10000;
    while (op.pm_counter < 0) {
        op.pm_counter += pm_value;
        op.phase += op.phase_step;
    }
}

inline uint32_t wave_at(const vrc7_operator& op) {
    // phase >> 10 gives the 10-bit wave index, offset by the modulation and wrapped by the mask.
    return op.wave[(static_cast<uint32_t>(op.mod_input) + (op.phase >> 10)) & 0x3FF];
}

inline int32_t vrc7_render_channel(vrc7_channel& ch, int32_t am_value, int32_t pm_value,
                                   uint32_t master_volume) {
    // Each whole chip sample passed runs the modulator on the last feedback. Its result becomes
    // both the new feedback and the carrier's offset, then the carrier runs. Only the last chip
    // sample's out_log reaches the output, attenuated by the master volume.
    ch.counter -= ch.step;
    while (ch.counter < 0) {
        ch.counter += kChipSample;
        ch.mod.mod_input = ch.feedback;
        step_phase(ch.mod, pm_value);
        const uint32_t f = wave_at(ch.mod) + vrc7_envelope(ch.mod, am_value);
        ch.feedback = ext_log_to_lin(f, ch.fb_shift, 30);
        ch.car.mod_input = ext_log_to_lin(f, 19, 30);
        step_phase(ch.car, pm_value);
        ch.out_log = wave_at(ch.car) + vrc7_envelope(ch.car, am_value);
    }
    return ext_log_to_lin(master_volume + ch.out_log, 9, 30);
}

inline void step_lfo(vrc7_lfo& lfo) {
    // The index moves one entry per whole period passed and wraps at the mask, 255, so the
    // 256-entry table repeats.
    lfo.phase -= lfo.step;
    while (lfo.phase < 0) {
        lfo.phase += lfo.period;
        ++lfo.index;
    }
    lfo.index &= lfo.mask;
    lfo.value = lfo.table[lfo.index];
}

void vrc7_render(apu_core& c, int32_t* mix, int n) {
    // Works on a copy that is stored back at the end. Pending register writes are set up once,
    // before the first sample of the call.
    apu_vrc7_block b = c.vrc7;
    for (vrc7_channel& ch : b.channel) {
        if (ch.dirty) vrc7_setup_channel(ch);
    }
    const uint32_t volume = static_cast<uint32_t>(b.master_volume);
    for (int k = 0; k < n; ++k) {
        step_lfo(b.am_lfo);
        step_lfo(b.pm_lfo);
        int32_t sum = 0;
        for (vrc7_channel& ch : b.channel) {
            sum += vrc7_render_channel(ch, b.am_lfo.value, b.pm_lfo.value, volume);
        }
        mix[k] += sum >> 8;
    }
    c.vrc7 = b;
}

// The envelope adds up to 63 per chip sample while its level is at most
// 0xFFFFFF; past that it stops.
constexpr int64_t kHighestLevel = 0xFFFFFF + 63;
// One chip sample of a carrier: the wave's log value plus its envelope's.
constexpr int64_t kHighestOutLog = kSilentWave + 1 + kEnvelopeOff;

void operator_fields(vrc7_operator& op, apu_state_fields& f) {
    f.any(op.phase, "vrc7 phase");  // wraps by design
    // multiplier (at most 30) x 9-bit F-number << 3-bit block
    f.field(op.phase_step, 0, 30 * 511 << 7, "vrc7 phase step");
    // Topped up by PM table entries (about 0x10000 each, 2^(7/600) at most).
    f.field(op.pm_counter, 0, 0x10800, "vrc7 vibrato counter");
    // The modulator's output (or the feedback) as a wave offset: 2^30 >> 19.
    f.field(op.mod_input, -2048, 2048, "vrc7 modulation");
    f.field(op.eg_level, 0, kHighestLevel, "vrc7 envelope level");
    f.multiple(op.sustain_level, 1 << 18, 0, 15, "vrc7 sustain level");
    f.field(op.attack_shift, 0, 15, "vrc7 attack shift");  // a shift: wider is undefined
    f.field(op.decay_step, 0, 63, "vrc7 decay step");
    f.field(op.release_step, 0, 63, "vrc7 release step");
    f.flag(op.vibrato, "vrc7 vibrato");
    // The wave is saved as which table it is.
    uint8_t half = op.wave == g_vrc7_half_sine;
    f.flag(half, "vrc7 wave");
    f.field(op.total_level, 0, 63, "vrc7 total level");
    f.field(op.eg_state, 0, 5, "vrc7 envelope state");
    f.flag(op.eg_sustained, "vrc7 sustained envelope");
    f.flag(op.sustain_on, "vrc7 sustain");
    f.multiple(op.ar4, 4, 0, 15, "vrc7 attack rate");
    f.multiple(op.dr4, 4, 0, 15, "vrc7 decay rate");
    f.multiple(op.rr4, 4, 0, 15, "vrc7 release rate");
    f.field(op.key_rate_shift, 0, 3, "vrc7 key rate shift");  // 3 - it is a shift
    f.flag(op.am, "vrc7 tremolo");
    // Runs after the flag is read back, so the pointer matches the restored choice.
    if (f.restoring()) op.wave = half ? g_vrc7_half_sine : g_vrc7_sine;
}

// The LFO runs through its table one step per period; its value is the entry
// at its index. Each LFO always reads its own table with the reset's mask.
void lfo_fields(vrc7_lfo& lfo, uint64_t divisor, const int32_t* table, apu_state_fields& f) {
    // Only phase and index are stored; restoring rebuilds period, mask and table from the
    // constants and rereads the value at the index.
    f.field(lfo.phase, 0, int64_t{ext_clock_step(divisor, 18)} - 1, "vrc7 LFO phase");
    f.field(lfo.index, 0, 255, "vrc7 LFO index");
    if (f.restoring()) {
        start_lfo(lfo, divisor, table);
        lfo.value = table[lfo.index];
    }
}

// The steps are the rate's, the master volume the reset's.
void vrc7_state(apu_core& c, apu_state_fields& f) {
    apu_vrc7_block& b = c.vrc7;
    for (vrc7_channel& ch : b.channel) {
        f.field(ch.counter, 0, kChipSample - 1, "vrc7 counter");
        // Converted with a shift of at least 20: 2^30 >> 20.
        f.field(ch.feedback, -1024, 1024, "vrc7 feedback");
        f.field(ch.out_log, 0, kHighestOutLog, "vrc7 output");
        operator_fields(ch.mod, f);
        operator_fields(ch.car, f);
        f.any(ch.patch, "vrc7 instrument");
        f.bits(ch.key_on, 0x10, "vrc7 key");
        f.field(ch.instrument, 1, 16, "vrc7 instrument number");
        f.any(ch.fnum_low, "vrc7 F-number");
        f.any(ch.reg20, "vrc7 $20 register");
        // A feedback shift + 20, or 31 for none.
        f.field(ch.fb_shift, 20, 31, "vrc7 feedback shift");
        // Pending set-ups are saved too, so writes not yet applied take effect at the first render
        // after a restore.
        f.bits(ch.dirty, 7, "vrc7 dirty");
    }
    lfo_fields(b.am_lfo, kAmLfoDivisor, g_vrc7_am_table, f);
    lfo_fields(b.pm_lfo, kPmLfoDivisor, g_vrc7_pm_table, f);
    f.any(b.custom_patch, "vrc7 user instrument");
    f.any(b.address, "vrc7 register select");
    f.any(b.custom_dirty, "vrc7 user instrument reloads");
}

}  // namespace

// Entries in the same order as kVrc6Chip: reset, rate change, write, render and state.
const apu_ext_chip kVrc7Chip = {APU_EXT_VRC7, vrc7_reset, vrc7_rates_changed, vrc7_route,
                                vrc7_render, vrc7_state};
