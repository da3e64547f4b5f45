// The expansion-chip switch. Each slot is one kind bit, lowest first.
#include <bit>

#include "core/apu_core.h"
#include "core/apu_state_fields.h"
#include "core/ext_log_tables.h"

namespace {

// Indexed by the bit number of the kind.
const apu_ext_chip* kApuExtChips[6] = {
    &kVrc6Chip,
    &kVrc7Chip,
    nullptr,  // reserved: no board sets it
    &kMmc5Chip,
    &kN163Chip,
    &kS5bChip,
};

// Reset order of the chips: Sunsoft 5B, Namco 163, VRC6, VRC7, MMC5.
constexpr int kResetOrder[5] = {5, 4, 0, 1, 3};

// The slot of a kind's lowest bit, or -1 for none.
int slot_of(uint8_t kind) {
    const uint8_t bit = apu_ext_selected_kind(kind);
    return bit ? std::countr_zero(static_cast<unsigned>(bit)) : -1;
}

}  // namespace

const apu_ext_chip* apu_ext_chip_for(uint8_t flags) {
    const int slot = slot_of(flags);
    return slot < 0 ? nullptr : kApuExtChips[slot];
}

const apu_ext_chip* apu_ext_install(uint8_t kind, const apu_ext_chip* chip) {
    const int slot = slot_of(kind);
    if (slot < 0) return nullptr;
    const apu_ext_chip* previous = kApuExtChips[slot];
    kApuExtChips[slot] = chip;
    return previous;
}

void apu_ext_reset_all(apu_core& c) {
    ext_build_log_tables();
    for (int slot : kResetOrder) {
        const apu_ext_chip* chip = kApuExtChips[slot];
        if (chip && chip->reset) chip->reset(c);
    }
}

void apu_ext_rates_changed_all(apu_core& c) {
    for (const apu_ext_chip* chip : kApuExtChips) {
        if (chip && chip->rates_changed) chip->rates_changed(c);
    }
}

void apu_ext_state_all(apu_core& c, apu_state_fields& f) {
    for (const apu_ext_chip* chip : kApuExtChips) {
        if (!chip || !chip->state) continue;
        // The kind ahead of each block catches a state whose blocks are out of step.
        uint8_t kind = chip->kind;
        f.field(kind, chip->kind, chip->kind, "expansion chip kind");
        chip->state(c, f);
    }
}
