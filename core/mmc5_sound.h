#pragma once
// MMC5 sound (expansion kind 8).
#include <cstdint>

struct apu_core;
struct apu_ext_chip;

struct mmc5_pulse {
    int32_t master_volume;
};

struct apu_mmc5_block {
    mmc5_pulse pulse[2];
};

extern const apu_ext_chip kMmc5Chip;
