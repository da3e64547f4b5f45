#pragma once
// The sound a save state carries beyond the 22 register bytes: the running
// state of the console's channels (render and status side), the writes still
// waiting in both rings, the blocks of the five expansion chips and the
// program-wide values the renderer reads, so that a machine loaded from a
// state plays on as the one that never stopped.
//
// The bytes are self-describing (a marker and a version ahead of them) and
// little-endian, written field by field from one list per record
// (core/apu_state_fields.h); the layout is in apu_state.cpp.
//
//   save:  bytes = apu_state_save(*core);
//   load:  if (auto s = apu_state_parse(data, size, &why)) apu_state_apply(*s, *core);
//          (g_cpu_context.total_cycles comes back from the same state, so the
//          stamps of the waiting writes keep their meaning)
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct apu_core;

// Everything the renderer and the status side read that a reset or a rate
// change does not rebuild on its own.
std::vector<uint8_t> apu_state_save(const apu_core& core);

// A parsed and fully checked sound state; applying it cannot fail.
struct apu_saved_state;
struct apu_saved_state_deleter {
    void operator()(apu_saved_state* state) const;
};
using apu_saved_state_ptr = std::unique_ptr<apu_saved_state, apu_saved_state_deleter>;

// Null, with a reason in *why, when the bytes are not a sound state this
// program wrote or any value lies outside what the channels and chips can
// hold. Never touches any core or global.
apu_saved_state_ptr apu_state_parse(const uint8_t* data, size_t size, std::string* why = nullptr);

// Makes core (and the program-wide sound values) what was saved. The core
// keeps its own device settings: sample rate, bits, refresh, channel_on,
// filter_type and ext_chip_flags. When the saved rate differs from the core's,
// every value held in samples is carried over as a rate change carries it
// (apu_set_rates), so pitch and durations stay right after sound was switched
// on or off between the save and the load.
void apu_state_apply(const apu_saved_state& saved, apu_core& core);
