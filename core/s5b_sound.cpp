// Sunsoft 5B sound (expansion kind 32).
#include "core/s5b_sound.h"

#include "core/apu_core.h"

namespace {

void reset(apu_core& c) { c.s5b.master_volume = 32; }

}  // namespace

const apu_ext_chip kS5bChip = {APU_EXT_S5B, reset, nullptr, nullptr, nullptr};
