#pragma once
// The 6502 processor state shared by the machine, the boards, save states and
// the APU, and the interpreter entry points that act on it.
#include <cstddef>
#include <cstdint>

using cpu_read_fn = uint8_t (*)(uint32_t address);
using cpu_write_fn = void (*)(uint32_t address, uint8_t value);

// The function of one handler-table entry. A read table fills `read`, a write
// table fills `write`; both convert implicitly so tables read naturally:
//   { 0x0800, 0xFFFF, cpu_read_handler }, { 0xFFFFFFFF, 0xFFFFFFFF, nullptr }
struct cpu_handler_fn {
    cpu_read_fn read = nullptr;
    cpu_write_fn write = nullptr;

    constexpr cpu_handler_fn() = default;
    constexpr cpu_handler_fn(std::nullptr_t) {}
    constexpr cpu_handler_fn(cpu_read_fn r) : read(r) {}
    constexpr cpu_handler_fn(cpu_write_fn w) : write(w) {}
};

// One entry of a handler table. A table ends with first = last = 0xFFFFFFFF
// and no function. The interpreter calls only the first entry's function and
// does not look at the ranges.
struct cpu_mem_handler {
    uint32_t first;
    uint32_t last;
    cpu_handler_fn handler;
};

constexpr uint32_t kCpuHandlerEnd = 0xFFFFFFFF;
constexpr uint32_t kCpuPageSize = 0x2000;  // 8 KB
constexpr uint32_t kCpuRamSize = 0x0800;   // page 0 is the 2 KB RAM, mirrored to $1FFF

// Copied whole by cpu_get_context / cpu_set_context.
//
// Memory behind the pages:
//  - page[0] must point at (at least) 2 KB: the core uses only its first 2 KB
//    and mirrors code fetches and indirect-jump pointers of $0800-$1FFF there.
//  - page[1..7] must each point at 8 KB of readable memory.
//  - null means unmapped; the core reads it as g_cpu_dummy_page (zero bytes).
struct cpu_context {
    uint8_t* page[8];                        // page k covers k*$2000 .. k*$2000+$1FFF
    const cpu_mem_handler* read_handlers;    // $0800-$7FFF data reads
    const cpu_mem_handler* write_handlers;   // $0800-$FFFF data writes
    uint32_t pc;                             // 6502 address; stale while a run is in progress
    uint8_t a;
    uint8_t p;                               // N V 1 B D I Z C; D is never kept
    uint8_t x;
    uint8_t y;
    uint8_t s;                               // stack at $0100 + s
    uint8_t irq_pending;                     // machine-owned IRQ sources (frame counter, DMC)
    uint8_t jammed;                          // set by a jam opcode; cleared by cpu_set_context
    uint32_t total_cycles;                   // advanced at the end of each run; wraps
    int32_t stall_cycles;                    // burnt at the start of the next run
};

extern cpu_context g_cpu_context;

// Unmapped pages point here. Always zero as long as page 0 is mapped (the
// core writes directly only to the first 2 KB of page 0).
extern uint8_t g_cpu_dummy_page[kCpuPageSize];

// Host addresses of 6502 $0000 and $0100; set by cpu_set_context.
extern uint8_t* g_cpu_zero_page;
extern uint8_t* g_cpu_stack_page;

// While cpu_execute runs, g_cpu_live_pc points at the run's host program
// counter word and g_cpu_live_page_base at its page-base word; both are plain
// integers (host addresses as uintptr_t), so
//     (*g_cpu_live_pc - *g_cpu_live_page_base) & 0xFFFF
// is the 6502 address of the next instruction. g_cpu_live_pc is null when no
// run is in progress; g_cpu_live_page_base is left set after a run.
//
// Whoever rewrites g_cpu_context.page[] entries must call cpu_rebase_live_pc()
// afterwards (cpu_set_context does it itself). Never compute the words by hand.
extern uintptr_t* g_cpu_live_pc;
extern uintptr_t* g_cpu_live_page_base;

// Moves the running program counter onto the current page[] mapping, keeping
// its 6502 address, so the next instruction is fetched from the new bank.
// Also replaces null page entries by g_cpu_dummy_page. No-op outside a run.
void cpu_rebase_live_pc();

// Optional answer of the machine for data reads that go through the read
// handler: 1 when reading `address` now would change nothing (so reading it
// any number of times is the same as reading it once), with the byte it would
// give in *value; 0 when it would change something now but may not later; -1
// when reading it may always have effects. The interpreter uses it only to
// recognise loops that wait on such an address. Null: every read counts as -1.
using cpu_quiet_read_fn = int (*)(uint32_t address, uint8_t* value);
extern cpu_quiet_read_fn g_cpu_quiet_read;

// Runs instructions until `budget` cycles are used up. Returns the cycles
// consumed (the last instruction may overshoot; a jam consumes the budget
// exactly). Adds the result to total_cycles.
int32_t cpu_execute(int32_t budget);

// Interrupt entries on the stored context; call only between runs.
void cpu_nmi();  // always taken unless jammed; 7 cycles go to stall_cycles
void cpu_irq();  // ignored (not remembered) while I is set or jammed

// Copies of the whole state. get reports unmapped pages (and pages equal to
// g_cpu_dummy_page) as null; set maps null pages to the dummy page, re-bases a
// running program counter, refreshes the zero-page/stack pointers and clears
// `jammed`.
void cpu_get_context(cpu_context* out);
void cpu_set_context(const cpu_context* in);

// The byte the processor would fetch as code at `address` (page table, page 0
// mirrored every 2 KB, no handlers). For tracers and debuggers.
uint8_t cpu_peek_code(uint32_t address);
