#include "mappers/scanline_counter_irq.h"

#include "core/board_state.h"
#include "core/cpu_context.h"
#include "core/rom_image.h"
#include "mappers/line_step_counter.h"

namespace {

// A line steps the counter while the board's enable byte is set and the line is
// rendered (visible up to last_line, with background or sprites shown).
bool counted(const cart_mapper& board, uint8_t irq_enabled, int line, int last_line) {
    return irq_enabled && board.line_is_rendered(line, last_line);
}

// A counter tested before its step that fires once, on the counted line that finds it
// at `at`, and then turns itself off there.
void one_shot_line(const cart_mapper& board, int line, int last_line, uint8_t& irq_enabled, uint8_t& irq_counter,
                   uint8_t at, int step) {
    if (!counted(board, irq_enabled, line, last_line)) return;
    if (!line_step::fires_at(irq_counter, at, step)) return;
    irq_enabled = 0;
    cpu_irq();
}

// A down-counter tested after its step that fires when the step brings it to `at`,
// then starts again from irq_reload and goes on counting.
void reloading_line(const cart_mapper& board, int line, uint8_t irq_enabled, uint8_t& irq_counter,
                    uint8_t irq_reload, uint8_t at) {
    if (!counted(board, irq_enabled, line, 239)) return;
    if (!line_step::steps_to(irq_counter, at, -1)) return;
    irq_counter = irq_reload;
    cpu_irq();
}

cart_mapper::nt_layout layout_by_bit6(uint8_t value) {
    return value & 0x40 ? cart_mapper::layout_horizontal : cart_mapper::layout_vertical;
}

}  // namespace

// ---------------------------------------------------------------- shared bank registers

bool bank_regs_prg8_chr2_chr1::write_bank_register(uint16_t address, uint8_t value, uint8_t prg_bits) {
    switch (address) {
    case 0x8000: set_prg_page_8000(value & prg_bits); return true;
    case 0x8001: set_prg_page_a000(value & prg_bits); return true;
    case 0x8002: set_chr_2k(0, value); return true;
    case 0x8003: set_chr_2k(1, value); return true;
    case 0xA000:
    case 0xA001:
    case 0xA002:
    case 0xA003: set_chr_page(4 + (address & 3), value); return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- 33

void cart_mapper_033::reset() {
    switch (rom->crc) {
    case 0x5e9bc161:
    case 0xecdbafa4:
    case 0x59cd0c31:
    case 0x837c1342:
    case 0x42d893e4:
    case 0x07ee6d8f:
    case 0x5193fb54: crc_variant = 1; break;
    default: crc_variant = 0; break;
    }
    reset_prg_ends_chr_if_rom();
    irq_enabled = 0;
    irq_counter = 0;
}

void cart_mapper_033::write_8000_ffff(uint16_t address, uint8_t value) {
    // These games wire $8000 bit 6 to the layout and keep 5 PRG bits.
    if (address == 0x8000 && crc_variant) set_layout(layout_by_bit6(value));
    if (write_bank_register(address, value, crc_variant ? 0x1F : 0xFF)) return;
    switch (address) {
    case 0xC000: irq_counter = value; break;
    case 0xC001:
    case 0xC002:
    case 0xE001:
    case 0xE002: irq_enabled = value; break;
    case 0xE000: set_layout(layout_by_bit6(value)); break;
    default: break;
    }
}

void cart_mapper_033::on_scanline(int line) { one_shot_line(*this, line, 239, irq_enabled, irq_counter, 0, +1); }

// crc_variant follows the ROM, which the reset before a load has taken.
void cart_mapper_033::state_fields(board_state& s) {
    s.u8(irq_enabled);  // the value written
    s.u8(irq_counter);
}

// ---------------------------------------------------------------- 48

void cart_mapper_048::reset() { reset_prg_ends_chr_clear3(layout_locked, irq_enabled, irq_counter); }

void cart_mapper_048::write_8000_ffff(uint16_t address, uint8_t value) {
    if (address == 0x8000 && !layout_locked) set_layout(layout_by_bit6(value));
    if (write_bank_register(address, value, 0xFF)) return;
    switch (address) {
    case 0xC000: irq_counter = value; break;
    case 0xC001: irq_enabled = value & 1; break;
    case 0xE000:
        set_layout(layout_by_bit6(value));
        layout_locked = 1;
        break;
    default: break;
    }
}

void cart_mapper_048::on_scanline(int line) { one_shot_line(*this, line, 239, irq_enabled, irq_counter, 255, +1); }

void cart_mapper_048::state_fields(board_state& s) {
    s.flag(layout_locked);
    s.flag(irq_enabled);
    s.u8(irq_counter);
}

// ---------------------------------------------------------------- 64

void cart_mapper_064::reset() {
    const uint32_t last = prg_page_count - 1;
    set_prg_per_page(last, last, last, last);
    if (chr_page_count > 0) set_chr_8k_group(0);
    command = prg_mode = chr_invert = 0;
    irq_reload = irq_counter = irq_enabled = 0;
}

void cart_mapper_064::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address & 0xF003) {
    case 0x8000:
        command = value & 15;
        prg_mode = value & 0x40;
        chr_invert = value & 0x80;
        break;
    case 0x8001: {
        // The inversion swaps the 2 KB pairs at $0000 with the 1 KB pages at $1000;
        // commands 8 and 9 map pages 1 and 3 either way.
        const int swap = chr_invert ? 4 : 0;
        const uint32_t v = value;
        switch (command) {
        case 0:
        case 1:
            set_chr_page((2 * command) ^ swap, v);
            set_chr_page((2 * command + 1) ^ swap, v + 1);
            break;
        case 2:
        case 3:
        case 4:
        case 5: set_chr_page((command + 2) ^ swap, v); break;
        case 8: set_chr_page(1, v); break;
        case 9: set_chr_page(3, v); break;
        case 6: prg_mode ? set_prg_page_a000(v) : set_prg_page_8000(v); break;
        case 7: prg_mode ? set_prg_page_c000(v) : set_prg_page_a000(v); break;
        case 15: prg_mode ? set_prg_page_8000(v) : set_prg_page_c000(v); break;
        default: break;  // 10-14 load nothing
        }
        break;
    }
    case 0xA000: set_layout(value & 1 ? layout_horizontal : layout_vertical); break;
    case 0xC000: irq_reload = irq_counter = value; break;
    case 0xC001: irq_counter = irq_reload; break;
    case 0xE000:
        irq_enabled = 0;
        irq_counter = irq_reload;
        break;
    case 0xE001:
        irq_enabled = 1;
        irq_counter = irq_reload;
        break;
    default: break;
    }
}

void cart_mapper_064::on_scanline(int line) { reloading_line(*this, line, irq_enabled, irq_counter, irq_reload, 0); }

void cart_mapper_064::state_fields(board_state& s) {
    s.u8(command, 15);
    s.u8(prg_mode, 0x40);
    s.u8(chr_invert, 0x80);
    s.u8(irq_reload);
    s.u8(irq_counter);
    s.flag(irq_enabled);
}

// ---------------------------------------------------------------- 67

void cart_mapper_067::reset() {
    reset_prg_ends();
    // The upper 4 KB of CHR starts on the last four CHR pages, taken from the CHR size.
    const uint32_t c = chr_page_count;
    if (c > 0) set_chr_per_page(0, 1, 2, 3, c - 4, c - 3, c - 2, c - 1);
    irq_enabled = irq_counter = irq_reload = 0;
}

void cart_mapper_067::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address & 0xF800) {
    case 0x8800: set_chr_2k(0, value); break;
    case 0x9800: set_chr_2k(1, value); break;
    case 0xA800: set_chr_2k(2, value); break;
    case 0xB800: set_chr_2k(3, value); break;
    case 0xC800:
        // Two writes: the counter takes the first value, the reload the second.
        irq_counter = irq_reload;
        irq_reload = value;
        break;
    case 0xD800: irq_enabled = value & 0x10; break;
    case 0xE800: set_layout(static_cast<nt_layout>(value & 3)); break;  // the layouts in enum order
    case 0xF800: set_prg_16k_8000(value); break;
    default: break;  // the lower 2 KB of each 4 KB
    }
}

void cart_mapper_067::on_scanline(int line) { reloading_line(*this, line, irq_enabled, irq_counter, irq_reload, 0xF6); }

void cart_mapper_067::state_fields(board_state& s) {
    s.u8(irq_enabled, 0x10);
    s.u8(irq_counter);
    s.u8(irq_reload);
}

// ---------------------------------------------------------------- 91

void cart_mapper_091::reset() {
    const uint32_t n = prg_page_count;
    set_prg_per_page(n - 2, n - 1, n - 2, n - 1);
    if (chr_page_count > 0) set_chr_pages(0, 0, 0, 0, 0, 0, 0, 0);
}

void cart_mapper_091::write_6000_7fff(uint16_t address, uint8_t value) {
    switch (address & 0xF00F) {
    case 0x6000:
    case 0x6001:
    case 0x6002:
    case 0x6003: set_chr_2k(address & 3, value); break;
    case 0x7000: set_prg_page_8000(value); break;
    case 0x7001: set_prg_page_a000(value); break;
    case 0x7002: irq_counter = value; break;
    case 0x7003: irq_enabled = value; break;
    default: break;
    }
}

// This board also counts line 240.
void cart_mapper_091::on_scanline(int line) { one_shot_line(*this, line, 240, irq_enabled, irq_counter, 0, -1); }

void cart_mapper_091::state_fields(board_state& s) {
    s.u8(irq_counter);
    s.u8(irq_enabled);  // the value written
}
