// Parses arbitrary bytes as a sound state. An accepted one is applied to a
// fresh core at the slowest, two usual and the fastest rates, in 16 and 8
// bits, with each expansion chip selected (and none), and a stretch of sound
// is rendered from it: nothing may crash, hang or hit undefined behaviour.
#include <cstdint>
#include <vector>

#include "core/apu_core.h"
#include "core/apu_state.h"
#include "core/cpu_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The DMC reads its samples from PRG through the CPU's pages.
    static std::vector<uint8_t> prg = [] {
        std::vector<uint8_t> p(0x8000);
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 73 + 11);
        for (int k = 4; k < 8; ++k) g_cpu_context.page[k] = p.data() + (k - 4) * 0x2000;
        return p;
    }();
    apu_saved_state_ptr saved = apu_state_parse(data, size);
    if (!saved) return 0;
    struct device {
        int rate, bits;
    };
    const device devices[] = {{kApuMinRate, 16}, {11025, 8}, {44100, 16}, {kApuMaxRate, 8}};
    const uint8_t kinds[] = {0, APU_EXT_VRC6, APU_EXT_VRC7, APU_EXT_MMC5, APU_EXT_N163, APU_EXT_S5B};
    static int16_t out[1024];
    for (const device& d : devices) {
        for (uint8_t kind : kinds) {
            apu_core* core = apu_create(d.rate, 60, d.bits);
            if (!core) return 0;
            core->ext_chip_flags = kind;
            core->filter_type = kind % 3;
            apu_state_apply(*saved, *core);
            apu_render(out, 1024);
            apu_destroy(core);
        }
    }
    apu_reset_shared_state();
    return 0;
}
