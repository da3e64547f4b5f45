#pragma once
// Sunsoft 5B sound (expansion kind 32).
#include <cstdint>

struct apu_core;
struct apu_ext_chip;

struct apu_s5b_block {
    int32_t master_volume;
};

extern const apu_ext_chip kS5bChip;
