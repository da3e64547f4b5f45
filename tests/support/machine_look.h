#pragma once
// Everything a save state is meant to bring back of a running machine, as one text
// two machines can be compared by: the CPU with its cycle and interrupt position,
// the machine's latches, RAM and the whole battery area, the PPU's registers,
// latches and memories, the visible pages, the board's fields and memory, and the
// sound. Large memories appear as a hash, each under its own name, so a difference
// names the part that differs.
#include <cstddef>
#include <string>

class NES;

namespace kit {

// board_size: bytes of the board object (kit::listed_board::size) whose pages show
// as "B<offset>"; 0 when unknown.
std::string machine_look(NES& nes, size_t board_size = 0);
// A hash of n bytes as text.
std::string hash_text(const void* data, size_t n);

}  // namespace kit
