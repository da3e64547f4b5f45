#pragma once
// Konami VRC7 FM sound: six two-operator channels with fifteen built-in
// instruments and one user instrument (expansion kind 2).
//
// What a board calls (mapper 85), through mappers/expansion_sound.h, which does
// nothing when the machine has no APU core:
//   - in its reset: select_expansion(board, APU_EXT_VRC7);
//   - for CPU writes to its FM ports (address AND 0xF038 = $9010 register
//     select, $9030 data): forward_expansion(board, address, value).
// The chip takes $9010 and $9030 exactly; every other address is dropped.
#include <cstdint>

struct apu_ext_chip;

struct vrc7_operator {
    uint32_t phase;           // 1 << 20 is one cycle of the wave
    uint32_t phase_step;      // per chip sample
    int32_t pm_counter;       // vibrato: 0x10000 per chip sample against the PM LFO
    int32_t mod_input;        // wave index offset from the modulator (or feedback)
    uint32_t eg_level;        // envelope attenuation; 0x3F0000 at key-on
    uint32_t sustain_level;
    int32_t attack_shift;
    int32_t decay_step;
    int32_t release_step;
    uint8_t vibrato;
    const uint32_t* wave;     // g_vrc7_sine or g_vrc7_half_sine
    uint8_t total_level;
    uint8_t eg_state;         // 0 off, 1 attack, 2 decay, 3 percussive, 4 held, 5 release
    uint8_t eg_sustained;
    uint8_t sustain_on;
    uint8_t ar4;
    uint8_t dr4;
    uint8_t rr4;
    uint8_t key_rate_shift;
    uint8_t am;
};

struct vrc7_channel {
    int32_t step;             // chip samples per output sample, 14.18 (1.0 = 0x40000)
    int32_t counter;
    int32_t feedback;
    uint32_t out_log;         // the carrier's log value at the last chip sample
    vrc7_operator mod;
    vrc7_operator car;
    uint8_t patch[8];         // the instrument in use
    uint8_t key_on;           // bit 4 as last taken from reg20
    uint8_t instrument;       // 1-15, or 16 for the user instrument
    uint8_t fnum_low;
    uint8_t reg20;
    uint8_t fb_shift;
    uint8_t dirty;            // bit 0 reg20, bit 1 fnum_low, bit 2 instrument
};

struct vrc7_lfo {
    int32_t step;             // chip samples per output sample, 14.18
    int32_t period;           // chip samples per table step, 14.18
    int32_t phase;
    int32_t index;
    int32_t mask;
    const int32_t* table;
    int32_t value;            // the entry in force
};

struct apu_vrc7_block {
    vrc7_channel channel[6];
    vrc7_lfo am_lfo;
    vrc7_lfo pm_lfo;
    int32_t master_volume;
    uint8_t custom_patch[8];
    uint8_t address;          // the register address latch
    uint8_t custom_dirty;     // bit n: channel n reloads the user instrument
};

// Built-in instruments (row 0 unused), multipliers (x2) and feedback shifts.
extern const uint8_t vrc7_patches[16][8];
extern const uint8_t vrc7_multipliers[16];
extern const uint8_t vrc7_feedback_shifts[8];

extern const apu_ext_chip kVrc7Chip;
