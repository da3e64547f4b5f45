#include "mappers/cpu_cycle_irq.h"

#include "core/board_state.h"
#include "core/cpu_context.h"
#include "core/rom_image.h"
#include "mappers/line_step_counter.h"
#include "mappers/register_bits.h"

namespace {

// One line of CPU time as these counters step it: 113 cycles, but 114 on mapper 43.
using line_step::kLineCyclesRoundedDown;
using line_step::kLineCyclesRoundedUp;

// A bank register loaded a nibble at a time: the write sets its low (half 0) or high
// (half 1) four bits, and the whole register is the page to map.
uint8_t load_nibble(uint8_t& reg, unsigned half, uint8_t value) {
    register_bits::set_nibble(reg, half, value);
    return reg;
}

}  // namespace

// ---------------------------------------------------------------- 17

void cart_mapper_017::reset() {
    reset_prg_ends_chr_if_rom();
    irq_enabled = 0;
    irq_counter = 0;
    irq_latch = 0;
}

void cart_mapper_017::write_4018_5fff(uint16_t address, uint8_t value) {
    if (address >= 0x4510 && address <= 0x4517) {
        set_chr_page(address - 0x4510, value);
        return;
    }
    switch (address) {
    case 0x42FE: set_layout(value & 0x10 ? layout_one_screen_1 : layout_one_screen_0); break;
    case 0x42FF: set_layout(value & 0x10 ? layout_horizontal : layout_vertical); break;
    case 0x4501: irq_enabled = 0; break;
    case 0x4502: register_bits::set_byte(irq_latch, 0, value); break;
    case 0x4503:
        register_bits::set_byte(irq_latch, 1, value);
        irq_counter = irq_latch;
        irq_enabled = 1;
        break;
    case 0x4504: set_prg_page_8000(value); break;
    case 0x4505: set_prg_page_a000(value); break;
    case 0x4506: set_prg_page_c000(value); break;
    case 0x4507: set_prg_page_e000(value); break;
    default: break;
    }
}

void cart_mapper_017::on_scanline(int) {
    if (!irq_enabled) return;
    // From 0xFF8E on, one more step would reach 0xFFFF.
    constexpr uint32_t fires_from = 0xFFFF - kLineCyclesRoundedDown;
    if (!line_step::up_fires(irq_counter, kLineCyclesRoundedDown, fires_from)) return;
    irq_enabled = 0;
    irq_counter = 0;
    cpu_irq();
}

// The counter stays below 0xFFFF: it fires from 0xFF8E on, before a step could carry it.
void cart_mapper_017::state_fields(board_state& s) {
    s.flag(irq_enabled);
    s.u16(irq_counter);
    s.u16(irq_latch);
}

// ---------------------------------------------------------------- 18

void cart_mapper_018::reset() {
    crc_variant = rom->crc == 0x424ec0a6 ? 1 : 0;
    reset_prg_ends();
    prg_regs[0] = 0;
    prg_regs[1] = 1;
    prg_regs[2] = static_cast<uint8_t>(prg_page_count - 2);
    for (uint8_t& r : chr_regs) r = 0;
    // The pattern pages stay as the PPU's reset left them until a CHR register is written.
    irq_enabled = 0;
    irq_latch = 0;
    irq_counter = 0;
}

void cart_mapper_018::write_8000_ffff(uint16_t address, uint8_t value) {
    const unsigned half = address & 1;
    const unsigned high = address >> 12;
    // $A000-$D003: CHR registers in pairs at offsets 0/1 and 2/3.
    if (high >= 0xA && high <= 0xD && (address & 0x0FFC) == 0) {
        const unsigned k = (high - 0xA) * 2 + ((address >> 1) & 1);
        set_chr_page(static_cast<int>(k), load_nibble(chr_regs[k], half, value));
        return;
    }
    switch (address) {
    case 0x8000:
    case 0x8001: set_prg_page_8000(load_nibble(prg_regs[0], half, value)); break;
    case 0x8002:
    case 0x8003: set_prg_page_a000(load_nibble(prg_regs[1], half, value)); break;
    case 0x9000:
    case 0x9001: set_prg_page_c000(load_nibble(prg_regs[2], half, value)); break;
    case 0xE000:
    case 0xE001:
    case 0xE002:
    case 0xE003: register_bits::set_nibble(irq_latch, address & 3, value); break;
    case 0xF000: irq_counter = irq_latch; break;
    case 0xF001: irq_enabled = value & 1; break;
    case 0xF002: {
        static const nt_layout layouts[4] = {layout_horizontal, layout_vertical, layout_one_screen_0,
                                             layout_one_screen_0};
        set_layout(layouts[value & 3]);
        break;
    }
    default: break;
    }
}

void cart_mapper_018::on_scanline(int) {
    if (!irq_enabled) return;
    if (!line_step::down_fires(irq_counter, kLineCyclesRoundedDown)) return;
    irq_enabled = 0;
    // The variant restarts a cycle above one step: its next IRQ comes on the second
    // counted line, not the first.
    irq_counter = crc_variant ? kLineCyclesRoundedDown + 1 : 0;
    cpu_irq();
}

// crc_variant follows the ROM, which the reset before a load has taken.
void cart_mapper_018::state_fields(board_state& s) {
    s.u8s(prg_regs);
    s.u8s(chr_regs);
    s.flag(irq_enabled);
    s.u16(irq_latch);
    s.u16(irq_counter);
}

// ---------------------------------------------------------------- 43

void cart_mapper_043::reset() {
    set_prg_pages_6000(2, 1, 0, 4, 9);
    set_chr_8k_group(0);
    irq_enabled = 1;
    irq_counter = 0;
}

uint8_t cart_mapper_043::read_4018_5fff(uint16_t address) {
    if (address < 0x5000) return static_cast<uint8_t>(address >> 8);
    // $5000-$5FFF shows the upper 4 KB of PRG page 8; a smaller ROM has nothing there.
    const uint32_t offset = uint32_t{address} + 0xC000u;
    if (offset >= prg_page_count * kPrgPageBytes) return static_cast<uint8_t>(address >> 8);
    return prg_rom[offset];
}

void cart_mapper_043::write_4018_5fff(uint16_t address, uint8_t value) {
    static const uint8_t pages[8] = {4, 3, 4, 4, 4, 7, 5, 6};
    if ((address & 0xF0FF) == 0x4022) set_prg_page_c000(pages[value & 7]);
}

void cart_mapper_043::write_8000_ffff(uint16_t address, uint8_t value) {
    if (address != 0x8122) return;
    if (value & 3) {
        irq_enabled = 1;
    } else {
        irq_enabled = 0;
        irq_counter = 0;
    }
}

void cart_mapper_043::on_scanline(int) {
    if (!irq_enabled) return;
    // Keeps running after an IRQ and keeps the excess.
    if (!line_step::up_fires_after(irq_counter, kLineCyclesRoundedUp, 4096)) return;
    irq_counter -= 4096;
    cpu_irq();
}

void cart_mapper_043::state_fields(board_state& s) {
    s.flag(irq_enabled);
    s.upto(irq_counter, 2, 4095, 0);  // the excess below 4,096 between calls
}

// ---------------------------------------------------------------- 65

void cart_mapper_065::reset() {
    crc_variant = rom->crc == 0xe30b7f64 ? 1 : 0;
    reset_prg_ends_chr_if_rom();
    irq_enabled = 0;
    irq_counter = 0;
}

void cart_mapper_065::write_8000_ffff(uint16_t address, uint8_t value) {
    if (address >= 0xB000 && address <= 0xB007) {
        set_chr_page(address - 0xB000, value);
        return;
    }
    switch (address) {
    case 0x8000: set_prg_page_8000(value); return;
    case 0xA000: set_prg_page_a000(value); return;
    case 0xC000: set_prg_page_c000(value); return;
    default: break;
    }
    if (crc_variant) {
        switch (address) {
        case 0x9001: set_layout(value & 0x80 ? layout_horizontal : layout_vertical); break;
        case 0x9005:
            irq_counter = (2u * value) & 0xFF;
            irq_enabled = value;
            break;
        case 0x9006: irq_enabled = 1; break;
        default: break;
        }
        return;
    }
    switch (address) {
    case 0x9000: set_layout(value & 0x40 ? layout_vertical : layout_horizontal); break;
    case 0x9003: irq_enabled = value & 0x80; break;
    case 0x9004: irq_counter = irq_latch; break;
    case 0x9005: register_bits::set_byte(irq_latch, 1, value); break;
    case 0x9006: register_bits::set_byte(irq_latch, 0, value); break;
    default: break;
    }
}

void cart_mapper_065::on_scanline(int) {
    if (!irq_enabled) return;
    if (crc_variant) {
        // This game's counter counts lines, not cycles.
        if (!line_step::fires_at(irq_counter, 0u, -1)) return;
    } else {
        if (!line_step::down_fires(irq_counter, kLineCyclesRoundedDown)) return;
        irq_counter = 0xFFFF;
    }
    irq_enabled = 0;
    cpu_irq();
}

void cart_mapper_065::state_fields(board_state& s) {
    s.u8(irq_enabled);  // the value written, not only 0 or 1
    s.u16(irq_counter);
    s.u16(irq_latch);
}

// ---------------------------------------------------------------- 183

void cart_mapper_183::map_power_up() {
    for (int i = 0; i < 8; ++i) chr_regs[i] = static_cast<uint8_t>(i);
    reset_prg_ends_chr();
}

void cart_mapper_183::reset() {
    map_power_up();
    irq_control = 0;
    irq_counter = 0;
}

void cart_mapper_183::write_8000_ffff(uint16_t address, uint8_t value) {
    const unsigned high = address >> 12;
    // $B000-$E00C: CHR registers, low nibble at +0 / +8, high nibble at +4 / +C.
    if (high >= 0xB && high <= 0xE && (address & 0x0FF3) == 0) {
        const unsigned k = (high - 0xB) * 2 + ((address >> 3) & 1);
        set_chr_page(static_cast<int>(k), load_nibble(chr_regs[k], (address >> 2) & 1, value));
        return;
    }
    switch (address) {
    case 0x8800: set_prg_page_8000(value); break;
    case 0xA800: set_prg_page_a000(value); break;
    case 0xA000: set_prg_page_c000(value); break;
    case 0x9008:
        if (value == 1) map_power_up();
        break;
    case 0x9800:
        if (value <= 3) set_layout(static_cast<nt_layout>(value));  // the layouts in enum order
        break;
    case 0xF000: register_bits::set_byte(irq_counter, 0, value); break;
    case 0xF004: register_bits::set_byte(irq_counter, 1, value); break;
    case 0xF008: irq_control = value; break;
    default: break;
    }
}

void cart_mapper_183::on_scanline(int) {
    if (!(irq_control & 0x02)) return;
    // Firing does not stop the counter: at 0 it fires on every line until rewritten.
    if (!line_step::down_fires(irq_counter, kLineCyclesRoundedDown)) return;
    irq_counter = 0;
    cpu_irq();
}

void cart_mapper_183::state_fields(board_state& s) {
    s.u8s(chr_regs);
    s.u8(irq_control);
    s.u16(irq_counter);
}
