// The APU bridge: sizes the core for the machine's sound manager and hands it
// one block of samples per frame.
#include "core/apu_bridge.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/settings.h"

namespace {

// Samples rendered into nowhere per frame while sound is off (11025 Hz).
constexpr int kNullDeviceSamples = 183;

}  // namespace

// With no manager or with the null device the core is sized for 11025 Hz, the rate that
// kNullDeviceSamples per frame is counted at; otherwise the manager's own rate is used.
int apu_bridge::rate_for(sound_mgr* mgr) {
    if (!mgr || mgr->is_null_device()) return 11025;
    return mgr->get_sample_rate();
}

int apu_bridge::bits_for(sound_mgr* mgr) {
    if (!mgr || mgr->is_null_device()) return 8;
    return mgr->get_sample_bits();
}

apu_bridge::apu_bridge(NES* owner, sound_mgr* const* sound, frame_rate_fn frame_rate)
    : nes(owner), sound_(sound), frame_rate_(frame_rate) {
    // The manager is reset first, and only then does create_core size the core from its rate and
    // sample size.
    if (sound_mgr* mgr = current_sound()) mgr->reset();
    core = nullptr;
    create_core();
    if (core) {
        apply_settings();
        apu_reset();
    }
    std::memset(reg_shadow, 0, 22);
}

apu_bridge::~apu_bridge() {
    apu_destroy(core);
    core = nullptr;
}

void apu_bridge::create_core() {
    if (core) {
        apu_destroy(core);
        core = nullptr;
    }
    sound_mgr* mgr = current_sound();
    const int rate = rate_for(mgr);
    const int bits = bits_for(mgr);
    // Without a frame-rate callback, 60 frames per second are assumed. A rate outside (0, 1000] is
    // refused before any core is made, and so is NaN, because every comparison with it is false.
    const double fps = frame_rate_ ? frame_rate_(nes) : 60.0;
    if (!(fps > 0.0 && fps <= 1000.0)) throw "error";
    // Rounded up to whole frames: 59.94 gives 60 and 50.007 gives 51.
    const int refresh = static_cast<int>(std::ceil(fps));
    core = apu_create(rate, refresh, bits);
    if (!core) throw "error";
}

void apu_bridge::apply_settings() {
    if (!core) return;
    core->channel_on[0] = static_cast<uint8_t>(g_settings.Rectangle1);
    core->channel_on[1] = static_cast<uint8_t>(g_settings.Rectangle2);
    core->channel_on[2] = static_cast<uint8_t>(g_settings.Triangle);
    core->channel_on[3] = static_cast<uint8_t>(g_settings.Noise);
    core->channel_on[4] = static_cast<uint8_t>(g_settings.DPCM);
    core->channel_on[5] = static_cast<uint8_t>(g_settings.External);
    const int32_t filter = g_settings.FilterType;
    if (filter >= 0 && filter <= 2) core->filter_type = filter;
}

void apu_bridge::reinit() {
    if (!core) return;
    sound_mgr* mgr = current_sound();
    // apu_set_rates works on g_apu_core, not on a passed core, so this bridge's core is made
    // current first; render_frame does the same before rendering.
    g_apu_core = core;
    if (!apu_set_rates(rate_for(mgr), 60, bits_for(mgr))) throw "error";
    apply_settings();
}

void apu_bridge::render_frame() {
    if (!core) return;
    g_apu_core = core;
    sound_mgr* mgr = current_sound();
    // Without a device the frame is still rendered into nothing, so both write rings drain and the
    // render clock keeps following the CPU.
    if (!mgr || mgr->is_null_device()) {
        apu_render(nullptr, kNullDeviceSamples);
        return;
    }
    const int position = mgr->get_position();
    // An unchanged position means the manager has taken no new block since the last one was
    // filled, so this frame adds nothing.
    if (position == last_position) return;
    last_position = position;

    uint8_t* data = nullptr;
    uint32_t bytes = 0;
    if (!mgr->get_block(last_position, &data, &bytes) || !data) return;
    // Count by the size the core writes, so a manager whose sample size
    // disagrees with the core's can never be written past its block.
    const uint32_t sample_bytes = core->sample_bits == 16 ? 2 : 1;
    // A 1470-byte block holds 735 samples for a 16-bit core and 1470 for an 8-bit one.
    uint32_t count = bytes / sample_bytes;
    if (count > static_cast<uint32_t>(INT_MAX)) count = INT_MAX;
    apu_render(data, static_cast<int>(count));
    mgr->submit_block();
}

void apu_bridge::snapshot_regs() {
    if (!core) return;
    for (int ch = 0; ch < 2; ++ch) {
        std::memcpy(reg_shadow + 4 * ch, core->rect[ch].reg, 4);
    }
    reg_shadow[8] = core->triangle.reg[0];
    reg_shadow[10] = core->triangle.reg[1];
    reg_shadow[11] = core->triangle.reg[2];
    reg_shadow[12] = core->noise.reg[0];
    reg_shadow[14] = core->noise.reg[1];
    reg_shadow[15] = core->noise.reg[2];
    std::memcpy(reg_shadow + 16, core->dmc.reg, 4);
}
