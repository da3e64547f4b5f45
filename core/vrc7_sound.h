#pragma once
// Konami VRC7 FM sound (expansion kind 2).
#include <cstdint>

struct apu_core;
struct apu_ext_chip;

struct apu_vrc7_block {
    int32_t master_volume;
};

extern const apu_ext_chip kVrc7Chip;
