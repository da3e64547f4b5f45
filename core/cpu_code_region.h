#pragma once
// How the CPU core finds code bytes: a "region" is a run of host bytes that maps
// a range of 6502 addresses contiguously (the 2 KB RAM repeated at $0000-$1FFF,
// or one 8 KB page elsewhere). The interpreter and the idle-loop detector fetch
// through the same regions, so both read exactly the bytes the processor runs.
// The helpers are static so that the interpreter keeps its own inlined copies.
#include <cstdint>

#include "core/cpu_context.h"

static inline const uint8_t* cpu_page_or_dummy(const uint8_t* p) { return p ? p : g_cpu_dummy_page; }

// 6502 address bits that select the start of the region holding an address
// of page k: page 0 repeats every 2 KB, the others are whole 8 KB pages.
constexpr uint32_t cpu_region_mask(uint32_t k) { return k ? 0xE000u : 0xF800u; }
// The last offset in a region of page k at which a whole three-byte instruction fits.
constexpr uint32_t cpu_region_last_fast(uint32_t k) { return k ? kCpuPageSize - 3 : kCpuRamSize - 3; }

static inline uint8_t cpu_code_byte(uint32_t address) {
    address &= 0xFFFF;
    const uint32_t k = address >> 13;
    return cpu_page_or_dummy(g_cpu_context.page[k])[address & ~cpu_region_mask(k) & 0xFFFF];
}
