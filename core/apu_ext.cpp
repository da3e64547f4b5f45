// The expansion-chip switch. Each slot is one kind bit, lowest first; a chip
// that is built points its slot at its operations table. Empty slots drop
// their entries and add nothing to the mix.
#include "core/apu_core.h"

namespace {

// Indexed by the bit number of the kind: VRC6, VRC7, reserved, MMC5, Namco 163,
// Sunsoft 5B.
const apu_ext_chip* kApuExtChips[6] = {
    nullptr,  // VRC6
    nullptr,  // VRC7
    nullptr,  // reserved: no board sets it
    nullptr,  // MMC5
    nullptr,  // Namco 163
    nullptr,  // Sunsoft 5B
};

// Reset order of the chips: Sunsoft 5B, Namco 163, VRC6, VRC7, MMC5.
constexpr int kResetOrder[5] = {5, 4, 0, 1, 3};

int32_t& master_volume(apu_core& c, int slot) {
    switch (slot) {
    case 0:
        return c.vrc6.master_volume;
    case 1:
        return c.vrc7.master_volume;
    case 3:
        return c.mmc5.master_volume;
    case 4:
        return c.n163.master_volume;
    default:
        return c.s5b.master_volume;
    }
}

}  // namespace

const apu_ext_chip* apu_ext_chip_for(uint8_t flags) {
    const uint8_t kind = apu_ext_selected_kind(flags);
    if (kind == 0) return nullptr;
    int slot = 0;
    while (!(kind & (1u << slot))) ++slot;
    return kApuExtChips[slot];
}

const apu_ext_chip* apu_ext_install(uint8_t kind, const apu_ext_chip* chip) {
    const uint8_t bit = apu_ext_selected_kind(kind);
    if (bit == 0) return nullptr;
    int slot = 0;
    while (!(bit & (1u << slot))) ++slot;
    const apu_ext_chip* previous = kApuExtChips[slot];
    kApuExtChips[slot] = chip;
    return previous;
}

void apu_ext_reset_all(apu_core& c) {
    for (int slot : kResetOrder) {
        const apu_ext_chip* chip = kApuExtChips[slot];
        if (chip && chip->reset) chip->reset(c);
        master_volume(c, slot) = 32;
    }
}

void apu_ext_rates_changed_all(apu_core& c) {
    for (const apu_ext_chip* chip : kApuExtChips) {
        if (chip && chip->rates_changed) chip->rates_changed(c);
    }
}
