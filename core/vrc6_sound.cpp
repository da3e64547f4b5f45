// Konami VRC6 sound (expansion kind 1).
#include "core/vrc6_sound.h"

#include "core/apu_core.h"

namespace {

void reset(apu_core& c) { c.vrc6.master_volume = 32; }

}  // namespace

const apu_ext_chip kVrc6Chip = {APU_EXT_VRC6, reset, nullptr, nullptr, nullptr};
