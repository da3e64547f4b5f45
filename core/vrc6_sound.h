#pragma once
// Konami VRC6 sound (expansion kind 1).
#include <cstdint>

struct apu_core;
struct apu_ext_chip;

struct apu_vrc6_block {
    int32_t master_volume;
};

extern const apu_ext_chip kVrc6Chip;
