// Fixed and rate-scaled APU tables, and the rate setting that rebuilds them.
#include <cstdint>

#include "core/apu_core.h"

// g_noise_long holds one entry per step of fill_noise's tap-1 run. g_noise_short does the same for
// the tap-6 run.
int32_t g_apu_frame_step = 5;
int32_t g_apu_env_table[16];
int32_t g_apu_length_table[32];
int32_t g_apu_linear_table[128];
uint8_t g_noise_long[32767];
uint8_t g_noise_short[93];
// The running noise register is shared by every fill, so each table continues from where the
// previous fill stopped. The seeds record each table's starting value so apu_rebuild_noise can
// reproduce it.
uint32_t g_noise_lfsr = 0x4000;
uint32_t g_noise_long_seed = 0x4000;
uint32_t g_noise_short_seed = 0x4000;
int32_t g_filter_prev;

// Only the running register and the filter are reset. The recorded seeds and the built tables keep
// their values.
void apu_reset_shared_state() {
    g_noise_lfsr = 0x4000;
    g_filter_prev = 0;
}

// Frames, indexed by the length field (value >> 3).
const uint8_t apu_length_values[32] = {5,  127, 10, 1,  19, 2,  40, 3,  80, 4,  30,
                                       5,  7,   6,  13, 7,  6,  8,  12, 9,  24, 10,
                                       48, 11,  96, 12, 36, 13, 8,  14, 16, 15};
const int32_t apu_sweep_limits[8] = {1023, 1365, 1638, 1820, 1927, 1985, 2016, 2032};
const int32_t apu_noise_periods[16] = {4,   8,   16,  32,  64,  96,   128,  160,
                                       202, 254, 380, 508, 762, 1016, 2034, 4068};
const int32_t apu_dmc_periods[16] = {428, 380, 340, 320, 286, 254, 226, 214,
                                     190, 160, 142, 128, 106, 85,  72,  54};
const int32_t apu_duty_steps[4] = {2, 4, 8, 12};

namespace {

constexpr double kCpuClock = 1789772.5;

// One run of the noise shift register; feedback from bit 0 and bit `tap`.
void fill_noise(uint8_t* out, int count, int tap) {
    for (int i = 0; i < count; ++i) {
        // The output is 1 when bit 0 is clear.
        out[i] = static_cast<uint8_t>(1 - (g_noise_lfsr & 1));
        const uint32_t feedback = (g_noise_lfsr ^ (g_noise_lfsr >> tap)) & 1;
        // The register is 15 bits wide, with feedback entering bit 14. From 0x4000 with tap 1,
        // bits 0 and 1 are both 0, so the output is 1 and the register becomes 0x2000.
        g_noise_lfsr = (g_noise_lfsr >> 1) | (feedback << 14);
    }
}

int32_t scale(int32_t value, int32_t from, int32_t to) {
    // The 64-bit product cannot overflow, and the division truncates. For example, scale(100, 800,
    // 735) gives 73500 / 800 = 91. The caller guarantees that from is above zero.
    return static_cast<int32_t>(static_cast<int64_t>(value) * to / from);
}

// Carries the running channels over to a new rate: counters held in samples
// are rescaled, periods loaded from the tables are reloaded.
void rescale_channels(apu_core& c, int32_t old_spf, int32_t old_step) {
    const int32_t spf = c.samples_per_frame;
    const int32_t step = c.cycles_per_sample >> 16;
    for (apu_rect& r : c.rect) {
        // Periods are reloaded from the rebuilt table rather than scaled, so they match it
        // exactly.
        r.env_period = g_apu_env_table[r.volume & 0xF];
        r.sweep_period = g_apu_env_table[(r.reg[1] >> 4) & 7];
        r.env_counter = scale(r.env_counter, old_spf, spf);
        r.sweep_counter = scale(r.sweep_counter, old_spf, spf);
        r.length = scale(r.length, old_spf, spf);
    }
    apu_triangle& t = c.triangle;
    t.length = scale(t.length, old_spf, spf);
    t.linear = scale(t.linear, old_spf, spf);
    // With old_step 40, step 37 and 3 samples left, this gives (120 + 36) / 37 = 4.
    if (t.delay != 0 && old_step > 0) {
        // Remaining delay in CPU cycles, rounded up to whole samples.
        t.delay = (t.delay * old_step + step - 1) / step;
    }
    apu_noise& n = c.noise;
    n.env_period = g_apu_env_table[n.volume & 0xF];
    n.env_counter = scale(n.env_counter, old_spf, spf);
    n.length = scale(n.length, old_spf, spf);
}

}  // namespace

// The result is 16.16 fixed point: the integer part is whole CPU cycles per sample, which is about
// 40 at 44100 Hz.
int32_t apu_cycles_per_sample(int rate) { return static_cast<int32_t>(kCpuClock * 65536.0 / rate); }

void apu_build_rate_tables(int samples_per_frame) {
    const int32_t s = samples_per_frame;
    // With 735 samples per frame, entry 0 is 3675.
    for (int i = 0; i < 16; ++i) g_apu_env_table[i] = (i + 1) * 5 * s;
    for (int i = 0; i < 32; ++i) g_apu_length_table[i] = s * apu_length_values[i] * 5;
    for (int i = 0; i < 128; ++i) g_apu_linear_table[i] = i * 5 * s;
}

void apu_build_tables(int samples_per_frame) {
    apu_build_rate_tables(samples_per_frame);
    // The seed is taken before the fill, so replaying it gives the same table.
    g_noise_long_seed = g_noise_lfsr;
    fill_noise(g_noise_long, 32767, 1);
    apu_refill_noise_short();
}

void apu_refill_noise_short() {
    g_noise_short_seed = g_noise_lfsr;
    fill_noise(g_noise_short, 93, 6);
}

void apu_rebuild_noise(uint32_t long_seed, uint32_t short_seed) {
    // The live register is kept so that rebuilding the tables leaves the playing noise
    // undisturbed.
    const uint32_t running = g_noise_lfsr;
    g_noise_lfsr = g_noise_long_seed = long_seed;
    fill_noise(g_noise_long, 32767, 1);
    g_noise_lfsr = g_noise_short_seed = short_seed;
    fill_noise(g_noise_short, 93, 6);
    g_noise_lfsr = running;
}

bool apu_set_rates(int rate, int refresh, int bits) {
    apu_core* core = g_apu_core;
    if (!core) return false;
    // Requiring refresh to be no more than rate keeps samples_per_frame at least 1.
    if (rate < kApuMinRate || rate > kApuMaxRate || refresh <= 0 || refresh > rate) return false;
    apu_core& c = *core;
    // These are read before the new rate overwrites them, because the rescale needs both the old
    // and new values.
    const int32_t old_spf = c.samples_per_frame;
    const int32_t old_step = c.cycles_per_sample >> 16;

    c.sample_rate = rate;
    c.refresh_rate = refresh;
    c.sample_bits = bits;
    c.samples_per_frame = rate / refresh;
    c.cycles_per_sample = apu_cycles_per_sample(rate);
    apu_build_tables(c.samples_per_frame);

    // On the first call samples_per_frame is still 0, so there is nothing to rescale and no
    // division by it.
    if (old_spf > 0) rescale_channels(c, old_spf, old_step);
    apu_ext_rates_changed_all(c);
    return true;
}
