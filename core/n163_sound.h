#pragma once
// Namco 163 wavetable sound: up to eight channels playing 4-bit waves from
// 128 bytes of sound RAM that also hold their registers (expansion kind 16).
//
// What a board calls (mapper 19), through mappers/expansion_sound.h, which does
// nothing when the machine has no APU core:
//   - in its reset: select_expansion(board, APU_EXT_N163);
//   - CPU write of $F800 exactly (address port: bits 0-6 address, bit 7
//     auto-increment): forward_expansion(board, 0xF800, value);
//   - CPU write of $4800 exactly (data port): forward_expansion(board, 0x4800, value);
//   - CPU read of $4800 exactly, when the board has a core (cart_mapper::sound_core):
//     apu_ext_read(0x4800), which returns 0; the read is queued as an event so the
//     address advances in order with the writes.
// The sound RAM lives here (apu_n163_block::ram), cleared by every APU reset;
// a board that keeps a battery copy in NES::sram keeps it beside this one.
#include <cstdint>

struct apu_ext_chip;

struct n163_channel {
    uint32_t volume_log;    // the volume as a log value
    int32_t counter;        // 12.20 clocks until the channel's next update
    uint32_t freq;          // 18 bits, added to the phase at each update
    uint32_t phase;         // position in the wave, samples << 18
    uint32_t wave_length;   // samples << 18
    uint8_t written;        // bit 0 frequency, bit 1 length, bit 2 volume
    uint8_t freq_low;
    uint8_t freq_mid;
    uint8_t freq_high;      // bits 2-4: the wave length
    uint8_t volume;         // bits 0-3 volume, 4-6 the channel count field
    uint8_t wave_address;   // in 4-bit samples
    uint8_t count_field;
};

struct apu_n163_block {
    uint32_t step;          // clocks of master / 45 per output sample, 12.20
    int32_t master_volume;
    n163_channel channel[8];  // channel k: RAM $40 + 8k to $47 + 8k
    uint8_t auto_increment;
    uint8_t address;        // 0-127
    uint8_t channel_count;  // 1-8: channels 8 - count to 7 play
    uint32_t wave_log[256]; // every 4-bit RAM sample, centred on 8, as a log value
    uint8_t ram[128];
};

extern const apu_ext_chip kN163Chip;
