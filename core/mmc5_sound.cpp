// MMC5 sound (expansion kind 8).
#include "core/mmc5_sound.h"

#include "core/apu_core.h"

namespace {

void reset(apu_core& c) { for (mmc5_pulse& p : c.mmc5.pulse) p.master_volume = 32; }

}  // namespace

const apu_ext_chip kMmc5Chip = {APU_EXT_MMC5, reset, nullptr, nullptr, nullptr};
