/*
 * Measures rendered PCM and runs a rig whose console channels are muted, so that only the selected
 * chip sounds. fake_chip installs its callbacks into one expansion slot and restores the previous
 * ones on destruction. Its callbacks are static and reach the live fake through active_.
 */
#include "support/chip_kit.h"

#include <algorithm>
#include <cstdlib>

namespace chip_kit {

std::vector<int32_t> centred(const std::vector<int32_t>& s, size_t skip) {
    std::vector<int32_t> out;
    if (skip >= s.size()) return out;
    double sum = 0;
    for (size_t i = skip; i < s.size(); ++i) sum += s[i];
    // The mean is taken over the kept samples only: skipping 2 of {0,0,4,8} gives a mean of 6 and
    // an output of {-2,2}.
    const double mean = sum / static_cast<double>(s.size() - skip);
    out.reserve(s.size() - skip);
    for (size_t i = skip; i < s.size(); ++i) out.push_back(static_cast<int32_t>(s[i] - mean));
    return out;
}

double pitch(const std::vector<int32_t>& s, int rate, size_t skip, int32_t arm) {
    return apu_test::crossing_frequency(centred(s, skip), rate, 0, arm);
}

int32_t peak(const std::vector<int32_t>& s, size_t skip) {
    int32_t p = 0;
    for (size_t i = skip; i < s.size(); ++i) p = std::max(p, std::abs(s[i]));
    return p;
}

void ChipRig::start(int rate) {
    make(rate, 60, 16);
    // Turns off all five console channels so the mix is the chip alone.
    for (int ch = 0; ch < 5; ++ch) core_->channel_on[ch] = 0;
}

void ChipRig::poke(poke_list writes) {
    for (const auto& [address, value] : writes) poke(address, value);
}

void ChipRig::switch_rate(int rate) { ASSERT_TRUE(apu_set_rates(rate, 60, 16)); }

fake_chip* fake_chip::active_ = nullptr;

fake_chip::fake_chip(uint8_t kind)
    : ops_{kind, on_reset, on_rates, on_write, on_render}, previous_(apu_ext_install(kind, &ops_)) {
    active_ = this;
}

fake_chip::~fake_chip() {
    apu_ext_install(ops_.kind, previous_);
    active_ = nullptr;
}

void fake_chip::on_reset(apu_core&) { ++active_->resets; }

void fake_chip::on_rates(apu_core& c) {
    ++active_->rate_changes;
    active_->last_rate = c.sample_rate;
}

void fake_chip::on_write(apu_core&, uint32_t address, uint8_t value) {
    // Each write is stamped with the number of samples rendered so far, which shows where in the
    // stream it landed.
    active_->writes.push_back({address, value, active_->rendered});
}

void fake_chip::on_render(apu_core&, int32_t* mix, int n) {
    for (int k = 0; k < n; ++k) mix[k] += active_->level;
    active_->chunks.push_back(n);
    active_->rendered += n;
}

}  // namespace chip_kit
