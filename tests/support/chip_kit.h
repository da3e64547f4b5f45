#pragma once
// Expansion sound-chip tests: writes in, PCM out, pitch measured.
//
//   class Vrc6Sound : public chip_kit::ChipRig {};
//   TEST_F(Vrc6Sound, PulsePitch) {
//       select(APU_EXT_VRC6);
//       poke({{0x9000, 0x7F}, {0x9001, 0xFD}, {0x9002, 0x80}});
//       const double want = apu_test::kCpuClock / (16 * 254);
//       EXPECT_NEAR(play_pitch(8000), want, want * 0.005);
//   }
//
// fake_chip stands in for a chip in one kind's slot to test the seam itself.
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/apu_core.h"
#include "support/apu_fixture.h"

namespace chip_kit {

// The master clock the chips divide down.
constexpr double kMasterClock = 21477270.0;

// A running core re-sized for another rate: sound switched on (from the null
// device's 11,025 Hz) and a device that runs slower.
struct rate_switch {
    int from, to;
};
constexpr rate_switch kRateSwitches[] = {{11025, 44100}, {44100, 22050}};

// One board-side write: (address, value).
using poke_list = std::initializer_list<std::pair<uint32_t, uint8_t>>;

// The samples with their mean taken out, so that a wave that swings between
// 0 and its level crosses zero once per cycle.
std::vector<int32_t> centred(const std::vector<int32_t>& s, size_t skip = 0);

// Frequency of a rendered wave from its rising zero crossings after its mean
// is taken out (skip: samples left out at the start).
double pitch(const std::vector<int32_t>& s, int rate, size_t skip = 0, int32_t arm = 256);

// Peak of |s| over the samples after skip.
int32_t peak(const std::vector<int32_t>& s, size_t skip = 0);

// A fresh APU core with the console's channels muted and no filter, so that
// rendered PCM is the selected chip alone. Writes are stamped with the CPU
// clock as it stands (0 unless a test moves it): each one is applied at the
// first sample of the next render.
class ChipRig : public apu_test::ApuFixture {
protected:
    void SetUp() override { start(44100); }

    // Replaces the core with one at the given rate (refresh 60, 16 bits).
    void start(int rate);
    // What a board's reset does: sets the expansion kind.
    void select(uint8_t kind) { core_->ext_chip_flags = kind; }
    // What a board's register handler does.
    void poke(uint32_t address, uint8_t value) { apu_queue_ext_write(address, value); }
    void poke(poke_list writes);
    // Renders n samples of the chip's output.
    std::vector<int32_t> play(int n) { return render(n); }
    // Re-sizes the running core for another rate as the bridge's reinit does
    // (refresh 60, not reset).
    void switch_rate(int rate);
    int rate() const { return core_->sample_rate; }
    // pitch() of n freshly rendered samples at the core's rate.
    double play_pitch(int n, size_t skip = 0) { return pitch(play(n), rate(), skip); }
};

// A chip that records what the seam hands it and renders a constant level.
// Installed in the slot of `kind` for the object's life (one at a time).
class fake_chip {
public:
    struct entry {
        uint32_t address;
        uint8_t value;
        int64_t at_sample;  // samples the fake had rendered when it was applied
    };

    explicit fake_chip(uint8_t kind);
    ~fake_chip();
    fake_chip(const fake_chip&) = delete;
    fake_chip& operator=(const fake_chip&) = delete;

    int32_t level = 0;           // added to every sample it renders
    std::vector<entry> writes;   // in the order applied
    std::vector<int> chunks;     // n of every render call
    int64_t rendered = 0;        // samples rendered so far
    int resets = 0;
    int rate_changes = 0;
    int32_t last_rate = 0;       // core.sample_rate at the last rate change

private:
    static void on_reset(apu_core& c);
    static void on_rates(apu_core& c);
    static void on_write(apu_core& c, uint32_t address, uint8_t value);
    static void on_render(apu_core& c, int32_t* mix, int n);

    static fake_chip* active_;
    apu_ext_chip ops_;
    const apu_ext_chip* previous_;
};

}  // namespace chip_kit
