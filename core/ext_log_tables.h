#pragma once
// The log-domain volume format shared by the expansion sound chips.
//
// A value is a u32 attenuation: bit 0 is the sign (1 = negative), bits 1-12
// are the fraction of an octave in 4096ths, bits 13 and up whole octaves.
// Adding two values multiplies the amplitudes (8192 is one octave, 6 dB), so a
// chip adds its volume, envelope and waveform as attenuations and turns only
// the final value into a linear sample.
#include <cstdint>

// Entry i = trunc(2^(30 - i / 4096)); entry 0 is 2^30.
extern uint32_t g_exp_table[4096];
// Entry 0 = 15 octaves down (practically silent); entry i (1-64) =
// 2 x trunc((6 - log2 i) x 4096): 64 is full level, each halving adds 8192.
extern uint32_t g_lin_to_log[65];
extern bool g_log_tables_built;

// Builds both tables the first time; later calls do nothing. The APU calls it
// before any chip resets.
void ext_build_log_tables();

// A linear level in -64..64 as a log value.
inline uint32_t ext_lin_to_log(int v) {
    return v < 0 ? g_lin_to_log[-v] + 1 : g_lin_to_log[v];
}

// The linear sample of log value x, with the chip's extra shift k: the table
// entry of its fraction, shifted down by its octaves + k. Zero once that shift
// reaches `cutoff` (32 in general; most chips stop at 30).
inline int32_t ext_log_to_lin(uint32_t x, uint32_t k, uint32_t cutoff = 32) {
    const uint32_t shift = (x >> 13) + k;
    if (shift >= cutoff) return 0;
    const int32_t m = static_cast<int32_t>(g_exp_table[(x >> 1) & 0xFFF] >> shift);
    return (x & 1) ? -m : m;
}
