/*
 * Implements the banking, mirroring and line counter of mappers 24 and 26. Their shared write_bank
 * decodes the PRG and CHR registers in the chip's own address layout. Each write tries write_bank
 * first, then the board's other registers, and is then passed to the sound chip whatever it
 * matched.
 */
#include "mappers/konami_vrc6.h"

#include "core/cpu_context.h"
#include "mappers/expansion_sound.h"

// ---------------------------------------------------------------- shared

void vrc6_board::reset_vrc6() {
    select_expansion(*this, APU_EXT_VRC6);
    reset_prg_ends_chr_if_rom();
}

bool vrc6_board::write_bank(uint16_t chip_address, uint8_t value) {
    switch (chip_address & 0xF000) {
    case 0x8000:
        if (chip_address != 0x8000) return false;
        set_prg_16k_8000(value);
        return true;
    case 0xC000:
        if (chip_address != 0xC000) return false;
        set_prg_page_c000(value);
        return true;
    case 0xD000:
    case 0xE000:
        // Only $x000-$x003 decode. $D000-$D003 reach pages 0-3, and $E000-$E003, which carry bit
        // 13, reach pages 4-7, so $E002 is page 6.
        if (chip_address & 0x0FFC) return false;
        set_chr_page((chip_address & 0x2000 ? 4 : 0) + (chip_address & 3), value);
        return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- 24

void cart_mapper_024::reset() {
    reset_vrc6();
    clear_irq();
}

void cart_mapper_024::write_8000_ffff(uint16_t address, uint8_t value) {
    const uint16_t reg = address & 0xF003;
    if (!write_bank(reg, value)) {
        switch (reg) {
        // Mirroring sits in bits 2-3 of $B003.
        case 0xB003: set_layout(static_cast<nt_layout>((value >> 2) & 3)); break;  // enum order
        case 0xF000: irq_latch = value; break;
        case 0xF001: write_irq_control(value); break;
        case 0xF002: acknowledge_irq(); break;
        default: break;
        }
    }
    forward_expansion(*this, address, value);
}

void cart_mapper_024::on_scanline(int /*line*/) { vrc_irq_on_scanline(irq_control, irq_counter, irq_latch); }

// ---------------------------------------------------------------- 26

void cart_mapper_026::reset() {
    reset_vrc6();
    irq_control = irq_counter = 0;
}

void cart_mapper_026::write_8000_ffff(uint16_t address, uint8_t value) {
    // Bank and sound writes use the swapped address, but the other registers match the raw one. So
    // raw $F002 reaches write_irq_control, and raw $F001 sets only the enable bit.
    const uint16_t chip_address = vrc6_swap_a0_a1(address);
    if (!write_bank(chip_address, value)) {
        switch (address) {
        case 0xB003:
            switch (value & 0x7F) {
            case 0x20: set_layout(layout_vertical); break;
            case 0x24: set_layout(layout_horizontal); break;
            case 0x28: set_layout(layout_one_screen_0); break;
            case 0x2C:
            case 0x08: set_layout(layout_one_screen_1); break;
            default: break;
            }
            break;
        case 0xF000: irq_latch = value; break;
        case 0xF002: write_irq_control(value); break;
        case 0xF001: irq_control = value & 1; break;
        default: break;
        }
    }
    forward_expansion(*this, chip_address, value);
}

void cart_mapper_026::on_scanline(int /*line*/) {
    if (!(irq_control & 3)) return;
    // Fires on the line that finds the counter at $FE or above, then clears the control so it
    // stops. A counter loaded with $FC fires on the third line.
    if (irq_counter < 0xFE) {
        ++irq_counter;
        return;
    }
    irq_control = 0;
    irq_counter = irq_latch;
    cpu_irq();
}
