#include "core/cpu_trace.h"

#include <cstdio>

int cpu_instruction_length(uint8_t op) {
    const int lo = op & 0x0F;
    const int row = op >> 4;
    const bool odd_row = row & 1;
    switch (lo) {
        case 0x0:
            if (op == 0x20) return 3;
            if (odd_row || op >= 0x80) return 2;  // branches, immediates
            return 1;                            // BRK, RTI, RTS
        case 0x2:
            return (op == 0xA2 || op == 0x82 || op == 0xC2 || op == 0xE2) ? 2 : 1;
        case 0x8:
        case 0xA:
            return 1;
        case 0x9:
        case 0xB:
            return odd_row ? 3 : 2;
        case 0xC:
        case 0xD:
        case 0xE:
        case 0xF:
            return 3;
        default:
            return 2;
    }
}

std::string cpu_trace_line(const cpu_context& ctx, uint64_t cycle, const char* disassembly, int ppu_line,
                           int ppu_dot) {
    const uint32_t pc = ctx.pc & 0xFFFF;
    const uint8_t op = cpu_peek_code(pc);
    const int len = cpu_instruction_length(op);

    char bytes[16];
    int n = std::snprintf(bytes, sizeof bytes, "%02X", op);
    for (int i = 1; i < len; ++i) n += std::snprintf(bytes + n, sizeof bytes - n, " %02X", cpu_peek_code(pc + i));

    char buf[160];
    int m = std::snprintf(buf, sizeof buf, "%04X  %-10s%-32.32s", pc, bytes, disassembly ? disassembly : "");
    m += std::snprintf(buf + m, sizeof buf - m, "A:%02X X:%02X Y:%02X P:%02X SP:%02X ", ctx.a, ctx.x, ctx.y, ctx.p,
                       ctx.s);
    if (ppu_line >= 0) m += std::snprintf(buf + m, sizeof buf - m, "PPU:%3d,%3d ", ppu_line, ppu_dot);
    std::snprintf(buf + m, sizeof buf - m, "CYC:%llu", static_cast<unsigned long long>(cycle));
    return buf;
}
