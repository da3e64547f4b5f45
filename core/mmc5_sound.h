#pragma once
// MMC5 sound: two pulses like the console's rectangles, without sweep
// (expansion kind 8).
//
// What a board calls (mapper 5), through mappers/expansion_sound.h, which does
// nothing when the machine has no APU core:
//   - in its reset: select_expansion(board, APU_EXT_MMC5);
//   - for CPU writes of $5000-$5015: forward_expansion(board, address, value).
// The chip takes $5000/$5002/$5003 (pulse 1), $5004/$5006/$5007 (pulse 2),
// $5010/$5011 (kept, no sound of their own) and $5015 (enables); the sweep
// registers $5001/$5005 and every other address are dropped.
#include <cstdint>

struct apu_ext_chip;

struct mmc5_pulse {
    uint32_t step;            // CPU clocks per output sample, 13.19
    int32_t phase;            // counting down
    int32_t env_counter;
    uint32_t period;          // (timer + 1) << 19
    uint32_t env_period;      // (volume field + 1) << 26
    int32_t length;           // samples
    int32_t sample_rate;      // the rate `length` and `step` are in
    int32_t master_volume;
    uint32_t fade;            // log attenuation added once the length ran out
    uint8_t reg[4];           // $5000-$5003 or $5004-$5007; reg[1] stays 0
    uint8_t written;          // bit k: reg[k] written since the last sample
    uint8_t state;            // bit 0 enabled by $5015, bit 1 the length ran out
    uint8_t duty_step;        // 0-15
    uint8_t env_step;         // 0-15; the envelope's level is 15 - env_step
    uint8_t duty_threshold;   // steps of 16 below it are negative
};

struct apu_mmc5_block {
    mmc5_pulse pulse[2];
    uint8_t reg_5010;
    uint8_t reg_5011;
};

// Length loads by value >> 3, in 64ths of a second.
extern const int32_t mmc5_length_values[32];

extern const apu_ext_chip kMmc5Chip;
