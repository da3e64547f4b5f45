#pragma once
// A 64 KB CPU fixture without the console: 2 KB of RAM repeated at
// $0000-$1FFF (as on the console) and seven separate 8 KB blocks for
// $2000-$FFFF, each its own heap allocation so AddressSanitizer catches any
// read past a page. Installs itself into g_cpu_context with its own handler
// tables; every handler access goes to whatever page[] currently maps, can
// be intercepted, and is logged.
//
// Only one flat_memory may exist at a time (the CPU state is global). The
// destructor clears the CPU globals again.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/cpu_context.h"

class flat_memory {
public:
    struct access {
        bool write;
        uint16_t address;
        uint8_t value;
        bool operator==(const access&) const = default;
    };

    flat_memory();
    ~flat_memory();
    flat_memory(const flat_memory&) = delete;
    flat_memory& operator=(const flat_memory&) = delete;

    // Flat view, bypassing handlers and the log (reads the current mapping).
    uint8_t peek(uint16_t address) const;
    void poke(uint16_t address, uint8_t value);
    void load(uint16_t address, std::initializer_list<uint8_t> bytes);
    void load(uint16_t address, const uint8_t* bytes, size_t size);
    void set_word(uint16_t address, uint16_t value);  // little-endian, e.g. vectors

    // Registers for the next run; p defaults to the automation-mode $24.
    void start(uint16_t pc, uint8_t p = 0x24, uint8_t s = 0xFD);

    // The fixture's own memory behind page k (k >= 1), or the 2 KB RAM (k = 0).
    uint8_t* block(int k);
    // Re-maps page k through cpu_get_context/cpu_set_context; memory must be
    // 8 KB (2 KB for k = 0) and outlive the fixture's use of it.
    void map_page(int k, uint8_t* memory);

    // Hooks called for handler accesses. on_read returning a value replaces
    // the default; on_write returning true consumes the write.
    std::function<int(uint16_t)> on_read;  // -1: default
    std::function<bool(uint16_t, uint8_t)> on_write;

    bool logging = true;
    std::vector<access> log;  // handler accesses in order

    static uint8_t read_handler(uint32_t address);
    static void write_handler(uint32_t address, uint8_t value);

private:
    uint8_t* target(uint16_t address) const;  // nullptr for unmapped pages

    std::unique_ptr<uint8_t[]> ram_;
    std::unique_ptr<uint8_t[]> blocks_[8];
};
