// Sound states: the field lists of the console's channels, the rings and the
// program-wide values, and the load that carries them over to a core's rate.
//
// Layout, little-endian, each value in the bytes of its type (i32, u32, u8):
//   marker "LXSN", u8 version (1)
//   i32 sample rate, i32 samples per frame, i32 cycles per sample (16.16) of the saving core
//   u32 render clock
//   i32 frame step, i32 filter memory, u32 noise register, u32 and u32 the registers the
//       long and short noise sequences were built from
//   u8 render-side $4015, u8 status-side $4015
//   rectangle 1, rectangle 2, triangle, noise, DMC: rect_fields ... dmc_fields below
//   console ring, then expansion ring: u32 count, count x {u32 stamp, u32 address, u8 value}
//   each expansion chip in slot order (VRC6, VRC7, MMC5, Namco 163, Sunsoft 5B): u8 kind,
//       then its own list (core/<chip>_sound.cpp)
//
// What a record's list leaves out follows from what it lists: values loaded
// from its registers (and not changed since) are rebuilt from them on a load,
// values taken from the rate are the loading core's, and constants stay.
#include "core/apu_state.h"

#include <cstring>

#include "core/apu_core.h"
#include "core/apu_state_fields.h"

namespace {

constexpr uint8_t kMarker[4] = {'L', 'X', 'S', 'N'};
constexpr uint8_t kVersion = 1;

// The slowest rate's 16.16 cycles per sample: the most any one sample runs.
const int64_t kLongestSample = apu_cycles_per_sample(kApuMinRate);

struct saved_rates {
    int32_t sample_rate;
    int32_t samples_per_frame;
    int32_t cycles_per_sample;
};

struct shared_values {
    int32_t frame_step;
    int32_t filter_prev;
    uint32_t noise_lfsr;
    uint32_t noise_long_seed;
    uint32_t noise_short_seed;
};

// Ranges in samples. A length load is at most 127 frames of 5 fifths; an
// envelope period (16 x 5) and a sweep period (8 x 5) are fifths of a frame.
// Counters count down and are topped up by whole periods, so they stay below
// the longest one; a rate change scales them (and the lengths) by the ratio of
// the frame lengths, which keeps them inside the same bounds at the new rate.
// Lengths stop once at or below 0, after a step of at most 5, and a rate
// change scales that overshoot too: at most 4 (19 for the linear counter,
// stepped by 4 x 5) per sample of a frame.
int64_t longest_length(const apu_state_fields& f) { return int64_t{635} * f.samples_per_frame; }
int64_t overshoot(const apu_state_fields& f, int64_t step) { return -(step - 1) * f.samples_per_frame; }

// The rectangle's period is its timer (sweeps change it, so it is kept): a
// sweep adds only below its limit, which keeps the sum within 11 bits (two
// sweep steps fall in one sample only at one sample a frame: 12 bits), and
// subtracts at most half plus one from a timer of at least 8. The phase
// counts 16.16 cycles down to the next duty step and is topped up by at most
// (period + 1) << 16. The level is the average of +-15 x 256 steps, decaying.
void rect_fields(apu_state_fields& f, apu_rect& r) {
    f.any(r.reg, "rectangle registers");
    f.flag(r.on, "rectangle on");
    f.field(r.phase, 0, (int64_t{4096} << 16) - 1, "rectangle phase");
    f.field(r.period, 0, 4095, "rectangle period");
    f.field(r.level, -15 * 256, 15 * 256, "rectangle level");
    f.field(r.sweep_counter, 0, 40 * int64_t{f.samples_per_frame} - 1, "rectangle sweep counter");
    f.field(r.env_counter, 0, 80 * int64_t{f.samples_per_frame} - 1, "rectangle envelope counter");
    f.field(r.env_step, 0, 15, "rectangle envelope step");
    f.field(r.length, overshoot(f, 5), longest_length(f), "rectangle length");
    f.field(r.duty_step, 0, 15, "rectangle duty step");
    f.flag(r.st_on, "rectangle status on");
    f.flag(r.st_halt, "rectangle status halt");
    f.field(r.st_length, -4, 635, "rectangle status length");  // fifths of a frame, not scaled
}

// The triangle's level moves +-512 per step over 16 steps each way; the
// decay pulls its offset back inside that span, so it stays within two spans.
// The delay is 228 CPU cycles in samples; a rate change rounds it up to whole
// samples of the new rate, so it can grow past 228 / step but not near 65535.
void triangle_fields(apu_state_fields& f, apu_triangle& t) {
    f.any(t.reg, "triangle registers");
    f.flag(t.on, "triangle on");
    f.field(t.phase, 0, (int64_t{2048} << 16) - 1, "triangle phase");
    f.field(t.level, -16384, 16384, "triangle level");
    f.field(t.step, 0, 31, "triangle step");
    f.flag(t.counting, "triangle counting");
    f.field(t.delay, 0, 65535, "triangle delay");
    f.field(t.length, overshoot(f, 5), longest_length(f), "triangle length");
    f.field(t.linear, overshoot(f, 20), longest_length(f), "triangle linear counter");
    f.flag(t.st_on, "triangle status on");
    f.flag(t.st_halt, "triangle status halt");
    f.flag(t.st_started, "triangle status started");
    f.field(t.st_length, -4, 635, "triangle status length");
}

// The noise position indexes the sequence of its mode: 93 or 32767 entries.
void noise_fields(apu_state_fields& f, apu_noise& n) {
    f.any(n.reg, "noise registers");
    f.flag(n.on, "noise on");
    f.field(n.phase, 0, (int64_t{4068} << 16) - 1, "noise phase");
    f.field(n.level, -15 * 256, 15 * 256, "noise level");
    f.field(n.env_counter, 0, 80 * int64_t{f.samples_per_frame} - 1, "noise envelope counter");
    f.field(n.env_step, 0, 15, "noise envelope step");
    f.field(n.length, overshoot(f, 5), longest_length(f), "noise length");
    f.field(n.position, 0, (n.reg[1] & 0x80) ? 92 : 32766, "noise position");
    f.flag(n.st_on, "noise status on");
    f.flag(n.st_halt, "noise status halt");
    f.field(n.st_length, -4, 635, "noise status length");
}

// The DMC's phase can be left below 0 by a sample ending inside one output
// sample (by less than a sample's cycles). Its level is 256 x the DAC level
// plus what the decay took off, both at most 127 x 256 either way. Its address
// is 0 until a sample first starts, then $8000-$FFFF. The status side counts
// CPU cycles down through the current byte: a frame's step leaves it inside
// one byte of the present rate, and a $4010 write (the only one that changes
// the rate) sets it to 0. States from builds whose frame step stopped where a
// sample ended hold it below 0 by what that step left undone, which grew each
// frame a sample was re-armed from its interrupt; such a counter is taken down
// to -2^20 and wrapped into its byte, where the whole step would have left it.
// The format stays as it was, so that those builds still read these states.
void dmc_fields(apu_state_fields& f, apu_dmc& d) {
    f.any(d.reg[0], "DMC registers");
    f.field(d.reg[1], 0, 127, "DMC level register");
    f.any(d.reg[2], "DMC registers");
    f.any(d.reg[3], "DMC registers");
    f.field(d.phase, -kLongestSample, (int64_t{428} << 16) - 1, "DMC phase");
    f.field(d.level, -2 * 127 * 256, 2 * 127 * 256, "DMC level");
    f.field(d.address, 0, 0xFFFF, "DMC address");
    f.require(d.address == 0 || d.address >= 0x8000, "DMC address");
    f.field(d.bits_left, 0, 255 * 128 + 8, "DMC bits left");
    f.any(d.shift, "DMC shift register");
    f.field(d.st_period, 54, 428, "DMC status period");
    bool listed = false;
    for (int32_t p : apu_dmc_periods) listed = listed || p == d.st_period;
    f.require(listed, "DMC status period");
    const int32_t byte_cycles = d.st_period * 8;
    f.field(d.st_counter, -(int64_t{1} << 20), 428 * 8 - 1, "DMC status counter");
    f.require(d.st_counter < byte_cycles, "DMC status counter");
    if (f.restoring() && f.ok() && d.st_counter < 0)
        d.st_counter = (d.st_counter % byte_cycles + byte_cycles) % byte_cycles;
    f.field(d.st_bytes_left, 0, 255 * 16 + 1, "DMC status bytes left");
    f.field(d.st_bytes_reload, 1, 255 * 16 + 1, "DMC status byte count");
    f.flag(d.st_on, "DMC status on");
    f.flag(d.st_loop, "DMC status loop");
    f.flag(d.st_irq_on, "DMC status interrupt enable");
    f.flag(d.st_irq_flag, "DMC status interrupt flag");
}

bool console_register(uint32_t a) { return (a >= 0x4000 && a <= 0x4013) || a == 0x4015 || a == 0x4017; }

// The entries still waiting, oldest first, with their stamps as they are. A
// restore lays them from the start of the ring.
void ring_fields(apu_state_fields& f, apu_ring& r, bool expansion) {
    uint32_t count = (r.write_index - r.read_index) & kApuRingMask;
    f.field(count, 0, kApuRingSize - 1, "ring entry count");
    if (!f.ok()) return;
    if (f.restoring()) r.read_index = r.write_index = 0;
    for (uint32_t i = 0; i < count && f.ok(); ++i) {
        apu_write& e = r.entries[(r.read_index + i) & kApuRingMask];
        f.any(e.stamp, "ring stamp");
        if (expansion) {
            // A board's 16-bit address, or a Namco 163 read event.
            f.field(e.address, 0, (kApuExtReadEvent << 1) - 1, "expansion ring address");
        } else {
            f.field(e.address, 0x4000, 0x4017, "ring address");
            f.require(console_register(e.address), "ring address");
        }
        f.any(e.value, "ring value");
    }
    if (f.restoring() && f.ok()) r.write_index = count;
}

// The whole state, one list for both directions. In a restore the header's
// values come first, and the ranges of the records depend on them.
void state_fields(apu_state_fields& f, apu_core& c, saved_rates& rates, shared_values& shared) {
    for (uint8_t m : kMarker) f.field(m, m, m, "marker");
    uint8_t version = kVersion;
    f.field(version, kVersion, kVersion, "version");
    f.field(rates.sample_rate, kApuMinRate, kApuMaxRate, "sample rate");
    f.field(rates.samples_per_frame, 1, rates.sample_rate, "samples per frame");
    f.any(rates.cycles_per_sample, "cycles per sample");
    // (A refused rate stays 0: no division by it.)
    f.require(rates.sample_rate > 0 && rates.cycles_per_sample == apu_cycles_per_sample(rates.sample_rate),
              "cycles per sample");
    f.sample_rate = rates.sample_rate;
    f.samples_per_frame = rates.samples_per_frame;
    f.any(c.render_clock, "render clock");

    f.field(shared.frame_step, 4, 5, "frame step");
    // The unmixed sum of every channel and chip stays below 2^18.
    f.field(shared.filter_prev, -(1 << 20), 1 << 20, "filter memory");
    // A 15-bit shift register started at 0x4000; its feedback never clears it.
    f.field(shared.noise_lfsr, 1, 0x7FFF, "noise register");
    f.field(shared.noise_long_seed, 1, 0x7FFF, "noise sequence");
    f.field(shared.noise_short_seed, 1, 0x7FFF, "noise sequence");

    f.any(c.render_4015, "$4015");
    f.any(c.status_4015, "status $4015");
    for (apu_rect& r : c.rect) rect_fields(f, r);
    triangle_fields(f, c.triangle);
    noise_fields(f, c.noise);
    dmc_fields(f, c.dmc);
    ring_fields(f, c.write_queue, false);
    ring_fields(f, c.ext_queue, true);
    apu_ext_state_all(c, f);
}

// What the console's registers load and nothing else changes, rebuilt through
// the registers' own code (only the writes that have no other effect).
void take_console_registers(apu_core& c) {
    for (uint32_t ch = 0; ch < 2; ++ch) {
        apu_apply_write(0x4000 + 4 * ch, c.rect[ch].reg[0]);
        apu_apply_write(0x4001 + 4 * ch, c.rect[ch].reg[1]);
    }
    apu_triangle& t = c.triangle;
    t.control = (t.reg[0] >> 7) & 1;
    apu_apply_write(0x400A, t.reg[1]);  // the period, from both timer registers
    apu_noise& n = c.noise;
    apu_apply_write(0x400C, n.reg[0]);
    // $400E would refill the short sequence: its two effects by hand.
    n.period = apu_noise_periods[n.reg[1] & 0xF] << 16;
    n.short_mode = (n.reg[1] >> 7) & 1;
    apu_apply_write(0x4010, c.dmc.reg[0]);
    apu_apply_write(0x4012, c.dmc.reg[2]);
    apu_apply_write(0x4013, c.dmc.reg[3]);
}

}  // namespace

struct apu_saved_state {
    std::vector<uint8_t> bytes;  // checked whole by apu_state_parse
};

void apu_saved_state_deleter::operator()(apu_saved_state* state) const { delete state; }

std::vector<uint8_t> apu_state_save(const apu_core& core) {
    // The list only reads in a save.
    apu_core& c = const_cast<apu_core&>(core);
    saved_rates rates{c.sample_rate, c.samples_per_frame, c.cycles_per_sample};
    shared_values shared{g_apu_frame_step, g_filter_prev, g_noise_lfsr, g_noise_long_seed, g_noise_short_seed};
    std::vector<uint8_t> out;
    apu_state_fields f = apu_state_fields::for_save(out);
    state_fields(f, c, rates, shared);
    return out;
}

apu_saved_state_ptr apu_state_parse(const uint8_t* data, size_t size, std::string* why) {
    auto fail = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return apu_saved_state_ptr{};
    };
    // The records are read into a core of its own, so nothing live is touched.
    auto scratch = std::make_unique<apu_core>();
    saved_rates rates{};
    shared_values shared{};
    apu_state_fields f = apu_state_fields::for_restore(data, size);
    state_fields(f, *scratch, rates, shared);
    if (!f.ok()) {
        const std::string field = f.failed_field();
        if (field == "marker" || field == "version") return fail("not a sound state of this program");
        if (f.truncated()) return fail("sound state ends inside its " + field);
        return fail("sound state holds an impossible " + field);
    }
    if (f.offset() != size) return fail("sound state has " + std::to_string(size - f.offset()) + " bytes past its end");
    apu_saved_state_ptr saved(new apu_saved_state);
    saved->bytes.assign(data, data + size);
    return saved;
}

void apu_state_apply(const apu_saved_state& saved, apu_core& core) {
    apu_core* const previous = g_apu_core;
    g_apu_core = &core;
    const int32_t rate = core.sample_rate;
    const int32_t refresh = core.refresh_rate;
    const int32_t bits = core.sample_bits;
    const int32_t samples_per_frame = core.samples_per_frame;
    uint8_t channel_on[sizeof core.channel_on];
    std::memcpy(channel_on, core.channel_on, sizeof channel_on);
    const int32_t filter_type = core.filter_type;
    const uint8_t ext_chip_flags = core.ext_chip_flags;

    // The state as the saving core had it, at its rate. The parse checked
    // these very bytes, so this pass takes every field.
    saved_rates rates{};
    shared_values shared{};
    apu_state_fields f = apu_state_fields::for_restore(saved.bytes.data(), saved.bytes.size());
    state_fields(f, core, rates, shared);
    core.sample_rate = rates.sample_rate;
    core.samples_per_frame = rates.samples_per_frame;
    core.cycles_per_sample = rates.cycles_per_sample;
    g_apu_frame_step = shared.frame_step;
    g_filter_prev = shared.filter_prev;
    apu_build_rate_tables(rates.samples_per_frame);
    apu_rebuild_noise(shared.noise_long_seed, shared.noise_short_seed);
    g_noise_lfsr = shared.noise_lfsr;
    take_console_registers(core);

    // Then to this core's rate, as any rate change carries a running game over.
    if (rates.sample_rate != rate || rates.samples_per_frame != samples_per_frame) {
        apu_set_rates(rate, refresh, bits);
    } else {
        apu_ext_rates_changed_all(core);
    }
    core.refresh_rate = refresh;
    core.sample_bits = bits;
    std::memcpy(core.channel_on, channel_on, sizeof channel_on);
    core.filter_type = filter_type;
    core.ext_chip_flags = ext_chip_flags;
    g_apu_core = previous;
}
