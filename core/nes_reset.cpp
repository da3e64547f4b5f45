// Power-on reset and the per-game timing table.
#include <cstring>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/cart_mapper.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "core/settings.h"

namespace {

struct nes_timing_row {
    uint32_t crc;
    float cycles_per_line;
    bool pal;
};

constexpr float kNtscCyclesPerLine = 113.66667f;  // nearest float to 341/3

// Games that need another CPU speed per line, or PAL line counts, keyed on
// the CRC of their PRG.
constexpr nes_timing_row kTimingTable[] = {
    {0x6901346e, 105.0f, false}, {0xdb564628, 105.0f, false},
    {0xb42feeb4, 107.0f, false},
    {0x23d7d48f, 111.0f, false}, {0x547ad451, 111.0f, false}, {0xceb65b06, 111.0f, false},
    {0x0b5667e9, 112.0f, false}, {0x0baf01d0, 112.0f, false}, {0x279710dc, 112.0f, false},
    {0x3a94fa0b, 112.0f, false}, {0x524a5a32, 112.0f, false}, {0x9806cb84, 112.0f, false},
    {0xaf16ee39, 112.0f, false},
    {0xca26a0f1, 113.0f, false}, {0xea76fb00, 113.0f, false},
    {0x50d82653, kNtscCyclesPerLine, true}, {0x8599d7a1, kNtscCyclesPerLine, true},
    {0x967a605f, kNtscCyclesPerLine, true},
    {0x5c707ac4, 114.0f, false}, {0x788bed9a, 114.0f, false}, {0xa54d9086, 114.0f, false},
    {0x19004d03, 115.0f, false}, {0x64818fc5, 115.0f, false}, {0x9183054e, 115.0f, false},
    {0xa30d8baf, 115.0f, false}, {0xcb106f49, 115.0f, false},
    {0xa4bdcc1d, 115.0f, true}, {0xbc7485b5, 115.0f, true},
    {0x441aeae6, 117.0f, false}, {0xb201b522, 117.0f, false},
    {0x761ccfb5, 119.0f, false}, {0xba6bdd6a, 119.0f, false},
    {0x00161afd, 120.0f, false}, {0x26ff3ea2, 120.0f, false}, {0x37bf04d7, 120.0f, false},
    {0x7e5d2f1a, 120.0f, false}, {0x8b59bac3, 120.0f, false}, {0x9a2b0641, 120.0f, false},
    {0x0c187747, 122.0f, false}, {0x6c6c2feb, 122.0f, false},
    {0xd202612b, 125.0f, false},
    {0x0c935dfe, 128.0f, false}, {0x170739cf, 128.0f, false}, {0x23f4b48f, 128.0f, false},
    {0x459adfa8, 128.0f, false}, {0x6bbd9f11, 128.0f, false}, {0x7b0a41b9, 128.0f, false},
    {0x85c5b6b4, 128.0f, false}, {0x9a172152, 128.0f, false}, {0xb4d554d6, 128.0f, false},
    {0xbea682e5, 128.0f, false}, {0xdeddd5e5, 128.0f, false}, {0xf1081b1b, 128.0f, false},
    {0x11469ce3, 130.0f, false},
    {0x346cd5d3, 136.0f, false}, {0x390e0320, 136.0f, false}, {0x5fbd9178, 136.0f, false},
    {0x6055fe9b, 136.0f, false}, {0x8e5c2818, 136.0f, false}, {0xa9a0d729, 136.0f, false},
    {0xb59a7a29, 136.0f, false}, {0xe3765667, 136.0f, false},
    {0x0ae5b57f, 140.0f, false}, {0x28cb6c6b, 140.0f, false}, {0x63e09bba, 140.0f, false},
    {0x14a45522, 144.0f, false}, {0x2b825ce1, 144.0f, false}, {0x336e2a6f, 144.0f, false},
    {0x3deac303, 144.0f, false}, {0x4fb460cd, 144.0f, false}, {0x7ca52798, 144.0f, false},
    {0x80cd1919, 144.0f, false}, {0x8685f366, 144.0f, false}, {0xade11141, 144.0f, false},
    {0xb55da544, 144.0f, false}, {0xc17ae2dc, 144.0f, false}, {0xd852c2f7, 144.0f, false},
    {0xe19a2473, 144.0f, false}, {0xe386da54, 144.0f, false},
    {0x0bf31a3d, 152.0f, false}, {0x2dc3817d, 152.0f, false}, {0x3c5ae54b, 152.0f, false},
    {0x5c1d053a, 152.0f, false}, {0xb548fd2e, 152.0f, false}, {0xeffeea40, 152.0f, false},
    {0x58507bc9, 160.0f, false},
};

// The one game outside mappers 9 and 10 that needs the scanline-exact renderer.
constexpr uint32_t kExactRenderCrc = 0x95ca9ec7;

const nes_timing_row* find_timing(uint32_t crc) {
    for (const auto& row : kTimingTable)
        if (row.crc == crc) return &row;
    return nullptr;
}

}  // namespace

void NES::reset() {
    // Battery RAM goes out before anything is cleared. When it could not be
    // written, the RAM is what the game goes on with: reading the older file
    // back would throw the progress away. (A file refused because it could not
    // be read is tried again: the player's save is worth more.)
    const bool saved = battery_save_reported(this, false) || !battery_unreadable.empty();
    std::memset(ram, 0, sizeof ram);
    if (saved) {
        load_sram();
    } else {
        battery_hold keep(this);
        load_sram();
    }

    // Pages other than RAM and work RAM keep their mapping until the board's
    // reset sets them; the machine starts from an empty page table, so none of
    // them can point at an earlier machine's memory.
    cpu_context ctx;
    cpu_get_context(&ctx);
    ctx.page[0] = ram;
    ctx.page[3] = sram;
    ctx.read_handlers = g_cpu_read_handlers;
    ctx.write_handlers = g_cpu_write_handlers;
    cpu_set_context(&ctx);

    if ((rom->header[6] & 0x04) && rom->trainer) std::memcpy(sram + 0x1000, rom->trainer, 512);

    ppu->reset();
    ppu->chr_is_rom = rom->header[5] != 0 ? 1 : 0;

    if (apu->core) apu_reset();
    std::memset(apu->reg_shadow, 0, 22);

    last_4017 = 0xFF;

    mapper->reset();

    // The console's power-on state: stack pointer at $FD, interrupts masked.
    // A program may call a subroutine before it sets up its own stack.
    cpu_context& c = g_cpu_context;
    c.s = 0xFD;
    c.p = 0x24;
    c.irq_pending = 0;
    const uint8_t* top = c.page[7];
    c.pc = static_cast<uint32_t>(top[0x1FFC] | (top[0x1FFD] << 8));
    c.stall_cycles = 6;
    c.jammed = 0;
    c.total_cycles = 0;

    pal = g_settings.ForcePAL ? 1 : 0;
    cycles_per_line = kNtscCyclesPerLine;
    if (const nes_timing_row* row = find_timing(rom->crc)) {
        cycles_per_line = row->cycles_per_line;
        if (row->pal) pal = 1;  // a listed game never goes back to NTSC
    }

    exact_render = (rom->mapper_number == 9 || rom->mapper_number == 10 || rom->crc == kExactRenderCrc) ? 1 : 0;

    ideal_cycles = 0.0f;
    executed_cycles = 0;
    strobe = 0;
    pad1_shift = 0;
    pad2_shift = 0;
}
