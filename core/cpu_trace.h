#pragma once
// One line of an instruction trace in the layout of the usual CPU reference
// logs, describing the instruction about to execute at ctx.pc:
//   "C000  4C F5 C5  <disassembly, 32 wide>A:00 X:00 Y:00 P:24 SP:FD PPU:  0, 21 CYC:7"
// The instruction bytes come from cpu_peek_code (no handler is called). The
// disassembly column is blank-filled unless `disassembly` is given; the PPU
// field appears only when ppu_line >= 0.
#include <cstdint>
#include <string>

#include "core/cpu_context.h"

std::string cpu_trace_line(const cpu_context& ctx, uint64_t cycle, const char* disassembly = nullptr,
                           int ppu_line = -1, int ppu_dot = -1);

// Length in bytes (1-3) of the instruction starting with `opcode`.
int cpu_instruction_length(uint8_t opcode);
