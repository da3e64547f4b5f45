#pragma once
// Namco 163 wavetable sound (expansion kind 16).
#include <cstdint>

struct apu_core;
struct apu_ext_chip;

struct apu_n163_block {
    int32_t master_volume;
};

extern const apu_ext_chip kN163Chip;
