#include "mappers/line_timed_irq.h"

#include <array>

#include "core/board_state.h"
#include "core/cpu_context.h"
#include "core/nes_ppu.h"
#include "mappers/line_step_counter.h"

// ---------------------------------------------------------------- 40

void cart_mapper_040::reset() {
    irq_enabled = 0;
    irq_lines_left = 0;
    set_prg_pages_6000(6, 4, 5, 0, 7);
    if (chr_page_count > 0) set_chr_8k_group(0);
}

void cart_mapper_040::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address & 0xE000) {
    case 0x8000: irq_enabled = 0; break;
    case 0xA000:
        irq_lines_left = kArmedLines;
        irq_enabled = 1;
        break;
    case 0xE000: set_prg_page_c000(value & 7); break;
    default: break;  // $C000
    }
}

// The count stops at 0 once it has fired, so an arming gives one IRQ and the count
// always fits the byte a save state keeps of it.
void cart_mapper_040::on_scanline(int) {
    if (!irq_enabled || irq_lines_left == 0) return;
    if (line_step::steps_to(irq_lines_left, uint32_t{0}, -1)) cpu_irq();
}

void cart_mapper_040::state_fields(board_state& s) {
    // A count above 37 never comes from an armed board: it is a count that ran below
    // zero after firing (states from before the count stopped at 0), so it is spent.
    s.upto(irq_lines_left, 1, kArmedLines, 0);
    s.flag(irq_enabled);
    s.legacy_end();
}

// ---------------------------------------------------------------- 42

void cart_mapper_042::reset() {
    const uint32_t n = prg_page_count;
    if (n > 0) set_prg_page_6000(0);
    set_prg_per_page(n - 4, n - 3, n - 2, n - 1);
    set_chr_8k_group(0);
}

void cart_mapper_042::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address & 0xE003) {
    case 0xE000: set_prg_page_6000(value & 15); break;
    case 0xE001: set_layout(value & 0x08 ? layout_horizontal : layout_vertical); break;
    case 0xE002:
        if (value & 0x02) {
            irq_enabled = 1;  // the count goes on from where it is
        } else {
            irq_enabled = 0;
            irq_counter = 0;
        }
        break;
    default: break;
    }
}

void cart_mapper_042::on_scanline(int) {
    if (!irq_enabled) return;
    if (irq_counter < kIrqLines) ++irq_counter;
    if (irq_counter != kIrqLines) return;
    irq_enabled = 0;
    cpu_irq();
}

void cart_mapper_042::state_fields(board_state& s) {
    s.upto(irq_counter, 1, kIrqLines, 0);  // a count past 215 would never fire
    s.flag(irq_enabled);
}

// ---------------------------------------------------------------- 50

void cart_mapper_050::reset() {
    set_prg_pages_6000(15, 8, 9, 0, 11);
    set_chr_8k_group(0);
    irq_enabled = 0;
}

void cart_mapper_050::write_4018_5fff(uint16_t address, uint8_t value) {
    if ((address & 0xE060) != 0x4020) return;
    if (address & 0x0100) {
        irq_enabled = value & 1;
        return;
    }
    // The board wires V bits 3, 0, 2, 1 to bank bits 3, 2, 1, 0.
    set_prg_page_c000((value & 8) | ((value & 1) << 2) | ((value >> 1) & 3));
}

void cart_mapper_050::on_scanline(int line) {
    if (irq_enabled && line == kIrqLine) cpu_irq();
}

void cart_mapper_050::state_fields(board_state& s) { s.flag(irq_enabled); }

// ---------------------------------------------------------------- 117 and 160

bool bank_regs_prg8_chr1::write_bank_register(uint16_t address, uint8_t value, uint16_t chr_base) {
    if (address >= chr_base && address <= chr_base + 7) {
        set_chr_page(address - chr_base, value);
        return true;
    }
    switch (address) {
    case 0x8000: set_prg_page_8000(value); return true;
    case 0x8001: set_prg_page_a000(value); return true;
    case 0x8002: set_prg_page_c000(value); return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- 117

void cart_mapper_117::reset() {
    reset_prg_ends_chr_if_rom();
    irq_line = 0;
    irq_armed = 0;
    irq_enabled = 1;
}

void cart_mapper_117::write_8000_ffff(uint16_t address, uint8_t value) {
    if (write_bank_register(address, value, 0xA000)) return;
    switch (address) {
    case 0xC001:
    case 0xC002:
    case 0xC003:
        // Line 0 arms nothing: the armed byte is the line itself.
        irq_line = value;
        irq_armed = value;
        break;
    case 0xE000: irq_enabled = value & 1; break;
    default: break;
    }
}

void cart_mapper_117::on_scanline(int line) {
    if (!irq_armed || !irq_enabled || line != irq_line) return;
    irq_armed = 0;
    cpu_irq();
}

void cart_mapper_117::state_fields(board_state& s) {
    s.u8(irq_line);
    s.u8(irq_armed);
    s.flag(irq_enabled);
}

// ---------------------------------------------------------------- 160

namespace {

// The CHR pages each layout maps at lines 0 and 239; layouts 0 and 4 map nothing there.
using chr_group = std::array<uint32_t, 8>;
struct frame_layout {
    bool maps;
    chr_group pages;
};
constexpr std::array<frame_layout, 7> kFrameLayouts = {{
    {false, {}},
    {true, {88, 89, 90, 91, 88, 89, 90, 91}},
    {true, {120, 121, 122, 123, 120, 121, 122, 123}},
    {true, {124, 125, 126, 127, 124, 125, 126, 127}},
    {false, {}},
    {true, {112, 113, 114, 115, 116, 117, 118, 119}},
    {true, {92, 93, 94, 95, 124, 125, 126, 127}},
}};

// The values of $9000 that choose a layout; any other value chooses layout 0.
uint8_t layout_for(uint8_t value) {
    switch (value) {
    case 0x2B: return 1;
    case 0xA8: return 2;
    case 0x1F: return 3;
    case 0x7C: return 4;
    case 0x18: return 5;
    case 0x60: return 6;
    default: return 0;
    }
}

// Row 10, column 16 of the name table at $2000: the tile layout 4 tests at line 64.
constexpr uint32_t kLayout4Probe = 0x150;

}  // namespace

void cart_mapper_160::reset() { reset_prg_ends_clear4(irq_enabled, irq_counter, irq_reload, chr_layout); }

void cart_mapper_160::write_8000_ffff(uint16_t address, uint8_t value) {
    // The layout follows the values of $9000 and $9002 before they map their page.
    if (address == 0x9000) chr_layout = layout_for(value);
    if (address == 0x9002 && chr_layout == 2 && value != 0xE8) chr_layout = 0;
    if (write_bank_register(address, value, 0x9000)) return;
    switch (address) {
    case 0xC000:
        irq_counter = irq_reload;
        irq_enabled = irq_reload;
        break;
    case 0xC001: irq_reload = value; break;
    case 0xC002: irq_enabled = 0; break;
    case 0xC003: irq_counter = value; break;
    default: break;
    }
}

void cart_mapper_160::apply_layout_at(int line) {
    const uint8_t layout = chr_layout < kFrameLayouts.size() ? chr_layout : 0;
    switch (line) {
    case 0:
    case 239:
        if (kFrameLayouts[layout].maps) set_chr_pages(kFrameLayouts[layout].pages);
        break;
    case 64:
        if (layout == 4) {
            const uint32_t first = ppu->page[8][kLayout4Probe] == 10 ? 104 : 108;
            for (int i = 0; i < 4; ++i) set_chr_page(i, first + i);
        }
        break;
    case 128:
        if (layout == 4) {
            for (int i = 0; i < 4; ++i) set_chr_page(i, 104 + i);
        } else if (layout == 5) {
            set_chr_pages(116, 117, 118, 119, 116, 117, 118, 119);
        }
        break;
    case 160:
        if (layout == 6) set_chr_pages(96, 97, 94, 95, 124, 125, 126, 127);
        break;
    default: break;
    }
}

void cart_mapper_160::on_scanline(int line) {
    apply_layout_at(line);
    if (!irq_enabled) return;
    if (!line_step::fires_at(irq_counter, uint8_t{255}, +1)) return;
    irq_enabled = 0;
    irq_counter = 0;
    cpu_irq();
}

void cart_mapper_160::state_fields(board_state& s) {
    s.u8(irq_enabled);  // the reload value that enabled it
    s.u8(irq_counter);
    s.u8(irq_reload);
    s.upto(chr_layout, 1, static_cast<uint32_t>(kFrameLayouts.size() - 1), 0);
}
