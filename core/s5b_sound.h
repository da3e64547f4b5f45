#pragma once
// Sunsoft 5B sound: three square tones, a noise generator and an envelope
// generator (expansion kind 32).
//
// What a board calls (mapper 69), through mappers/expansion_sound.h, which does
// nothing when the machine has no APU core:
//   - in its reset: select_expansion(board, APU_EXT_S5B);
//   - for CPU writes of $C000-$FFFF: forward_expansion(board, address, value),
//     the address as written.
// The chip takes $C000 (register select) and $E000 (data of the selected
// register 0-13); every other address is dropped.
#include <cstdint>

struct apu_ext_chip;

struct s5b_tone {
    int32_t step;        // clocks of master / 192 per output sample, 14.18
    int32_t counter;
    int32_t period;      // tone period (0 as 1) << 18; 0 until written
    uint8_t reg_lo;
    uint8_t reg_hi;
    uint8_t volume;      // register 8-10: bit 4 envelope, bits 0-3 volume
    uint8_t written;     // bit 0 low, bit 1 high, bit 2 volume
    uint8_t step_count;  // odd: high half of the square
    uint8_t mix;         // bit 0 tone on, bit 1 noise on
};

struct s5b_env_state {
    int32_t step;
    int64_t counter;     // 64-bit: the period reaches 65535 << 18
    int64_t period;      // (register 11 + register 12 x 256, 0 as 1) << 18
    int32_t output;      // the envelope's level as a linear sample
    uint16_t shape;      // position: shape x 64 + step within it
    uint8_t reg[3];      // registers 11, 12, 13
    uint8_t written;     // bit k: reg[k] written
};

struct s5b_noise {
    int32_t step;
    int32_t counter;
    int32_t period;      // (register 6 AND 0x1F, 0 as 1) << 18
    uint32_t lfsr;
    uint8_t reg6;
    uint8_t written;
    uint8_t output;      // 0x00 or 0xFF
};

struct apu_s5b_block {
    s5b_tone tone[3];    // A, B, C
    s5b_env_state env;
    s5b_noise noise;
    int32_t master_volume;
    uint32_t address;    // the selected register
};

extern const apu_ext_chip kS5bChip;
