// Save, then load, with sound on, on any listed board. Input: byte 0 picks the board
// (an index into the supported numbers), byte 1 its PRG and CHR sizes; the rest is a
// script of kit::sound_round_trip (support/sound_round_trip.h): sound and board
// writes, frames and re-armed DMC samples, with a state saved at its save point. The
// state must load, with sound on and off, and the machine that loaded it must go on
// like the one that saved it, sample for sample.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "core/board_factory.h"
#include "core/save_paths.h"
#include "support/board_kit.h"
#include "support/sound_round_trip.h"
#include "support/temp_dir.h"

namespace {

// PRG in 16 KB units and CHR in 8 KB units (0 = CHR RAM).
constexpr int kPrgUnits[4] = {2, 8, 16, 3};
constexpr int kChrUnits[4] = {1, 16, 0, 32};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Battery RAM, if a board keeps any, goes to a folder that goes when the fuzzer exits.
    static const kit::temp_dir program("lumivex-fuzz-round-trip");
    static const bool placed = (set_program_folder((program.path() + "/App").c_str()), true);
    (void)placed;
    if (size < 2) return 0;
    const auto numbers = supported_mapper_numbers();
    const uint8_t mapper = numbers[data[0] % numbers.size()];
    const int prg_16k = kPrgUnits[data[1] & 3];
    const int chr_8k = kChrUnits[(data[1] >> 2) & 3];
    const std::string parted =
        kit::sound_round_trip(kit::board_image(mapper, prg_16k, chr_8k), std::span(data + 2, size - 2), mapper);
    if (!parted.empty()) {
        std::fprintf(stderr, "mapper %d, %d x 16 KB PRG, %d x 8 KB CHR: %s\n", mapper, prg_16k, chr_8k, parted.c_str());
        std::abort();
    }
    return 0;
}
