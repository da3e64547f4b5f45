#pragma once
// Ties the APU core to its machine and to the current sound manager.
//
// The machine owns one bridge, made while it is built:
//     apu = new apu_bridge(this, &sound,
//                          [](NES* n) { return n->get_frame_rate(); });
// The constructor resets the sound manager, creates the core for it (throws
// "error" when that fails), copies the sound settings and resets the core, and
// zeroes reg_shadow. `sound` is the address of the machine's sound-manager
// pointer: the bridge reads it on every call, so when the front end stores a
// new manager there it only has to call reinit() afterwards.
//
// Per frame, after the last scanline: render_frame(), then (see core/apu_core.h)
// apu_age_status_lengths() and apu_dmc_irq_sync().
// CPU writes: reg_shadow[a - 0x4000] = v for $4000-$4013 and $4015,
// reg_shadow[23] = v for $4017, beside the apu_queue_write/apu_sync_write calls.
// Save states: snapshot_regs() before reading reg_shadow[0..21].
// Freeze hooks: the first freeze calls sound_mgr::reset; the last thaw stores
// sound_mgr::get_position() in last_position.
// Destruction frees the core and clears g_apu_core.
#include <cstdint>

#include "core/apu_core.h"
#include "core/sound_mgr.h"

class NES;

class apu_bridge {
public:
    using frame_rate_fn = double (*)(NES* nes);

    apu_bridge(NES* nes, sound_mgr* const* sound, frame_rate_fn frame_rate);
    ~apu_bridge();
    apu_bridge(const apu_bridge&) = delete;
    apu_bridge& operator=(const apu_bridge&) = delete;

    // Replaces the core with one sized for the current sound manager and the
    // machine's frame rate rounded up; throws "error" when it cannot be made.
    void create_core();
    // Channel enables and filter type from g_settings (a FilterType outside
    // 0-2 keeps the filter as it was).
    void apply_settings();
    // Re-sizes the existing core for a new sound manager (refresh 60), without
    // resetting it; every rate-derived step is recomputed. Throws "error" when
    // the manager's rate is unusable.
    void reinit();
    // Renders this frame's sound into the manager's current block and submits it.
    void render_frame();
    // Refreshes reg_shadow from the render-side registers of the core.
    void snapshot_regs();

    // The rate and size the core is made for with this manager.
    static int rate_for(sound_mgr* mgr);
    static int bits_for(sound_mgr* mgr);

    NES* nes;
    apu_core* core = nullptr;
    uint8_t reg_shadow[24] = {};
    int32_t last_position = 0;

private:
    sound_mgr* current_sound() const { return sound_ ? *sound_ : nullptr; }

    sound_mgr* const* sound_;
    frame_rate_fn frame_rate_;
};
