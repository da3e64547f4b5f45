// Namco 163 wavetable sound (expansion kind 16).
#include "core/n163_sound.h"

#include "core/apu_core.h"

namespace {

void reset(apu_core& c) { c.n163.master_volume = 32; }

}  // namespace

const apu_ext_chip kN163Chip = {APU_EXT_N163, reset, nullptr, nullptr, nullptr};
