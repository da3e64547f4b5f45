/*
 * Implements command/data boards whose decode resembles the MMC3: one write stores a command, and
 * a later data write loads the register that command names. Mappers 76, 88, 182, 189 and 245 keep
 * their own command byte and call the base page setters directly. Mapper 95 reuses the MMC3 model
 * and adds a single-screen name-table line driven by CHR data. Mappers 182 and 189 add scanline
 * IRQ counters on their own bytes.
 */
#include "mappers/mmc3_command_data.h"

#include "core/board_state.h"
#include "core/cpu_context.h"
#include "mappers/line_step_counter.h"

namespace {

// Value bit 0 of the mirroring registers of 182 and 189: clear vertical, set horizontal.
// Unlike mapper 4 they have no four-screen exception.
cart_mapper::nt_layout layout_by_bit0(uint8_t value) {
    return (value & 1) ? cart_mapper::layout_horizontal : cart_mapper::layout_vertical;
}

// All four name tables on name-table RAM bank 1 when `one` holds, else on bank 0.
cart_mapper::nt_layout single_screen(bool one) {
    return one ? cart_mapper::layout_one_screen_1 : cart_mapper::layout_one_screen_0;
}

}  // namespace

// ---------------------------------------------------------------- 76

void cart_mapper_076::reset() { reset_prg_ends_chr_if_8k(); }

void cart_mapper_076::write_8000_ffff(uint16_t address, uint8_t value) {
    if (address == 0x8000) {
        command = value;
        return;
    }
    if (address != 0x8001) return;
    switch (const int c = command & 7) {
    case 2:
    case 3:
    case 4:
    // Commands 2-5 select 2 KB CHR windows 0-3; for example, command 4 loads value into window 2.
    case 5: set_chr_2k(c - 2, value); break;
    case 6: set_prg_page_8000(value); break;
    case 7: set_prg_page_a000(value); break;
    default: break;  // 0, 1: no register
    }
}

void cart_mapper_076::state_fields(board_state& s) { s.u8(command); }

// ---------------------------------------------------------------- 88

void cart_mapper_088::reset() { reset_prg_ends_chr_if_8k(); }

void cart_mapper_088::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address) {
    case 0x8000: command = value; break;
    case 0x8001:
        switch (const int c = command & 7) {
        case 0:
        // Here the value counts 1 KB units, so value 6 selects 2 KB bank 3.
        case 1: set_chr_2k(c, value >> 1); break;
        case 6: set_prg_page_8000(value); break;
        case 7: set_prg_page_a000(value); break;
        // c + 2 turns commands 2-5 into pattern pages 4-7, and +64 offsets the page number, so
        // value 0 maps 1 KB page 64.
        default: set_chr_page(c + 2, value + 64u); break;  // 2-5: the 1 KB pages at $1000-$1C00
        }
        break;
    // Also on a four-screen header: the board wires the name tables itself.
    case 0xC000: set_layout(single_screen(value != 0)); break;
    default: break;
    }
}

void cart_mapper_088::state_fields(board_state& s) { s.u8(command); }

// ---------------------------------------------------------------- 95

void cart_mapper_095::reset() {
    // The CHR registers get their power-up values only with CHR ROM.
    reset_registers(chr_page_count > 0);
    sync_prg();
    sync_chr();  // nothing without CHR ROM
}

void cart_mapper_095::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address & 0xE001) {
    case 0x8000: select_bank(value); break;
    case 0x8001:
        // Only a plain CHR command (no mode bit set) drives the name-table line.
        if (regs[0] <= 5) {
            // Bit 5 picks the screen and bits 0-4 stay the bank; for example, 0x25 gives
            // one-screen 1 and bank 5.
            set_layout(single_screen(value & 0x20));
            value &= 0x1F;
        }
        load_bank(value, false);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- 182

void cart_mapper_182::reset() { reset_prg_ends_chr_clear3(command, irq_enabled, irq_counter); }

void cart_mapper_182::write_8000_ffff(uint16_t address, uint8_t value) {
    // The mask ignores bits 2-11, so $8FF1 decodes as $8001.
    switch (address & 0xF003) {
    case 0x8001: set_layout(layout_by_bit0(value)); break;
    // Only bits 0-2 are kept, so the inner switch's default is command 7.
    case 0xA000: command = value & 7; break;
    case 0xC000:
        switch (command) {
        case 0: set_chr_2k(0, value >> 1); break;
        case 1: set_chr_page_5(value); break;
        case 2: set_chr_2k(1, value >> 1); break;
        case 3: set_chr_page_7(value); break;
        case 4: set_prg_page_8000(value); break;
        case 5: set_prg_page_a000(value); break;
        case 6: set_chr_page_4(value); break;
        default: set_chr_page_6(value); break;  // 7
        }
        break;
    case 0xE003:
        // One byte both enables and loads the counter: 0 stops it, and n starts it at n.
        irq_enabled = value;
        irq_counter = value;
        break;
    default: break;
    }
}

void cart_mapper_182::state_fields(board_state& s) {
    s.u8(command, 7);
    s.u8(irq_enabled);  // the value written to $E003: any byte but 0 runs the counter
    s.u8(irq_counter);
}

void cart_mapper_182::on_scanline(int line) {
    // Lines 0-240 count: one more than the MMC3.
    if (!irq_enabled || !line_is_rendered(line, 240)) return;
    if (!line_step::steps_to(irq_counter, uint8_t{0}, -1)) return;
    // After firing, the counter turns itself off, so each IRQ needs a new $E003 write.
    irq_enabled = 0;
    cpu_irq();
}

// ---------------------------------------------------------------- 189

void cart_mapper_189::reset() {
    reset_prg_ends_chr_if_rom();
    irq_counter = 0;
    irq_reload = 0;
    irq_enabled = 0;
}

void cart_mapper_189::write_4018_5fff(uint16_t address, uint8_t value) {
    // Only $4100-$41FF are decoded.
    if ((address >> 8) != 0x41) return;
    // Bits 4-5 pick the 32 KB group, so 0x30 gives 3 and 0x10 gives 1; all other bits are ignored.
    set_prg_32k_group((value & 0x30u) >> 4);
}

void cart_mapper_189::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address) {
    case 0x8000: command = value; break;
    case 0x8001:
        switch (command) {
        // Commands are compared whole, not masked; $40 and $41 map a 2 KB pair as the 1 KB pages
        // value and value+1.
        case 0x40: set_chr_page_0(value); set_chr_page_1(value + 1u); break;
        case 0x41: set_chr_page_2(value); set_chr_page_3(value + 1u); break;
        case 0x42:
        case 0x43:
        case 0x44:
        // command - $3E turns $42-$45 into pattern pages 4-7.
        case 0x45: set_chr_page(command - 0x3E, value); break;
        case 0x46: set_prg_page_c000(value); break;
        case 0x47: set_prg_page_a000(value); break;
        default: break;
        }
        break;
    case 0xA000: set_layout(layout_by_bit0(value)); break;
    // Only the exact addresses $C000, $C001, $E000 and $E001 act here; any other address changes
    // nothing.
    default: mmc3_write_irq_register(address, value, irq_enabled, irq_counter, irq_reload); break;
    }
}

void cart_mapper_189::state_fields(board_state& s) {
    s.u8(command);
    s.u8(irq_counter);
    s.u8(irq_reload);
    s.flag(irq_enabled);
}

void cart_mapper_189::on_scanline(int line) {
    // The IRQ fires when the decrement makes the counter 0, and the counter then reloads.
    mmc3_count_line(*this, line, irq_enabled, irq_counter, irq_reload, mmc3_fire_new_zero);
}

// ---------------------------------------------------------------- 245

void cart_mapper_245::reset() {
    reset_prg_ends();
    // With command cleared, 0 & 7 is 0, so a data write before any command maps nothing.
    command = 0;
}

void cart_mapper_245::write_8000_ffff(uint16_t address, uint8_t value) {
    if (address == 0x8000) {
        command = value;
        return;
    }
    if (address != 0x8001) return;
    // Only commands 6 and 7 act; nothing here maps CHR.
    switch (command & 7) {
    case 6: set_prg_page_8000(value); break;
    case 7: set_prg_page_a000(value); break;
    default: break;
    }
}

void cart_mapper_245::state_fields(board_state& s) { s.u8(command); }
