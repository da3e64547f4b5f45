/*
 * Installs a CPU context whose page 0 is the 2 KB RAM and whose pages 1-7 are separate 8 KB
 * blocks. Its handler tables cover $0800-$FFFF and reach the one live instance through s_active.
 * peek and poke go straight to whatever page[] maps now, while the handlers add the hooks and the
 * log. Construction refuses a second instance and clears the CPU globals before installing;
 * destruction clears them again.
 */
#include "support/flat_memory.h"

#include <cstring>
#include <stdexcept>

namespace {

flat_memory* s_active;

const cpu_mem_handler kReadTable[] = {
    {0x0800, 0xFFFF, flat_memory::read_handler},
    {kCpuHandlerEnd, kCpuHandlerEnd, nullptr},
};
const cpu_mem_handler kWriteTable[] = {
    {0x0800, 0xFFFF, flat_memory::write_handler},
    {kCpuHandlerEnd, kCpuHandlerEnd, nullptr},
};

void clear_cpu_globals() {
    std::memset(&g_cpu_context, 0, sizeof g_cpu_context);
    g_cpu_zero_page = nullptr;
    g_cpu_stack_page = nullptr;
    g_cpu_live_pc = nullptr;
    g_cpu_live_page_base = nullptr;
}

}  // namespace

flat_memory::flat_memory() {
    if (s_active) throw std::logic_error("one flat_memory at a time");
    s_active = this;
    ram_.reset(new uint8_t[kCpuRamSize]());
    for (int k = 1; k < 8; ++k) blocks_[k].reset(new uint8_t[kCpuPageSize]());

    clear_cpu_globals();
    cpu_context c{};
    c.page[0] = ram_.get();
    for (int k = 1; k < 8; ++k) c.page[k] = blocks_[k].get();
    c.read_handlers = kReadTable;
    c.write_handlers = kWriteTable;
    c.p = 0x24;
    c.s = 0xFD;
    cpu_set_context(&c);
}

flat_memory::~flat_memory() {
    clear_cpu_globals();
    s_active = nullptr;
}

uint8_t* flat_memory::target(uint16_t address) const {
    // Shifting the address right by 13 selects the 8 KB page: $C123 is page 6 at offset $0123.
    const int k = address >> 13;
    uint8_t* page = g_cpu_context.page[k];
    // An unset or dummy page gives nullptr, so peek returns 0 and poke drops the value.
    if (!page || page == g_cpu_dummy_page) return nullptr;
    // Page 0 mirrors its 2 KB: $1803 lands on RAM offset $0003.
    return k == 0 ? page + (address & 0x07FF) : page + (address & 0x1FFF);
}

uint8_t flat_memory::peek(uint16_t address) const {
    const uint8_t* t = target(address);
    return t ? *t : 0;
}

void flat_memory::poke(uint16_t address, uint8_t value) {
    if (uint8_t* t = target(address)) *t = value;
}

void flat_memory::load(uint16_t address, std::initializer_list<uint8_t> bytes) {
    load(address, bytes.begin(), bytes.size());
}

void flat_memory::load(uint16_t address, const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) poke(static_cast<uint16_t>(address + i), bytes[i]);
}

void flat_memory::set_word(uint16_t address, uint16_t value) {
    poke(address, static_cast<uint8_t>(value));
    // The low byte goes first; at address $FFFF the high byte wraps to $0000.
    poke(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

void flat_memory::start(uint16_t pc, uint8_t p, uint8_t s) {
    g_cpu_context.pc = pc;
    g_cpu_context.p = p;
    g_cpu_context.s = s;
}

uint8_t* flat_memory::block(int k) { return k == 0 ? ram_.get() : blocks_[k].get(); }

void flat_memory::map_page(int k, uint8_t* memory) {
    cpu_context c;
    cpu_get_context(&c);
    // The live context is read back first so that only page k changes.
    c.page[k] = memory;
    cpu_set_context(&c);
}

uint8_t flat_memory::read_handler(uint32_t address) {
    flat_memory& f = *s_active;
    const auto a = static_cast<uint16_t>(address);
    uint8_t v;
    const int hooked = f.on_read ? f.on_read(a) : -1;
    // Any negative hook result falls through to the mapped byte.
    v = hooked >= 0 ? static_cast<uint8_t>(hooked) : f.peek(a);
    if (f.logging) f.log.push_back({false, a, v});
    return v;
}

void flat_memory::write_handler(uint32_t address, uint8_t value) {
    flat_memory& f = *s_active;
    const auto a = static_cast<uint16_t>(address);
    // Writes are logged before the hook runs, so writes the hook consumes still appear in the log.
    if (f.logging) f.log.push_back({true, a, value});
    if (f.on_write && f.on_write(a, value)) return;
    f.poke(a, value);
}
