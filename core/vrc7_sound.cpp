// Konami VRC7 FM sound (expansion kind 2).
#include "core/vrc7_sound.h"

#include "core/apu_core.h"

namespace {

void reset(apu_core& c) { c.vrc7.master_volume = 32; }

}  // namespace

const apu_ext_chip kVrc7Chip = {APU_EXT_VRC7, reset, nullptr, nullptr, nullptr};
