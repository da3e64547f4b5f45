#pragma once
// Expansion sound chips as the APU sees them: one state block per chip inside
// apu_core and one table of operations per chip (core/<chip>_sound.*). The
// renderer talks to the selected chip only through its table: it applies the
// due ext_queue entries with `write`, then asks `render` for the run of
// samples up to the next due entry. A chip joins by filling its block and its
// table, and its slot in core/apu_ext.cpp.
#include <cstdint>

#include "core/mmc5_sound.h"
#include "core/n163_sound.h"
#include "core/s5b_sound.h"
#include "core/vrc6_sound.h"
#include "core/vrc7_sound.h"

struct apu_core;
class apu_state_fields;

struct apu_ext_chip {
    uint8_t kind;  // its apu_ext_kind bit
    // Power-on state, the chip's master volume included. The shared log
    // tables (core/ext_log_tables.h) exist by then; core.sample_rate is set.
    void (*reset)(apu_core& core);
    // Recomputes every step derived from core.sample_rate; called on every
    // rate change, also while a game runs.
    void (*rates_changed)(apu_core& core);
    // One ext_queue entry, in time order (address bit 16: Namco 163 read event).
    void (*write)(apu_core& core, uint32_t address, uint8_t value);
    // Adds the next n output samples, already scaled for the mix, to mix[0..n-1].
    // No entry falls due inside the run.
    void (*render)(apu_core& core, int32_t* mix, int n);
    // Lists the chip's fields for a sound state (core/apu_state_fields.h):
    // every value write and render read that reset and rates_changed do not
    // rebuild, each with the range the chip's code can produce. A restore also
    // rebuilds what follows from them. Null: the chip's state is not kept.
    void (*state)(apu_core& core, apu_state_fields& fields) = nullptr;
};

// The chips run from the console's master clock, each through its own divider.
constexpr uint64_t kExtMasterClock = 21477270;

// floor(master clock x 2^frac_bits / divisor): a chip's divided clocks per
// output sample in fixed point, with divisor = rate x the chip's divider.
constexpr uint32_t ext_clock_step(uint64_t divisor, int frac_bits) {
    return static_cast<uint32_t>((kExtMasterClock << frac_bits) / divisor);
}

// The kind bit that decides, among the six defined ones: the lowest set bit.
inline uint8_t apu_ext_selected_kind(uint8_t flags) {
    const unsigned f = flags & 0x3Fu;
    return static_cast<uint8_t>(f & (0u - f));
}

// The chip selected by the lowest set bit of flags, or null (no chip: its
// entries are dropped and nothing is mixed). A null operation in a chip's
// table is skipped the same way.
const apu_ext_chip* apu_ext_chip_for(uint8_t flags);

// Replaces the operations of one kind (its lowest bit); returns the previous
// ones. The built chips are in place from the start; this is for tests.
const apu_ext_chip* apu_ext_install(uint8_t kind, const apu_ext_chip* chip);

// Hooks for apu_reset and apu_set_rates. Reset builds the shared log tables
// once, then resets every chip in order (Sunsoft 5B, Namco 163, VRC6, VRC7,
// MMC5); a rate change reaches every chip, selected or not.
void apu_ext_reset_all(apu_core& core);
void apu_ext_rates_changed_all(apu_core& core);
// Every chip's state fields, selected or not, in slot order, each after its
// kind byte.
void apu_ext_state_all(apu_core& core, apu_state_fields& fields);
