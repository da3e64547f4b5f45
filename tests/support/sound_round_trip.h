#pragma once
// Save, then load, with sound on. A script drives a machine: sound and board
// register writes, frames, a DMC sample re-armed after a frame as a game's
// interrupt handler does, reads. At the script's save point the machine writes
// a state; it plays the rest of the script, then a fresh machine of the same
// image (in a fresh program's sound state) loads the state and plays the same
// rest. The loaded machine must go on like the one that saved it: the same
// sound, sample for sample, and the same machine after every frame and at the
// end. The state must also load with sound off.
//
//   const std::string parted = kit::sound_round_trip(kit::board_image(24, 8, 16), script, 24);
//   EXPECT_EQ(parted, "");
//
// Used by the fuzz target tests/fuzz/state_round_trip.cpp (bytes from the fuzzer)
// and by the boards' property test (seeded random scripts).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kit {

// A script: byte 0 picks the save point among the ops; then ops of four bytes
// {kind, a, b, v}, kind % 8:
//   0-2  a sound register $4000 + a % 24 ($4014 and $4016 stand for $4015 and $4017) = v
//   3    a board register = v: one of the board's sound ports (sound_ports, when b is
//        even) or an address made of a and b in the ranges boards decode
//   4    v % 4 + 1 frames
//   5    a frame, then $4015 = v with bit 4 set (after $4013 = 0 when b has bit 2)
//   6    a read of $4015, or of the board's $4018-$7FFF (b odd), address from a and b
//   7    a frame
// At most kRoundTripOps ops are taken and kRoundTripFrames frames run.
constexpr size_t kRoundTripOps = 600;
constexpr int kRoundTripFrames = 600;

// The board's sound-chip registers, as the machine's CPU writes them (none for
// boards without a chip).
const std::vector<uint16_t>& sound_ports(int mapper);

// "" when the machine that loaded went on like the one that saved, else what
// parted (or why the save or a load failed). Call it on no live machine (the
// CPU and the sound core are the program's).
std::string sound_round_trip(const std::vector<uint8_t>& image, std::span<const uint8_t> script, int mapper);

}  // namespace kit
