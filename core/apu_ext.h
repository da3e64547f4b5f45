#pragma once
// Expansion sound chips as the APU sees them: one state block per chip inside
// apu_core and one table of operations per chip. The renderer only talks to
// the chip through apu_ext_chip_for(); a chip joins by filling its block and
// setting its slot in kApuExtChips (core/apu_ext.cpp), nothing else.
#include <cstdint>

struct apu_core;

// Chip state blocks. Each chip grows its own record; master_volume is set to
// 32 by every APU reset.
struct apu_vrc6_block {
    int32_t master_volume;
};
struct apu_vrc7_block {
    int32_t master_volume;
};
struct apu_mmc5_block {
    int32_t master_volume;
};
struct apu_n163_block {
    int32_t master_volume;
};
struct apu_s5b_block {
    int32_t master_volume;
};

struct apu_ext_chip {
    uint8_t kind;  // its apu_ext_kind bit
    // Power-on state (master volume is set by the caller afterwards).
    void (*reset)(apu_core& core);
    // Recomputes every step derived from core.sample_rate; called on every
    // rate change, also while a game runs.
    void (*rates_changed)(apu_core& core);
    // One ext_queue entry, in time order (address bit 16: Namco 163 read event).
    void (*write)(apu_core& core, uint32_t address, uint8_t value);
    // One output sample, already scaled for the mix.
    int32_t (*render)(apu_core& core);
};

// The kind bit that decides, among the six defined ones: the lowest set bit.
inline uint8_t apu_ext_selected_kind(uint8_t flags) {
    const unsigned f = flags & 0x3Fu;
    return static_cast<uint8_t>(f & (0u - f));
}

// The chip selected by the lowest set bit of flags, or null (no chip, or a
// chip that is not built yet: its entries are dropped and nothing is mixed).
const apu_ext_chip* apu_ext_chip_for(uint8_t flags);

// Replaces the operations of one kind (its lowest bit); returns the previous
// ones. The built chips are in place from the start; this is for tests.
const apu_ext_chip* apu_ext_install(uint8_t kind, const apu_ext_chip* chip);

// Hooks for apu_reset and apu_set_rates, over every chip in reset order
// (Sunsoft 5B, Namco 163, VRC6, VRC7, MMC5).
void apu_ext_reset_all(apu_core& core);
void apu_ext_rates_changed_all(apu_core& core);
