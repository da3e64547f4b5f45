#pragma once
// Idle loops, as the interpreter meets them on a backward jump or branch. A pass
// of a loop from its head t that only reads RAM ($0000-$07FF), PRG ROM ($8000-
// $FFFF) or what the machine calls quiet (for example a status register whose
// read clears only what is clear), writes nothing and comes back to t with
// every register and flag as it found them leaves the machine exactly as it
// was, budget aside: the next pass repeats it cycle for cycle, and so does
// every pass until the budget runs out. Such whole passes are counted off the
// budget at once; the last, partial pass is interpreted as usual, so the run
// stops on the same instruction with the same count. A count-down or count-up
// loop on X or Y (DEX, DEY, INX or INY, then BNE back to it) is counted off
// likewise up to the pass that ends it.
//
// Only the interpreter includes this file: its functions are static so that
// they compile into the interpreter, the skip inlined where it is called.
#include <cstdint>

#include "core/cpu_code_region.h"
#include "core/cpu_context.h"

// What the detector remembers between runs.
struct cpu_idle_loop_cache {
    // Loop heads found not to be idle loops, by their page and address; a stale
    // entry only costs a missed skip.
    uintptr_t busy[256];
    // The last idle loop and the cycles of its pass: with less budget left than
    // one pass there is nothing to count off, so it need not be looked at again.
    uintptr_t idle_key;
    int64_t idle_pass;
};
static cpu_idle_loop_cache s_idle_loops;

constexpr int32_t kCpuLoopNever = -1;  // the code at t can never be an idle loop

// The registers and flags a pass looks at, as the interpreter keeps them: N is
// bit 7 of fn, Z is set when fz is 0, the others are 0 or 1.
struct cpu_loop_regs {
    uint8_t a, x, y, fn, fz, fc, fv;
    bool operator==(const cpu_loop_regs&) const = default;
};

constexpr int kCpuLoopMaxInstructions = 12;  // a waiting loop is short

// The pass check: decodes the few instructions a waiting loop is made of
// (loads, compares, BIT, AND, NOP, JMP and branches) on a copy of the registers
// and flags. Cycles of one pass from t when it is an idle pass for these
// registers; 0 when it is not (for now); kCpuLoopNever when the code itself
// rules it out. Out of line but not cold: a waiting game calls it once a
// scanline.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
static int32_t cpu_idle_pass_cycles(uint32_t t, const uint8_t* zp, uint8_t a, uint8_t x, uint8_t y, uint8_t fn,
                                    uint8_t fz, uint8_t fc, uint8_t fv) {
    const cpu_loop_regs in{a, x, y, fn, fz, fc, fv};
    cpu_loop_regs r = in;
    uint32_t pc = t;
    int32_t cycles = 0;
    // A data read the pass may make (1), one that would have effects now (0)
    // or may always have them (-1).
    auto read = [&](uint32_t ea, uint8_t& m) {
        if (ea < kCpuRamSize) {
            m = zp[ea];
            return 1;
        }
        if (ea >= 0x8000) {
            m = g_cpu_context.page[ea >> 13][ea & 0x1FFF];
            return 1;
        }
        return g_cpu_quiet_read ? g_cpu_quiet_read(ea, &m) : -1;
    };
    // Code bytes through the region of the instruction's first byte, as the
    // interpreter fetches them; only an instruction at a region's end goes
    // through the page table byte by byte.
    const uint8_t* region = nullptr;
    uint32_t region_addr = 0, region_last = 0;
    // Past a conditional branch the path depends on the data, so what stops
    // this pass says nothing about the code at t.
    bool branched = false;
    const int32_t never = kCpuLoopNever;
    for (int i = 0; i < kCpuLoopMaxInstructions; ++i) {
        if (!region || pc - region_addr > region_last) {
            const uint32_t k = pc >> 13;
            region = cpu_page_or_dummy(g_cpu_context.page[k]);
            region_addr = pc & cpu_region_mask(k);
            region_last = cpu_region_last_fast(k);
        }
        uint8_t op, lo, hi;
        if (pc - region_addr <= region_last) {
            const uint8_t* b = region + (pc - region_addr);
            op = b[0];
            lo = b[1];
            hi = b[2];
        } else {
            op = cpu_code_byte(pc);
            lo = cpu_code_byte(pc + 1);
            hi = cpu_code_byte(pc + 2);
        }
        const uint32_t abs = lo | (static_cast<uint32_t>(hi) << 8);
        uint8_t m = 0;
        // The operand of the read instructions: immediate, zero page or absolute.
        auto operand = [&](uint8_t imm_op, uint8_t zp_op, uint8_t abs_op) {
            if (op == imm_op) {
                m = lo;
                cycles += 2;
                pc += 2;
            } else if (op == zp_op) {
                m = zp[lo];
                cycles += 3;
                pc += 2;
            } else if (op == abs_op) {
                const int quiet = read(abs, m);
                if (quiet <= 0) return quiet;
                cycles += 4;
                pc += 3;
            }
            return 1;
        };
        switch (op) {
        case 0xA9: case 0xA5: case 0xAD:
            if (const int q = operand(0xA9, 0xA5, 0xAD); q <= 0) return q < 0 && !branched ? never : 0;
            r.a = r.fn = r.fz = m;
            break;
        case 0xA2: case 0xA6: case 0xAE:
            if (const int q = operand(0xA2, 0xA6, 0xAE); q <= 0) return q < 0 && !branched ? never : 0;
            r.x = r.fn = r.fz = m;
            break;
        case 0xA0: case 0xA4: case 0xAC:
            if (const int q = operand(0xA0, 0xA4, 0xAC); q <= 0) return q < 0 && !branched ? never : 0;
            r.y = r.fn = r.fz = m;
            break;
        case 0xC9: case 0xC5: case 0xCD:
            if (const int q = operand(0xC9, 0xC5, 0xCD); q <= 0) return q < 0 && !branched ? never : 0;
            r.fc = r.a >= m;
            r.fn = r.fz = static_cast<uint8_t>(r.a - m);
            break;
        case 0xE0: case 0xE4: case 0xEC:
            if (const int q = operand(0xE0, 0xE4, 0xEC); q <= 0) return q < 0 && !branched ? never : 0;
            r.fc = r.x >= m;
            r.fn = r.fz = static_cast<uint8_t>(r.x - m);
            break;
        case 0xC0: case 0xC4: case 0xCC:
            if (const int q = operand(0xC0, 0xC4, 0xCC); q <= 0) return q < 0 && !branched ? never : 0;
            r.fc = r.y >= m;
            r.fn = r.fz = static_cast<uint8_t>(r.y - m);
            break;
        case 0x29: case 0x25: case 0x2D:
            if (const int q = operand(0x29, 0x25, 0x2D); q <= 0) return q < 0 && !branched ? never : 0;
            r.a &= m;
            r.fn = r.fz = r.a;
            break;
        case 0x24: case 0x2C:
            if (const int q = operand(0x00, 0x24, 0x2C); q <= 0) return q < 0 && !branched ? never : 0;
            r.fz = r.a & m;
            r.fn = m;
            r.fv = (m >> 6) & 1;
            break;
        case 0xEA:
            cycles += 2;
            pc += 1;
            break;
        case 0x4C:
            cycles += 3;
            pc = abs;
            break;
        case 0x10: case 0x30: case 0x50: case 0x70: case 0x90: case 0xB0: case 0xD0: case 0xF0: {
            bool taken;
            switch (op >> 6) {
            case 0: taken = (r.fn & 0x80) != 0; break;
            case 1: taken = r.fv != 0; break;
            case 2: taken = r.fc != 0; break;
            default: taken = r.fz == 0; break;
            }
            if (!(op & 0x20)) taken = !taken;
            branched = true;
            const uint32_t next = (pc + 2) & 0xFFFF;
            if (taken) {
                const uint32_t target = (next + static_cast<uint32_t>(int32_t{static_cast<int8_t>(lo)})) & 0xFFFF;
                cycles += ((target ^ next) & 0xFF00) ? 4 : 3;
                pc = target;
            } else {
                cycles += 2;
                pc = next;
            }
            break;
        }
        default:
            return branched ? 0 : never;
        }
        pc &= 0xFFFF;
        if (pc == t) return r == in ? cycles : 0;
    }
    return branched ? 0 : never;
}

static inline uintptr_t cpu_loop_key(uint32_t t) {
    return reinterpret_cast<uintptr_t>(g_cpu_context.page[t >> 13]) + t + 1;
}

// After a jump or taken branch back to t, with budget > 0 left: counts off the
// passes that change nothing but the budget (and, for a count loop, its
// register with N and Z). Inline: the interpreter calls it on every backward
// transfer and keeps its registers in locals.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
static inline void cpu_skip_idle_loop(uint32_t t, const uint8_t* zp, uint8_t a, uint8_t& x, uint8_t& y,
                                      uint8_t& fn, uint8_t& fz, uint8_t fc, uint8_t fv, int64_t& budget) {
    cpu_idle_loop_cache& cache = s_idle_loops;
    const uintptr_t key = cpu_loop_key(t);
    uintptr_t& busy = cache.busy[(t ^ (t >> 8)) & 0xFF];
    if (busy == key) return;
    // Each pass of a count loop costs the same until the register reaches 0.
    const uint8_t op = cpu_code_byte(t);
    if ((op == 0xCA || op == 0x88 || op == 0xE8 || op == 0xC8) && cpu_code_byte(t + 1) == 0xD0 &&
        cpu_code_byte(t + 2) == 0xFD) {
        uint8_t& r = (op == 0xCA || op == 0xE8) ? x : y;
        const bool down = op == 0xCA || op == 0x88;
        // Passes from here that end with the branch taken.
        const int64_t taken = down ? ((r - 1) & 0xFF) : ((255 - r) & 0xFF);
        const uint32_t next = (t + 3) & 0xFFFF;
        const int64_t pass = 2 + (((t ^ next) & 0xFF00) ? 4 : 3);
        int64_t n = (budget - 1) / pass;
        if (n > taken) n = taken;
        if (n > 0) {
            r = static_cast<uint8_t>(down ? r - n : r + n);
            fn = fz = r;
            budget -= n * pass;
        }
        return;
    }
    if (key == cache.idle_key && budget <= cache.idle_pass) return;
    const int32_t pass = cpu_idle_pass_cycles(t, zp, a, x, y, fn, fz, fc, fv);
    if (pass > 0) {
        budget -= (budget - 1) / pass * pass;
        cache.idle_key = key;
        cache.idle_pass = pass;
    } else if (pass == kCpuLoopNever) {
        busy = key;
    }
}
