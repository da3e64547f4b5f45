// Context copies and the interrupt entries that act on the stored state.
#include "core/cpu_context.h"

#include <cstring>
#include <limits>

namespace {

// Uses the pointer cached by cpu_set_context when there is one; otherwise $0100 is taken from page
// 0, or from the zero-filled dummy page when page 0 is unmapped.
uint8_t* stack_page() {
    if (g_cpu_stack_page) return g_cpu_stack_page;
    return (g_cpu_context.page[0] ? g_cpu_context.page[0] : g_cpu_dummy_page) + 0x100;
}

// Reads a little-endian vector from page 7: v = $FFFA reads offsets $1FFA (low) and $1FFB (high).
uint32_t vector(uint32_t v) {
    const uint8_t* p7 = g_cpu_context.page[7] ? g_cpu_context.page[7] : g_cpu_dummy_page;
    return p7[v & 0x1FFF] | (p7[(v + 1) & 0x1FFF] << 8);
}

// Pushes PC high, PC low, then status, with uint8_t indices so the stack wraps inside its page: s
// = $01 writes at $01, $00 and $FF and leaves s = $FE.
void push3(uint8_t status) {
    cpu_context& c = g_cpu_context;
    uint8_t* stk = stack_page();
    const uint32_t pc = c.pc & 0xFFFF;
    stk[c.s] = static_cast<uint8_t>(pc >> 8);
    stk[static_cast<uint8_t>(c.s - 1)] = static_cast<uint8_t>(pc);
    stk[static_cast<uint8_t>(c.s - 2)] = status;
    c.s = static_cast<uint8_t>(c.s - 3);
}

// Saturates at INT32_MAX instead of overflowing; the callers here pass only 7.
void add_stall(int32_t n) {
    int32_t& st = g_cpu_context.stall_cycles;
    st = st > std::numeric_limits<int32_t>::max() - n ? std::numeric_limits<int32_t>::max() : st + n;
}

}  // namespace

void cpu_nmi() {
    cpu_context& c = g_cpu_context;
    if (c.jammed) return;
    push3(static_cast<uint8_t>((c.p & 0xC7) | 0x20));
    add_stall(7);
    c.pc = vector(0xFFFA);
    c.p = static_cast<uint8_t>((c.p & 0xC3) | 0x24);
}

void cpu_irq() {
    cpu_context& c = g_cpu_context;
    if (c.jammed || (c.p & 0x04)) return;
    push3(static_cast<uint8_t>(c.p & ~0x10));
    c.p = static_cast<uint8_t>((c.p & ~0x10) | 0x24);
    add_stall(7);
    c.pc = vector(0xFFFE);
}

// Dummy-page pointers come back as null, so a saved copy holds no address of this module's buffer.
void cpu_get_context(cpu_context* out) {
    std::memcpy(out, &g_cpu_context, sizeof(cpu_context));
    for (auto& p : out->page)
        if (p == g_cpu_dummy_page) p = nullptr;
}

void cpu_set_context(const cpu_context* in) {
    cpu_context& c = g_cpu_context;
    if (in != &c) std::memcpy(&c, in, sizeof(cpu_context));
    // Runs before the page-0 pointers are taken, so page[0] has already been replaced by the dummy
    // page if it was null.
    cpu_rebase_live_pc();  // also maps null pages to the dummy page
    g_cpu_zero_page = c.page[0];
    g_cpu_stack_page = c.page[0] + 0x100;
    c.jammed = 0;
}
