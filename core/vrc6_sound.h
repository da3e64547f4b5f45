#pragma once
// Konami VRC6 sound: two pulses and a sawtooth (expansion kind 1).
//
// What a board calls (mappers 24 and 26), through mappers/expansion_sound.h, which does
// nothing when the machine has no APU core:
//   - in its reset: select_expansion(board, APU_EXT_VRC6);
//   - for every CPU write of $8000-$FFFF, whatever it does on the board:
//       forward_expansion(board, address, value);
//     mapper 26 first puts address bits 0 and 1 back in their VRC6 places.
// The chip takes address AND 0xF000 ($9000 pulse 1, $A000 pulse 2, $B000 saw)
// and address AND 3 (its register 0-2); offset 3 ($9003, mapper 24's $B003
// mirroring register...) and every other address are dropped.
#include <cstdint>

struct apu_ext_chip;

struct vrc6_pulse {
    int32_t step;       // chip clocks (one per CPU clock) per output sample, 14.18
    int32_t phase;      // counting down
    int32_t period;     // (timer + 1) << 18; 0 until a period register is written
    uint8_t reg[3];     // $x000, $x001, $x002
    uint8_t written;    // bit k: register k written since the last sample
    uint8_t duty_step;  // 0-15
};

struct vrc6_saw {
    int32_t step;       // chip clocks (one per two CPU clocks) per output sample, 14.18
    int32_t phase;
    int32_t period;
    int32_t accumulator;
    uint8_t reg[3];
    uint8_t written;
    uint8_t count;      // 0-6
};

struct apu_vrc6_block {
    vrc6_pulse pulse[2];
    vrc6_saw saw;
    int32_t master_volume;
};

extern const apu_ext_chip kVrc6Chip;
