// The 6502 interpreter: one switch on the opcode byte, registers and flags in
// locals, memory reached through the paths below.
//
// Code is fetched through a region (core/cpu_code_region.h), and the program
// counter is an offset into the current region. Every instruction start
// compares the offset with the last start that still has three bytes in the
// region; only past it is the page table consulted again, and an instruction
// straddling two regions (or $FFFF/$0000) is copied into a three-byte stitch
// buffer so its operand bytes come from the right memory without reading past
// either region. Backward jumps and branches hand the loop they close to the
// idle-loop detector (core/cpu_idle_loop.h).
#include <cstdint>
#include <limits>

#include "core/cpu_code_region.h"
#include "core/cpu_context.h"
#include "core/cpu_idle_loop.h"

// The one processor state that every entry point acts on; cpu_execute copies its registers into
// locals and writes them back only when the run ends.
cpu_context g_cpu_context;
// Static storage, zero until written, that stands in for unmapped pages so fetches and reads
// through them yield zero bytes.
uint8_t g_cpu_dummy_page[kCpuPageSize];
uint8_t* g_cpu_zero_page;
uint8_t* g_cpu_stack_page;
// Points at s_live.pc during a run and is set back to null at its end; cpu_rebase_live_pc tests it
// to know whether a run is active.
uintptr_t* g_cpu_live_pc;
uintptr_t* g_cpu_live_page_base;
cpu_quiet_read_fn g_cpu_quiet_read;

#if defined(__GNUC__)
// Forces inlining of the small helper lambdas that every opcode case uses.
#define LX_INLINE __attribute__((always_inline))
#define LX_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define LX_INLINE
#define LX_UNLIKELY(x) (x)
#endif

namespace {

// The two words handed to handlers: pc is the host address of the next code byte and base is the
// host address that 6502 address 0 would have in the current region, so pc - base is the 6502
// program counter.
struct live_words {
    uintptr_t pc;
    uintptr_t base;
};
// One copy shared by all runs; it has static storage so the pointers published in g_cpu_live_pc
// stay valid.
live_words s_live;

// Fallbacks for a context with no handler table or with no function in its first entry: reads give
// 0 and writes are dropped.
uint8_t unmapped_read(uint32_t) { return 0; }
void unmapped_write(uint32_t, uint8_t) {}

// Clamps the 64-bit budget arithmetic back into the int32 range of the interface.
inline int32_t saturate32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// A code window: mem[0] is the byte at 6502 address mem_addr, the PC is mem_addr + off, and
// fast_max is the highest off at which three bytes still lie inside mem.
struct code_region {
    const uint8_t* mem;
    uint32_t mem_addr;
    uint32_t off;
    uint32_t fast_max;
};

// Instruction start beyond the region's last whole instruction: resolve the
// page again, and copy an instruction that runs over the region's end (or
// over $FFFF) into the stitch buffer. Kept out of line so the hot loop keeps
// its registers.
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
code_region next_region(uint32_t t, uint8_t* stitch) {
    // Example: t = $C7FF on page 6 gives mem_addr $C000 and off $7FF, within fast_max $1FFD; t =
    // $DFFE gives off $1FFE, past it, so the bytes at $DFFE, $DFFF and $E000 are copied from two
    // pages. For t = $FFFF the operands come from $0000 and $0001.
    const uint32_t k = t >> 13;
    code_region r{cpu_page_or_dummy(g_cpu_context.page[k]), t & cpu_region_mask(k), 0, cpu_region_last_fast(k)};
    r.off = t - r.mem_addr;
    if (r.off > r.fast_max) {
        stitch[0] = cpu_code_byte(t);
        stitch[1] = cpu_code_byte(t + 1);
        stitch[2] = cpu_code_byte(t + 2);
        // The stitch window has fast_max 0, so once the instruction at offset 0 has been fetched
        // the next loop pass comes back here at the real PC and returns to real memory.
        r = {stitch, t, 0, 0};
    }
    return r;
}

// Called at the start of every run and on every rebase, so that rd() can index page[] for
// $8000-$FFFF without a null check.
void normalise_pages() {
    for (auto& p : g_cpu_context.page)
        if (!p) p = g_cpu_dummy_page;
}

}  // namespace

// Uses the same mapping as instruction fetches, including the 2 KB mirror: $1801 reads offset $001
// of page 0.
uint8_t cpu_peek_code(uint32_t address) { return cpu_code_byte(address); }

// After a bank switch, recovers the 6502 PC from the old words, then rebuilds base from the new
// page pointer so that pc - base still gives the same address, now in the new bank.
void cpu_rebase_live_pc() {
    normalise_pages();
    if (!g_cpu_live_pc) return;
    // Example: a = $C123 gives k = 6 and region start $C000, so base becomes page[6] - $C000 and
    // pc becomes page[6] + $123.
    const uint32_t a = static_cast<uint32_t>(*g_cpu_live_pc - *g_cpu_live_page_base) & 0xFFFF;
    const uint32_t k = a >> 13;
    // Integer host addresses: the base may lie outside any object.
    const uintptr_t base = reinterpret_cast<uintptr_t>(g_cpu_context.page[k]) - (a & cpu_region_mask(k));
    *g_cpu_live_page_base = base;
    *g_cpu_live_pc = base + a;
}

// Runs from c.pc until the budget is spent, with registers and flags in locals; handlers see the
// PC only through s_live, and the state is written back to g_cpu_context only at the end.
int32_t cpu_execute(int32_t requested) {
    cpu_context& c = g_cpu_context;
    normalise_pages();

    // Falls back to page 0 when cpu_set_context has not set the cached pointers.
    uint8_t* const zp = g_cpu_zero_page ? g_cpu_zero_page : c.page[0];
    uint8_t* const stk = g_cpu_stack_page ? g_cpu_stack_page : c.page[0] + 0x100;
    // Resolved once per run, so a change to c.read_handlers or c.write_handlers made during a run
    // takes effect only in the next run.
    const cpu_read_fn rh =
        (c.read_handlers && c.read_handlers->handler.read) ? c.read_handlers->handler.read : unmapped_read;
    const cpu_write_fn wh =
        (c.write_handlers && c.write_handlers->handler.write) ? c.write_handlers->handler.write : unmapped_write;

    uint8_t a = c.a, x = c.x, y = c.y, s = c.s;
    // N is bit 7 of fn, Z is set when fz is 0; the others are 0 or 1.
    uint8_t fn = c.p, fz = static_cast<uint8_t>(~c.p & 0x02);
    // Example: p = $E5 unpacks to fc = 1, fv = 1, fi = 1, fb = 0, fn = $E5 (N set) and fz = 2 (Z
    // clear).
    uint8_t fc = c.p & 1, fv = (c.p >> 6) & 1, fi = (c.p >> 2) & 1, fb = (c.p >> 4) & 1;

    // Budget arithmetic in 64 bits: stall counts come from saved states.
    int64_t budget = requested;

    const uint8_t* mem = nullptr;  // current code region
    uint32_t mem_addr = 0;         // 6502 address of mem[0]
    uint32_t off = 0;              // program counter = mem_addr + off
    uint32_t fast_max = 0;         // last offset with a whole instruction inside the region
    uint8_t stitch[3];

    // Masked because a stitch window near $FFFF can push mem_addr + off past it: mem_addr $FFFE
    // with off 3 gives $0001.
    auto cur_pc = [&]() LX_INLINE -> uint32_t { return (mem_addr + off) & 0xFFFF; };

    // Example: t = $0A05 lies on page 0, so mem_addr is $0800 and off is $205 into the 2 KB RAM; t
    // = $8004 gives mem_addr $8000 and off 4.
    auto set_region = [&](uint32_t t) LX_INLINE {
        const uint32_t k = t >> 13;
        mem = cpu_page_or_dummy(c.page[k]);
        mem_addr = t & cpu_region_mask(k);
        off = t - mem_addr;
        fast_max = cpu_region_last_fast(k);
    };

    // Rebuilds the status byte from the split flags, always with bit 5 set and D clear; b supplies
    // bit 4 (1 for PHP and BRK, 0 for an IRQ, fb for the final write-back).
    auto pack = [&](uint8_t b) LX_INLINE -> uint8_t {
        return static_cast<uint8_t>((fn & 0x80) | (fv << 6) | 0x20 | (b << 4) | (fi << 2) | (fz ? 0 : 2) | fc);
    };

    // Same page-7 lookup as in cpu_context.cpp, read through the current mapping.
    auto vector = [&](uint32_t v) LX_INLINE -> uint32_t {
        const uint8_t* p7 = cpu_page_or_dummy(c.page[7]);
        return p7[v & 0x1FFF] | (p7[(v + 1) & 0x1FFF] << 8);
    };

    // Clears irq_pending, so a pending IRQ is taken once and stays gone until the machine sets it
    // again.
    auto take_irq = [&](uint32_t ret) LX_INLINE {
        stk[s--] = static_cast<uint8_t>(ret >> 8);
        stk[s--] = static_cast<uint8_t>(ret);
        stk[s--] = pack(0);
        fb = 0;
        fi = 1;
        c.irq_pending = 0;
        set_region(vector(0xFFFE));
        budget -= 7;
    };

    // Handler calls publish the program counter (already past the whole
    // instruction) and pick up a re-base made by the handler.
    auto publish = [&]() LX_INLINE {
        // For a stitch window mem is the stitch buffer, so the published base is not a page base;
        // a rebase still recovers the right PC from pc - base.
        s_live.pc = reinterpret_cast<uintptr_t>(mem) + off;
        s_live.base = reinterpret_cast<uintptr_t>(mem) - mem_addr;
    };
    // Only a handler that called cpu_rebase_live_pc changes s_live.base; the PC is then resolved
    // again in the new bank. If page[] was rewritten without a rebase, the current region is kept.
    auto resync = [&]() LX_INLINE {
        if (LX_UNLIKELY(s_live.base != reinterpret_cast<uintptr_t>(mem) - mem_addr))
            set_region(static_cast<uint32_t>(s_live.pc - s_live.base) & 0xFFFF);
    };

    // Three paths: the 2 KB RAM directly, $8000-$FFFF straight from page[] with no handler, and
    // $0800-$7FFF through the read handler. Data reads of the RAM mirror, such as $1800, therefore
    // reach the handler, while code fetches of $1800 read RAM.
    auto rd = [&](uint32_t ea) LX_INLINE -> uint8_t {
        if (ea < kCpuRamSize) return zp[ea];
        // Relies on page[] holding no null, which normalise_pages establishes.
        if (ea >= 0x8000) return c.page[ea >> 13][ea & 0x1FFF];
        publish();
        const uint8_t v = rh(ea);
        resync();
        return v;
    };
    // Only $0000-$07FF is written directly; every other address, ROM pages included, reaches the
    // write handler.
    auto wr = [&](uint32_t ea, uint8_t v) LX_INLINE {
        if (ea < kCpuRamSize) {
            zp[ea] = v;
            return;
        }
        publish();
        wh(ea, v);
        resync();
    };

    // After a jump or taken branch back to t, with the budget left > 0.
    auto skip_idle = [&](uint32_t t) LX_INLINE { cpu_skip_idle_loop(t, zp, a, x, y, fn, fz, fc, fv, budget); };

    // Binary add only, as D is not kept. V is set when both inputs share a sign that the result
    // lacks: $50 + $50 + 0 = $A0 gives V = 1, C = 0; $FF + $01 + 0 gives $00 with C = 1 and V = 0.
    auto adc = [&](uint8_t m) LX_INLINE {
        const unsigned sum = a + m + fc;
        fv = static_cast<uint8_t>(((~(a ^ m) & (a ^ sum)) >> 7) & 1);
        fc = static_cast<uint8_t>(sum >> 8);
        a = static_cast<uint8_t>(sum);
        fn = fz = a;
    };
    // C is the unsigned r >= m; N and Z come from r - m. Example: r = $10 and m = $20 give C = 0
    // and fn = $F0, so N is set.
    auto cmp = [&](uint8_t r, uint8_t m) LX_INLINE {
        fc = r >= m;
        fn = fz = static_cast<uint8_t>(r - m);
    };

    // Masked in case a saved state holds a pc above $FFFF.
    set_region(c.pc & 0xFFFF);

    // Interrupt at entry.
    if (c.irq_pending && budget != 0 && !fi) take_irq(cur_pc());

    // Stall cycles. Nothing subtracts from the stall, so a negative count can
    // only come from a damaged saved state; it would hand the run up to 2^31
    // extra cycles, so it is dropped.
    if (c.stall_cycles < 0) c.stall_cycles = 0;
    // The IRQ above is paid for before the stall. Example: budget 10 and stall 25 burn all 10 and
    // leave a stall of 15; the loop then never runs and the call returns 10.
    if (c.stall_cycles != 0 && budget != 0) {
        const int64_t n = budget < c.stall_cycles ? budget : c.stall_cycles;
        c.stall_cycles = saturate32(c.stall_cycles - n);
        budget -= n;
    }

    // The words are filled before the pointers are exposed, so a rebase during the run finds them
    // valid.
    publish();
    g_cpu_live_pc = &s_live.pc;
    g_cpu_live_page_base = &s_live.base;

// No bounds checks; the fast_max test at each instruction start keeps the up to three bytes of an
// instruction inside mem.
#define FETCH() (mem[off++])
// Little-endian: the first operand byte is the low byte.
#define FETCH16() (off += 2, static_cast<uint32_t>(mem[off - 2]) | (static_cast<uint32_t>(mem[off - 1]) << 8))

#define AM_ZP const uint32_t ea = FETCH();
// Indexed zero-page modes wrap within page 0: operand $F0 with x = $20 gives $10.
#define AM_ZPX const uint32_t ea = static_cast<uint8_t>(FETCH() + x);
#define AM_ZPY const uint32_t ea = static_cast<uint8_t>(FETCH() + y);
#define AM_ABS const uint32_t ea = FETCH16();
// One extra cycle when indexing crosses a page, which shows as a low result byte below the index:
// $12F0 + $20 = $1310, and $10 < $20, so one more cycle.
#define AM_ABX                                       \
    const uint32_t ea = (FETCH16() + x) & 0xFFFF;    \
    budget -= (ea & 0xFF) < x;
#define AM_ABY                                       \
    const uint32_t ea = (FETCH16() + y) & 0xFFFF;    \
    budget -= (ea & 0xFF) < y;
// The pointer is read directly from RAM and wraps within page 0: zz = $FF takes its high byte from
// $00.
#define AM_IZX                                              \
    const uint32_t zz = static_cast<uint8_t>(FETCH() + x);  \
    const uint32_t ea = zp[zz] | (zp[(zz + 1) & 0xFF] << 8);
// Same zero-page pointer wrap as AM_IZX, then y is added with the page-cross cycle.
#define AM_IZY                                                                   \
    const uint32_t zz = FETCH();                                                 \
    const uint32_t ea = ((zp[zz] | (zp[(zz + 1) & 0xFF] << 8)) + y) & 0xFFFF;    \
    budget -= (ea & 0xFF) < y;

// Zero-page operands skip rd(): every ea here is below $100.
#define READ_ZP(op, cyc, AM, BODY) \
    case op: {                     \
        AM;                        \
        const uint8_t m = zp[ea];  \
        BODY;                      \
        budget -= cyc;             \
        break;                     \
    }
// Other data reads go through rd(), so $0800-$7FFF reaches the read handler.
#define READ_MEM(op, cyc, AM, BODY) \
    case op: {                      \
        AM;                         \
        const uint8_t m = rd(ea);   \
        BODY;                       \
        budget -= cyc;              \
        break;                      \
    }
// The operand is the next code byte, so it comes from the code window, the stitch buffer included.
#define READ_IMM(op, BODY)          \
    case op: {                      \
        const uint8_t m = FETCH();  \
        BODY;                       \
        budget -= 2;                \
        break;                      \
    }
#define STORE_ZP(op, cyc, AM, VAL)         \
    case op: {                             \
        AM;                                \
        zp[ea] = static_cast<uint8_t>(VAL); \
        budget -= cyc;                     \
        break;                             \
    }
#define STORE_MEM(op, cyc, AM, VAL)         \
    case op: {                              \
        AM;                                 \
        wr(ea, static_cast<uint8_t>(VAL));  \
        budget -= cyc;                      \
        break;                              \
    }
// The address is always below $100, so both the read and the write go straight to RAM.
#define RMW_ZP(op, cyc, AM, BODY) \
    case op: {                    \
        AM;                       \
        uint8_t m = zp[ea];       \
        BODY;                     \
        zp[ea] = m;               \
        budget -= cyc;            \
        break;                    \
    }
// One rd() and one wr() per instruction, so a handler sees a single read followed by a single
// write of the changed value.
#define RMW_MEM(op, cyc, AM, BODY) \
    case op: {                     \
        AM;                        \
        uint8_t m = rd(ea);        \
        BODY;                      \
        wr(ea, m);                 \
        budget -= cyc;             \
        break;                     \
    }
// Taken: 3 cycles when the target is on the same 256-byte page as the next instruction (off just
// moves; from a stitch window the next fetch then leaves it), 4 with a new region otherwise.
// Example: a branch at $80FD with d = +2 gives nx = $80FF and t = $8101, different pages, 4
// cycles. Backward taken branches with budget left go to the idle-loop detector.
#define BRANCH(op, cond)                                        \
    case op: {                                                  \
        const int8_t d = static_cast<int8_t>(FETCH());          \
        if (cond) {                                             \
            const uint32_t nx = cur_pc();                       \
            const uint32_t t = (nx + d) & 0xFFFF;               \
            if ((t ^ nx) & 0xFF00) {                            \
                set_region(t);                                  \
                budget -= 4;                                    \
            } else {                                            \
                off += static_cast<uint32_t>(int32_t{d});       \
                budget -= 3;                                    \
            }                                                   \
            if (d < 0 && budget > 0) skip_idle(t);              \
        } else {                                                \
            budget -= 2;                                        \
        }                                                       \
        break;                                                  \
    }

// The eight-mode families of ORA, AND, EOR, ADC, LDA, CMP, SBC.
#define GROUP_READ(base, BODY)                  \
    READ_MEM(base + 0x01, 6, AM_IZX, BODY)      \
    READ_ZP(base + 0x05, 3, AM_ZP, BODY)        \
    READ_IMM(base + 0x09, BODY)                 \
    READ_MEM(base + 0x0D, 4, AM_ABS, BODY)      \
    READ_MEM(base + 0x11, 5, AM_IZY, BODY)      \
    READ_ZP(base + 0x15, 4, AM_ZPX, BODY)       \
    READ_MEM(base + 0x19, 4, AM_ABY, BODY)      \
    READ_MEM(base + 0x1D, 4, AM_ABX, BODY)
// ASL, ROL, LSR, ROR, DEC, INC memory forms.
#define GROUP_RMW(base, BODY)                   \
    RMW_ZP(base + 0x06, 5, AM_ZP, BODY)         \
    RMW_MEM(base + 0x0E, 6, AM_ABS, BODY)       \
    RMW_ZP(base + 0x16, 6, AM_ZPX, BODY)        \
    RMW_MEM(base + 0x1E, 7, AM_ABX, BODY)
// SLO, RLA, SRE, RRA, DCP, ISB.
#define GROUP_URMW(base, BODY)                  \
    RMW_MEM(base + 0x03, 8, AM_IZX, BODY)       \
    RMW_ZP(base + 0x07, 5, AM_ZP, BODY)         \
    RMW_MEM(base + 0x0F, 6, AM_ABS, BODY)       \
    RMW_MEM(base + 0x13, 8, AM_IZY, BODY)       \
    RMW_ZP(base + 0x17, 6, AM_ZPX, BODY)        \
    RMW_MEM(base + 0x1B, 7, AM_ABY, BODY)       \
    RMW_MEM(base + 0x1F, 7, AM_ABX, BODY)

// N and Z both come from the same result byte.
#define NZ(r) fn = fz = (r)
#define B_ORA a |= m; NZ(a)
#define B_AND a &= m; NZ(a)
#define B_EOR a ^= m; NZ(a)
#define B_ADC adc(m)
// Subtracts by adding the one's complement, with carry as not-borrow: A = $05, m = $03 and C = 1
// give $05 + $FC + 1 = $102, so A = $02 and C = 1.
#define B_SBC adc(static_cast<uint8_t>(m ^ 0xFF))
#define B_LDA a = m; NZ(a)
#define B_LDX x = m; NZ(x)
#define B_LDY y = m; NZ(y)
#define B_LAX a = x = m; NZ(a)
#define B_CMP cmp(a, m)
#define B_CPX cmp(x, m)
#define B_CPY cmp(y, m)
// Z comes from A & m, while N and V copy bits 7 and 6 of m itself.
#define B_BIT fz = a & m; fn = m; fv = (m >> 6) & 1

#define M_ASL fc = m >> 7; m = static_cast<uint8_t>(m << 1); NZ(m)
#define M_LSR fc = m & 1; m >>= 1; NZ(m)
// The old value is kept so that the carry out is its bit 7 while the old carry enters at bit 0.
#define M_ROL { const uint8_t o = m; m = static_cast<uint8_t>((m << 1) | fc); fc = o >> 7; } NZ(m)
#define M_ROR { const uint8_t o = m; m = static_cast<uint8_t>((m >> 1) | (fc << 7)); fc = o & 1; } NZ(m)
#define M_INC ++m; NZ(m)
#define M_DEC --m; NZ(m)
// Undocumented combinations: shift or rotate memory and then merge the result into A; DCP compares
// A with the decremented value and ISB subtracts the incremented one.
#define M_SLO fc = m >> 7; m = static_cast<uint8_t>(m << 1); a |= m; NZ(a)
#define M_RLA { const uint8_t o = m; m = static_cast<uint8_t>((m << 1) | fc); fc = o >> 7; } a &= m; NZ(a)
#define M_SRE fc = m & 1; m >>= 1; a ^= m; NZ(a)
#define M_RRA { const uint8_t o = m; m = static_cast<uint8_t>((m >> 1) | (fc << 7)); fc = o & 1; } adc(m)
#define M_DCP --m; cmp(a, m)
#define M_ISB ++m; adc(static_cast<uint8_t>(m ^ 0xFF))

    // Only whole instructions run, so the last one can leave the budget negative; that overshoot
    // is part of the count returned.
    while (budget > 0) {
        // Past fast_max the next instruction might not fit in mem, so the page is resolved again
        // or its bytes are stitched.
        if (LX_UNLIKELY(off > fast_max)) {
            const code_region r = next_region(cur_pc(), stitch);
            mem = r.mem;
            mem_addr = r.mem_addr;
            off = r.off;
            fast_max = r.fast_max;
        }
        const uint8_t op = FETCH();
        switch (op) {
            GROUP_READ(0x00, B_ORA)
            GROUP_READ(0x20, B_AND)
            GROUP_READ(0x40, B_EOR)
            GROUP_READ(0x60, B_ADC)
            GROUP_READ(0xA0, B_LDA)
            GROUP_READ(0xC0, B_CMP)
            GROUP_READ(0xE0, B_SBC)
            READ_IMM(0xEB, B_SBC)

            GROUP_RMW(0x00, M_ASL)
            GROUP_RMW(0x20, M_ROL)
            GROUP_RMW(0x40, M_LSR)
            GROUP_RMW(0x60, M_ROR)
            GROUP_RMW(0xC0, M_DEC)
            GROUP_RMW(0xE0, M_INC)

            GROUP_URMW(0x00, M_SLO)
            GROUP_URMW(0x20, M_RLA)
            GROUP_URMW(0x40, M_SRE)
            GROUP_URMW(0x60, M_RRA)
            GROUP_URMW(0xC0, M_DCP)
            GROUP_URMW(0xE0, M_ISB)

            // Accumulator shifts.
            case 0x0A: { uint8_t m = a; M_ASL; a = m; budget -= 2; break; }
            case 0x2A: { uint8_t m = a; M_ROL; a = m; budget -= 2; break; }
            case 0x4A: { uint8_t m = a; M_LSR; a = m; budget -= 2; break; }
            case 0x6A: { uint8_t m = a; M_ROR; a = m; budget -= 2; break; }

            // Stores.
            STORE_MEM(0x81, 6, AM_IZX, a)
            STORE_ZP(0x85, 3, AM_ZP, a)
            STORE_MEM(0x8D, 4, AM_ABS, a)
            STORE_MEM(0x91, 6, AM_IZY, a)
            STORE_ZP(0x95, 4, AM_ZPX, a)
            STORE_MEM(0x99, 5, AM_ABY, a)
            STORE_MEM(0x9D, 5, AM_ABX, a)
            STORE_ZP(0x86, 3, AM_ZP, x)
            STORE_MEM(0x8E, 4, AM_ABS, x)
            STORE_ZP(0x96, 4, AM_ZPY, x)
            STORE_ZP(0x84, 3, AM_ZP, y)
            STORE_MEM(0x8C, 4, AM_ABS, y)
            STORE_ZP(0x94, 4, AM_ZPX, y)
            STORE_MEM(0x83, 6, AM_IZX, a & x)
            STORE_ZP(0x87, 3, AM_ZP, a & x)
            STORE_MEM(0x8F, 4, AM_ABS, a & x)
            STORE_ZP(0x97, 4, AM_ZPY, a & x)

            // Loads and compares outside the eight-mode families.
            READ_IMM(0xA2, B_LDX)
            READ_ZP(0xA6, 3, AM_ZP, B_LDX)
            READ_MEM(0xAE, 4, AM_ABS, B_LDX)
            READ_ZP(0xB6, 4, AM_ZPY, B_LDX)
            READ_MEM(0xBE, 4, AM_ABY, B_LDX)
            READ_IMM(0xA0, B_LDY)
            READ_ZP(0xA4, 3, AM_ZP, B_LDY)
            READ_MEM(0xAC, 4, AM_ABS, B_LDY)
            READ_ZP(0xB4, 4, AM_ZPX, B_LDY)
            READ_MEM(0xBC, 4, AM_ABX, B_LDY)
            READ_MEM(0xA3, 6, AM_IZX, B_LAX)
            READ_ZP(0xA7, 3, AM_ZP, B_LAX)
            READ_MEM(0xAF, 4, AM_ABS, B_LAX)
            READ_MEM(0xB3, 5, AM_IZY, B_LAX)
            READ_ZP(0xB7, 4, AM_ZPY, B_LAX)
            READ_MEM(0xBF, 4, AM_ABY, B_LAX)
            READ_IMM(0xE0, B_CPX)
            READ_ZP(0xE4, 3, AM_ZP, B_CPX)
            READ_MEM(0xEC, 4, AM_ABS, B_CPX)
            READ_IMM(0xC0, B_CPY)
            READ_ZP(0xC4, 3, AM_ZP, B_CPY)
            READ_MEM(0xCC, 4, AM_ABS, B_CPY)
            READ_ZP(0x24, 3, AM_ZP, B_BIT)
            READ_MEM(0x2C, 4, AM_ABS, B_BIT)
            READ_MEM(0xBB, 4, AM_ABY, a = x = s = m & s; NZ(a))

            // Immediate-only undocumented operations.
            case 0x0B:
            // $0B and $2B: AND with the operand, then C copies the new bit 7.
            case 0x2B: { a &= FETCH(); NZ(a); fc = a >> 7; budget -= 2; break; }
            // AND with the operand, then a logical shift right of A.
            case 0x4B: { const uint8_t t = a & FETCH(); fc = t & 1; a = t >> 1; NZ(a); budget -= 2; break; }
            // AND, then rotate right through carry, but C and V come from bits 6 and 5 of the
            // result: A & operand = $C0 with C = 0 gives A = $60, C = 1 and V = 0.
            case 0x6B: {
                const uint8_t t = a & FETCH();
                a = static_cast<uint8_t>((t >> 1) | (fc << 7));
                NZ(a);
                fc = (a >> 6) & 1;
                fv = ((a >> 6) ^ (a >> 5)) & 1;
                budget -= 2;
                break;
            }
            // The OR sets every bit of A except bits 0 and 4, so only those bits of A affect the
            // result.
            case 0x8B: { a = (a | 0xEE) & x & FETCH(); NZ(a); budget -= 2; break; }
            case 0xAB: { a = x = (a | 0xEE) & FETCH(); NZ(a); budget -= 2; break; }
            // (A & X) minus the operand goes into X with compare rules: C means no borrow and V is
            // untouched. A & X = $05 with operand $07 gives X = $FE and C = 0.
            case 0xCB: {
                const uint8_t m = FETCH();
                const uint8_t t = a & x;
                fc = t >= m;
                x = static_cast<uint8_t>(t - m);
                NZ(x);
                budget -= 2;
                break;
            }

            // Stores masked by the high byte of the address plus one.
            case 0x93: { AM_IZY; wr(ea, a & x & static_cast<uint8_t>((ea >> 8) + 1)); budget -= 6; break; }
            // Example: ea = $12F0 masks the stored value with $13.
            case 0x9F: { AM_ABY; wr(ea, a & x & static_cast<uint8_t>((ea >> 8) + 1)); budget -= 5; break; }
            case 0x9E: { AM_ABY; wr(ea, x & static_cast<uint8_t>((ea >> 8) + 1)); budget -= 5; break; }
            case 0x9C: { AM_ABX; wr(ea, y & static_cast<uint8_t>((ea >> 8) + 1)); budget -= 5; break; }
            // Also loads S with A & X before storing.
            case 0x9B: { AM_ABY; s = a & x; wr(ea, s & static_cast<uint8_t>((ea >> 8) + 1)); budget -= 5; break; }

            // Register operations.
            case 0xAA: x = a; NZ(x); budget -= 2; break;
            case 0xA8: y = a; NZ(y); budget -= 2; break;
            case 0x8A: a = x; NZ(a); budget -= 2; break;
            case 0x98: a = y; NZ(a); budget -= 2; break;
            case 0xBA: x = s; NZ(x); budget -= 2; break;
            // The only transfer here that leaves N and Z unchanged.
            case 0x9A: s = x; budget -= 2; break;
            case 0xE8: ++x; NZ(x); budget -= 2; break;
            case 0xC8: ++y; NZ(y); budget -= 2; break;
            case 0xCA: --x; NZ(x); budget -= 2; break;
            case 0x88: --y; NZ(y); budget -= 2; break;

            // Flags. D does not exist: CLD and SED share the NOP case.
            case 0x18: fc = 0; budget -= 2; break;
            case 0x38: fc = 1; budget -= 2; break;
            case 0x78: fi = 1; budget -= 2; break;
            case 0xB8: fv = 0; budget -= 2; break;
            case 0x58:
                fi = 0;
                budget -= 2;
                if (c.irq_pending && budget > 0) take_irq(cur_pc());
                break;

            // Stack.
            case 0x48: stk[s--] = a; budget -= 3; break;
            // The pushed copy always has B set.
            case 0x08: stk[s--] = pack(1); budget -= 3; break;
            case 0x68: a = stk[++s]; NZ(a); budget -= 4; break;
            // D and bit 5 of the pulled byte are dropped; pack() puts bit 5 back on the next push.
            case 0x28: {
                const uint8_t p = stk[++s];
                fn = p;
                fz = static_cast<uint8_t>(~p & 0x02);
                fv = (p >> 6) & 1;
                fb = (p >> 4) & 1;
                fi = (p >> 2) & 1;
                fc = p & 1;
                budget -= 4;
                break;
            }

            // Control transfer.
            BRANCH(0x10, !(fn & 0x80))
            BRANCH(0x30, fn & 0x80)
            BRANCH(0x50, !fv)
            BRANCH(0x70, fv)
            BRANCH(0x90, !fc)
            BRANCH(0xB0, fc)
            BRANCH(0xD0, fz)
            BRANCH(0xF0, !fz)

            case 0x4C: {
                const uint32_t t = FETCH16();
                // JMP is three bytes, so the instruction started at the current PC minus 3.
                const uint32_t from = (cur_pc() - 3) & 0xFFFF;
                set_region(t);
                budget -= 3;
                // Self-loop: the budget is cut in 3-cycle steps to 1..3, so the last pass runs one
                // more JMP and the overshoot stays under 3. Example: 10 left becomes 1, the next
                // JMP leaves -2.
                if (t == from) {
                    // A jump to itself changes nothing but the budget.
                    if (budget > 0) budget -= (budget - 1) / 3 * 3;
                } else if (t < from && budget > 0) {
                    skip_idle(t);
                }
                break;
            }
            // The pointer is read as code bytes (page table, no handlers), and its high byte comes
            // from the same 256-byte page: pointer $02FF reads $02FF and then $0200.
            case 0x6C: {
                const uint32_t p = FETCH16();
                const uint32_t lo = cpu_code_byte(p);
                const uint32_t hi = cpu_code_byte((p & 0xFF00) | ((p + 1) & 0xFF));
                set_region(lo | (hi << 8));
                budget -= 5;
                break;
            }
            // Pushes the address of the JSR's last byte, high byte first; RTS adds the one back.
            case 0x20: {
                const uint32_t t = FETCH16();
                const uint32_t ret = (cur_pc() - 1) & 0xFFFF;
                stk[s--] = static_cast<uint8_t>(ret >> 8);
                stk[s--] = static_cast<uint8_t>(ret);
                set_region(t);
                budget -= 6;
                break;
            }
            // Pulls low then high and adds one, wrapping $FFFF to $0000.
            case 0x60: {
                const uint32_t lo = stk[++s];
                const uint32_t hi = stk[++s];
                set_region(((lo | (hi << 8)) + 1) & 0xFFFF);
                budget -= 6;
                break;
            }
            case 0x40: {
                const uint8_t p = stk[++s];
                fn = p;
                fz = static_cast<uint8_t>(~p & 0x02);
                fv = (p >> 6) & 1;
                fb = (p >> 4) & 1;
                fi = (p >> 2) & 1;
                fc = p & 1;
                const uint32_t lo = stk[++s];
                const uint32_t hi = stk[++s];
                set_region(lo | (hi << 8));
                budget -= 6;
                if (!fi && c.irq_pending && budget > 0) take_irq(cur_pc());
                break;
            }
            // Pushes PC + 2 with B set, sets B and I, and enters through $FFFE like an IRQ but
            // leaves irq_pending alone.
            case 0x00: {
                ++off;  // the byte after BRK is skipped
                const uint32_t ret = cur_pc();
                stk[s--] = static_cast<uint8_t>(ret >> 8);
                stk[s--] = static_cast<uint8_t>(ret);
                stk[s--] = pack(1);
                fb = 1;
                fi = 1;
                set_region(vector(0xFFFE));
                budget -= 7;
                break;
            }

            // NOPs; none of them reads memory.
            case 0xEA: case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xFA:
            case 0xD8: case 0xF8:
                budget -= 2;
                break;
            // Immediate and zero-page NOPs skip their operand without reading it.
            case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2:
                ++off;
                budget -= 2;
                break;
            case 0x04: case 0x44: case 0x64:
                ++off;
                budget -= 3;
                break;
            case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4:
                ++off;
                budget -= 4;
                break;
            // Absolute NOPs cost 4 with no page-cross cycle.
            case 0x0C: case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC:
                off += 2;
                budget -= 4;
                break;

            // Jam: the processor stays on the opcode and the run ends.
            case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52:
            case 0x62: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2:
                // Stepping off back leaves c.pc on the jam opcode, so another run fetches it and
                // jams again; budget 0 makes the run report exactly the requested cycles.
                c.jammed = 1;
                c.irq_pending = 0;
                --off;
                budget = 0;
                break;
        }
    }

#undef FETCH
#undef FETCH16

    // Written back only after the loop; during the run handlers see the PC through s_live.
    c.pc = cur_pc();
    c.a = a;
    c.x = x;
    c.y = y;
    c.s = s;
    // B goes back as last set by PLP, RTI or BRK, or as it was loaded at entry.
    c.p = pack(fb);
    // Example: requested 100 with a final budget of -3 reports 103 and adds 103 to total_cycles,
    // which wraps modulo 2^32.
    const int64_t used = int64_t{requested} - budget;
    c.total_cycles += static_cast<uint32_t>(used);
    // From here on, cpu_rebase_live_pc only replaces null pages.
    g_cpu_live_pc = nullptr;
    return saturate32(used);
}
