// Every expansion chip under seeded random register writes, read events, rate
// changes and renders of every length: nothing may read or write outside its
// state (run under ASan and UBSan in CI), hang, or leave the output range.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/apu_core.h"
#include "support/chip_kit.h"

namespace {

struct soak_case {
    uint8_t kind;
    std::vector<uint32_t> ports;  // the addresses the chip decodes
};

class ExtChipSoak : public chip_kit::ChipRig {};

TEST_F(ExtChipSoak, RandomWritesRatesAndRenders) {
    const soak_case cases[] = {
        {APU_EXT_VRC6, {0x9000, 0x9001, 0x9002, 0x9003, 0xA000, 0xA001, 0xA002, 0xA003, 0xB000,
                        0xB001, 0xB002, 0xB003}},
        {APU_EXT_VRC7, {0x9010, 0x9030}},
        {APU_EXT_MMC5, {0x5000, 0x5001, 0x5002, 0x5003, 0x5004, 0x5005, 0x5006, 0x5007, 0x5010,
                        0x5011, 0x5015}},
        {APU_EXT_N163, {0x4800, 0xF800}},
        {APU_EXT_S5B, {0xC000, 0xE000}},
    };
    const int rates[] = {1000, 11025, 22050, 44100, 48000, 96000, 200000};
    std::mt19937 rng(163);
    for (const soak_case& k : cases) {
        start(44100);
        select(k.kind);
        std::vector<int16_t> out(4096);
        for (int round = 0; round < 1000; ++round) {
            const int writes = static_cast<int>(rng() % 64);
            for (int w = 0; w < writes; ++w) {
                const uint32_t r = rng();
                g_cpu_context.total_cycles += r % 200;
                if (r % 17 == 0) {
                    apu_queue_ext_write(0x4000 + (rng() & 0xBFFF), static_cast<uint8_t>(rng()));
                } else if (r % 13 == 0) {
                    apu_ext_read(r % 3 ? 0x4800 : 0x4801);
                } else {
                    apu_queue_ext_write(k.ports[rng() % k.ports.size()], static_cast<uint8_t>(rng()));
                }
            }
            if (round % 50 == 49) {
                ASSERT_TRUE(apu_set_rates(rates[rng() % 7], 60, 16));
            }
            if (round % 200 == 199) {
                apu_reset();
                // Higher kind bits beside it change nothing: the lowest one decides.
                select(static_cast<uint8_t>(k.kind | ((rng() & 0x3F) & ~(2 * k.kind - 1))));
            }
            apu_render(out.data(), static_cast<int>(1 + rng() % out.size()));
        }
        EXPECT_EQ(apu_ext_selected_kind(core_->ext_chip_flags), k.kind);
    }
}

}  // namespace
