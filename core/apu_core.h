#pragma once
// The console's audio unit: two rectangles, triangle, noise and DMC, plus the
// state of one expansion sound chip.
//
// Every register write is kept twice. The render side queues it on a ring with
// the CPU cycle count as stamp; apu_render (once per frame, after the CPU ran
// the whole frame) applies each entry when its clock reaches the stamp. The
// status side is a reduced copy (length counters, enables, DMC byte count and
// interrupt flag) updated at once by apu_sync_write, so $4015 reads and the DMC
// interrupt do not wait for the renderer.
//
// How the machine drives it:
//   - construction: through apu_bridge (core/apu_bridge.h), which calls apu_create.
//   - every reset, after the PPU reset and before the board's reset: apu_reset().
//     The board's reset may then set g_apu_core->ext_chip_flags.
//   - CPU write of $4000-$4013 or $4015: apu_queue_write(a, v) then
//     apu_sync_write(a, v, a - 0x4000).  $4017: apu_queue_write(0x4017, v) only.
//   - CPU read of $4015: apu_read_status(0x4015) (the machine adds bit 6 for its
//     own frame interrupt); reads of $4000-$4013: apu_read_status(a).
//   - once per frame, after apu_bridge::render_frame: apu_age_status_lengths(),
//     then apu_dmc_irq_sync(cycles run in the frame); on 1 raise the IRQ.
// Boards reach the expansion chip through mappers/expansion_sound.h, which checks
// that the machine has a core: select_expansion sets ext_chip_flags,
// forward_expansion calls apu_queue_ext_write. The Namco 163 board also reads
// with apu_ext_read.
#include <cstdint>

#include "core/apu_ext.h"

constexpr uint32_t kApuRingSize = 4096;
constexpr uint32_t kApuRingMask = kApuRingSize - 1;

// Expansion kind bits of apu_core::ext_chip_flags. With several set, the lowest
// one picks both how expansion entries are applied and which chip is mixed.
enum apu_ext_kind : uint8_t {
    APU_EXT_VRC6 = 1,
    APU_EXT_VRC7 = 2,
    APU_EXT_RESERVED = 4,  // never set by any board
    APU_EXT_MMC5 = 8,
    APU_EXT_N163 = 16,
    APU_EXT_S5B = 32,
};

// Expansion entries whose address has this bit set are Namco 163 read events.
constexpr uint32_t kApuExtReadEvent = 0x10000;

struct apu_write {
    uint32_t stamp;    // g_cpu_context.total_cycles when queued
    uint32_t address;
    uint8_t value;
};

// Single producer (CPU side), single consumer (renderer). Empty when both
// indexes are equal, so at most 4095 unapplied entries.
struct apu_ring {
    uint32_t write_index;
    uint32_t read_index;
    apu_write entries[kApuRingSize];
};

struct apu_rect {
    uint8_t reg[4];
    uint8_t on;
    int32_t phase;          // 16.16 CPU cycles to the next duty step
    int32_t period;         // 11-bit timer
    int32_t level;
    uint8_t constant_volume;
    uint8_t halt;
    uint8_t volume;
    int32_t sweep_counter;
    int32_t sweep_period;
    uint8_t sweep_on;
    uint8_t sweep_shift;
    uint8_t sweep_negate;
    int32_t sweep_limit;
    uint8_t ones_complement;  // 1 on rectangle 1
    int32_t env_counter;
    int32_t env_period;
    uint8_t env_step;         // envelope output is 15 - env_step
    int32_t length;           // rate-scaled
    uint8_t duty_step;
    int32_t duty_threshold;
    // status side
    uint8_t st_on;
    uint8_t st_halt;
    int32_t st_length;        // fifths of a frame
};

struct apu_triangle {
    uint8_t reg[3];  // $4008, $400A, $400B
    uint8_t on;
    int32_t period;  // 16.16, timer + 1
    int32_t phase;
    int32_t level;
    uint8_t step;
    uint8_t control;
    uint8_t counting;
    int32_t delay;   // samples until the linear counter runs
    int32_t length;
    int32_t linear;
    // status side
    uint8_t st_on;
    uint8_t st_halt;
    uint8_t st_started;
    int32_t st_length;
};

struct apu_noise {
    uint8_t reg[3];  // $400C, $400E, $400F
    uint8_t on;
    int32_t period;  // 16.16
    int32_t phase;
    int32_t level;
    int32_t env_counter;
    int32_t env_period;
    uint8_t env_step;
    uint8_t constant_volume;
    uint8_t halt;
    uint8_t volume;
    int32_t length;
    uint8_t short_mode;
    int32_t position;
    // status side
    uint8_t st_on;
    uint8_t st_halt;
    int32_t st_length;
};

struct apu_dmc {
    uint8_t reg[4];  // $4010, DAC level 0-127, $4012, $4013
    int32_t period;  // 16.16 CPU cycles per bit
    int32_t phase;
    int32_t level;
    uint32_t address;
    uint32_t start;
    int32_t bits_left;
    int32_t bits_reload;
    uint8_t shift;
    uint8_t loop;
    // status side
    int32_t st_period;      // CPU cycles per bit
    int32_t st_counter;     // CPU cycles into the current byte, counting down
    int32_t st_bytes_left;
    int32_t st_bytes_reload;
    uint8_t st_on;
    uint8_t st_loop;
    uint8_t st_irq_on;
    uint8_t st_irq_flag;
};

// One plain block, zeroed at creation.
struct apu_core {
    apu_rect rect[2];
    apu_triangle triangle;
    apu_noise noise;
    apu_dmc dmc;
    // Expansion chips, in this order (see core/apu_ext.h).
    apu_vrc6_block vrc6;
    apu_vrc7_block vrc7;
    apu_mmc5_block mmc5;
    apu_n163_block n163;
    apu_s5b_block s5b;
    uint8_t render_4015;
    uint8_t status_4015;
    apu_ring write_queue;
    apu_ring ext_queue;
    uint8_t ext_chip_flags;   // apu_ext_kind bits
    uint32_t render_clock;
    int32_t samples_per_frame;
    uint8_t channel_on[6];    // rect 1, rect 2, triangle, noise, DMC, expansion
    int32_t filter_type;      // 0 none, 1 two-tap average, 2 one-pole
    int32_t cycles_per_sample;  // 16.16
    int32_t sample_rate;
    int32_t sample_bits;
    int32_t refresh_rate;
};

extern apu_core* g_apu_core;

// Program-wide state beside the core.
extern int32_t g_apu_frame_step;  // 5 in the 4-step mode, 4 in the 5-step mode
extern int32_t g_apu_env_table[16];
extern int32_t g_apu_length_table[32];
extern int32_t g_apu_linear_table[128];
extern uint8_t g_noise_long[32767];
extern uint8_t g_noise_short[93];
extern uint32_t g_noise_lfsr;     // 0x4000 at program start; machines never reset it
// The register values g_noise_long and g_noise_short were filled from, so that
// a sound state rebuilds the same sequences instead of carrying them.
extern uint32_t g_noise_long_seed;
extern uint32_t g_noise_short_seed;
extern int32_t g_filter_prev;
// Both back to their values at program start, as a fresh program has them.
void apu_reset_shared_state();

// Fixed tables.
extern const uint8_t apu_length_values[32];
extern const int32_t apu_sweep_limits[8];
extern const int32_t apu_noise_periods[16];
extern const int32_t apu_dmc_periods[16];
extern const int32_t apu_duty_steps[4];

// Accepted rates; anything outside is refused (the fixed-point steps would
// overflow or stop advancing).
constexpr int kApuMinRate = 1000;
constexpr int kApuMaxRate = 200000;

// Allocates, zeroes and resets a core and makes it g_apu_core. Null when the
// allocation fails or the rates are outside the accepted range (nothing touched).
// The returned block is released with apu_destroy.
apu_core* apu_create(int rate, int refresh, int bits);
// Frees the core and clears g_apu_core when it pointed at it.
void apu_destroy(apu_core* core);

// (Re)computes the rates, the rate-scaled tables, and every rate-derived value
// the channels and the expansion chips hold, so that a running game carries on
// at the right pitch and durations. False (nothing changed) for a rate outside
// kApuMinRate..kApuMaxRate or a refresh that is not positive or above the rate.
bool apu_set_rates(int rate, int refresh, int bits);
// Rebuilds the four rate-scaled tables and the noise sequences from S samples
// per frame.
void apu_build_tables(int samples_per_frame);
// The rate-scaled tables alone (the noise sequences stay).
void apu_build_rate_tables(int samples_per_frame);
// Refills g_noise_short from the running register ($400E entering short mode).
void apu_refill_noise_short();
// Fills both noise sequences again from the register values they were built
// from; g_noise_lfsr keeps running where it was.
void apu_rebuild_noise(uint32_t long_seed, uint32_t short_seed);
// 16.16 CPU cycles per sample at a rate.
int32_t apu_cycles_per_sample(int rate);

// Power-on state. Clears ext_chip_flags; the board's reset sets it afterwards.
void apu_reset();

// CPU writes of $4000-$4013, $4015 and $4017; other addresses are ignored.
// A full ring applies its oldest entry at once to make room.
void apu_queue_write(uint32_t address, uint8_t value);
// Status side of $4000-$4013 and $4015; index = address - $4000.
void apu_sync_write(uint32_t address, uint8_t value, int index);
// $4015: the status byte (without the frame-interrupt bit); other addresses:
// address >> 8.
uint8_t apu_read_status(uint32_t address);
// Steps the status-side DMC by the given CPU cycles; 1 when a non-looping
// sample ended with the interrupt enabled.
int apu_dmc_irq_sync(int32_t cycles);
// Once per frame, after the frame's sound was rendered: ages the status-side
// length counters by g_apu_frame_step.
void apu_age_status_lengths();

// Board side.
void apu_queue_ext_write(uint32_t address, uint8_t value);
// Queues a Namco 163 read event (that kind only); always returns 0.
uint8_t apu_ext_read(uint32_t address);

// Renderer (core/apu_render.cpp). `out` gets count bytes (8-bit) or count
// 16-bit samples; with out null only the rings are drained and the clock moves.
void apu_render(void* out, int count);
void apu_apply_write(uint32_t address, uint8_t value);
void apu_clear_channels();

// True when stamp is at or before now, also across the 32-bit wrap of the
// cycle count.
inline bool apu_stamp_due(uint32_t stamp, uint32_t now) {
    return static_cast<int32_t>(stamp - now) <= 0;
}
