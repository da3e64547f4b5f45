/*
 * Decodes the $8000-$FFFF writes of six MMC3 variants built on mmc3_board. Each board passes the
 * registers it keeps to the model's write_register, load_bank or select_bank, or maps pages
 * itself. Board 100 tracks every window and pattern page in its own arrays. Board 187 adds an
 * override register at $5000 that limits how R6 and R7 are mapped, and 248 loads PRG from
 * $6000-$7FFF writes. IRQ and mirroring writes go through the shared helpers.
 */
#include "mappers/mmc3_register_file.h"

#include "core/board_state.h"
#include "core/nes_ppu.h"

namespace {

bool has_chr_rom(const cart_mapper& board) { return board.chr_page_count > 0; }

}  // namespace

// ---------------------------------------------------------------- 100

void cart_mapper_100::reset() {
    // The model's registers are reset without mapping; the board's own arrays set the power-up
    // pages.
    reset_registers(false);
    const uint32_t n = prg_page_count;
    prg_page[0] = 0;
    prg_page[1] = 1;
    prg_page[2] = n - 2;
    prg_page[3] = n - 1;
    set_prg_pages_8000(prg_page[0], prg_page[1], prg_page[2], prg_page[3]);
    for (uint32_t i = 0; i < 8; ++i) chr_page[i] = i;
    // Without CHR ROM the pattern pages are left as they are.
    if (has_chr_rom(*this)) set_chr_8k_group(0);
}

void cart_mapper_100::state_fields(board_state& s) {
    mmc3_board::state_fields(s);
    s.u16s(prg_page);
    s.u16s(chr_page);
}

void cart_mapper_100::write_8000_ffff(uint16_t address, uint8_t value) {
    const uint16_t reg = address & 0xE001;
    switch (reg) {
    case 0x8000: regs[0] = value; break;  // the command alone maps nothing
    case 0x8001: {
        regs[1] = value;
        // Bits 3-5 are dropped, so command 0x0E acts as 0x06.
        const uint8_t command = regs[0] & 0xC7;
        // Bit 7 swaps the 2 KB pairs with the single pages, as the MMC3's inversion does.
        const int swap = (command & 0x80) ? 4 : 0;
        const int low = command & 7;
        if (command == 0x06 || command == 0x07 || command == 0x46 || command == 0x47) {
            // Example: 0x06 loads $8000, 0x07 loads $A000, 0x46 loads $C000 and 0x47 loads $E000.
            // Commands with bit 7 set and low bits 6-7, such as 0x86 or 0xC6, match neither branch
            // and map nothing.
            prg_page[(command & 1) | ((command & 0x40) >> 5)] = value;
            set_prg_pages_8000(prg_page[0], prg_page[1], prg_page[2], prg_page[3]);
        } else if ((command & 0x40) == 0 && low < 6) {
            // The break leaves the switch, so without CHR ROM the CHR values are not stored.
            if (!has_chr_rom(*this)) break;
            if (low < 2) {
                // Example: command 0x81 with value 0x0A sets pages 6 and 7 to 0x0A and 0x0B.
                // Command 0x02 sets page 4, or page 0 when bit 7 is set.
                chr_page[(2 * low) ^ swap] = value & 0xFEu;
                chr_page[(2 * low + 1) ^ swap] = (value & 0xFEu) + 1;
            } else {
                chr_page[(low + 2) ^ swap] = value;
            }
            set_chr_pages(chr_page[0], chr_page[1], chr_page[2], chr_page[3], chr_page[4], chr_page[5], chr_page[6],
                          chr_page[7]);
        }
        break;
    }
    default: write_register(address, value, false); break;  // $A000-$E001 as the model has them
    }
}

// ---------------------------------------------------------------- 112

void cart_mapper_112::reset() { reset_and_map(has_chr_rom(*this)); }

void cart_mapper_112::write_8000_ffff(uint16_t address, uint8_t value) {
    const uint16_t reg = address & 0xE001;
    switch (reg) {
    case 0x8000: select_bank(value); break;
    case 0xA000: {
        // $A000 is the data register, and regs[1] keeps its raw value.
        regs[1] = value;
        // Commands 0-1 load R6-R7, 2-7 load R0-R5.
        const int command = regs[0] & 7;
        if (command < 2) {
            prg_bank[command] = value;
            sync_prg();
        } else if (has_chr_rom(*this)) {
            // Commands 2 and 3 are the 2 KB registers, so their low bit is cleared; without CHR
            // ROM the value is dropped.
            chr_bank[command - 2] = command < 4 ? (value & 0xFEu) : value;
            sync_chr();
        }
        break;
    }
    case 0x8001:
        regs[2] = value;
        mmc3_set_mirroring(*this, value ^ 1);  // bit 0 in the opposite sense
        break;
    // $A001 stores its value and does nothing else.
    case 0xA001: regs[3] = value; break;
    default:
        // $C000-$E001 keep their raw values in regs and reach the shared IRQ helper.
        regs[mmc3_register_index(reg)] = value;
        mmc3_write_irq_register(reg, value, irq_enabled, irq_counter, irq_reload);
        // $E000 also sets the layout, four screens or not.
        if (reg == 0xE000) mmc3_set_mirroring(*this, value != 0, false);
        break;
    }
}

// ---------------------------------------------------------------- 118

void cart_mapper_118::reset() { reset_and_map(has_chr_rom(*this)); }

void cart_mapper_118::write_8000_ffff(uint16_t address, uint8_t value) {
    const uint16_t reg = address & 0xE001;
    switch (reg) {
    case 0x8000: write_register(address, value, false); break;
    case 0x8001:
        regs[1] = value;
        // Every CHR value also picks the one screen: bit 7 set bank 0, clear bank 1.
        if ((regs[0] & 7) < 6) set_layout((value & 0x80) ? layout_one_screen_0 : layout_one_screen_1);
        // The value then loads the bank through the model as usual, PRG commands included.
        load_bank(value, false);
        break;
    case 0xA000:
    case 0xA001: break;  // no mirroring register
    default: write_register(address, value, false); break;
    }
}

// ---------------------------------------------------------------- 119

void cart_mapper_119::reset() {
    reset_and_map(true);
    // Pattern RAM pages take PPU writes.
    ppu->chr_is_rom = 0;
}

void cart_mapper_119::write_8000_ffff(uint16_t address, uint8_t value) { write_register(address, value, false); }

void cart_mapper_119::sync_chr() {
    const auto q = chr_numbers();
    for (int i = 0; i < 8; ++i) {
        // Only 8 bits count. Bit 6 set maps pattern RAM page number & 7, so 0x42 shows RAM page 2
        // while 0x80 shows ROM page 0x80.
        const uint32_t number = q[i] & 0xFF;
        if (number & 0x40)
            set_vram_page(i, static_cast<int>(number & 7));
        else
            set_chr_page(i, number);
    }
}

// ---------------------------------------------------------------- 187

void cart_mapper_187::reset() {
    reset_and_map(has_chr_rom(*this), mmc3_fire_new_zero);
    // The latches start as R6 = 0 and R7 = 1, the values the $5000 restore maps at $8000 and
    // $A000.
    prg_latch[0] = 0;
    prg_latch[1] = 1;
    prg_override = 0;
    special = 0;
}

void cart_mapper_187::state_fields(board_state& s) {
    mmc3_board::state_fields(s);
    s.flag(special);
    s.u8(prg_override);
    s.u16s(prg_latch);
}

void cart_mapper_187::write_4018_5fff(uint16_t address, uint8_t value) {
    if (address != 0x5000) return;
    prg_override = value;
    // Bit 7 clear maps the latched R6 and R7 with the last two pages fixed. Bit 7 with bit 5 maps
    // a 32 KB bank. Bit 7 alone maps 16 KB bank (value & 0x1F) at $A000 and $C000; for example,
    // 0x83 gives pages 6 and 7.
    if (!(value & 0x80)) {
        set_prg_pages_8000(prg_latch[0], prg_latch[1], prg_page_count - 2, prg_page_count - 1);
    } else if (value & 0x20) {
        set_prg_32k_per_page((value & 0x1Eu) / 2);
    } else {
        const uint32_t p = (value & 0x1Fu) * 2;
        set_prg_page_a000(p);
        set_prg_page_c000(p + 1);
    }
}

void cart_mapper_187::write_8000_ffff(uint16_t address, uint8_t value) {
    // The exact address is matched, so only the listed registers respond.
    switch (address) {
    case 0x8000:
        // A bank-select write leaves special mode.
        special = 0;
        regs[0] = value;
        sync_chr();  // PRG follows bit 6 at the next R6 or R7 write
        break;
    case 0x8001: {
        regs[1] = value;
        const int target = regs[0] & 7;
        // In special mode only bank selects 0x2A and 0x28 map anything, and only to the fixed
        // pages shown. The latch below is still updated.
        if (special) {
            if (regs[0] == 0x2A) set_prg_page_a000(0x0F);
            if (regs[0] == 0x28) set_prg_page_c000(0x17);
        } else if (target < 6 || (prg_override & 0xA0) != 0xA0) {
            load_bank(value, false);  // the 32 KB override holds R6 and R7 in the latches only
        }
        // R6 and R7 values are latched in every mode, so clearing $5000 bit 7 restores them.
        if (target >= 6) prg_latch[target - 6] = value;
        break;
    }
    case 0x8003:
        special = 1;
        // A value with the upper four bits clear also maps the second-last page at $C000.
        if ((value & 0xF0) == 0) set_prg_page_c000(prg_page_count - 2);
        break;
    case 0xA000:
    case 0xA001:
    case 0xC000:
    case 0xC001:
    case 0xE000:
    case 0xE001:
    case 0xE002:  // $E002 and $E003 act as $E000 and $E001
    case 0xE003: write_register(address, value, false); break;
    default: break;  // the mirrors do nothing
    }
}

// ---------------------------------------------------------------- 248

void cart_mapper_248::reset() { reset_and_map(true); }

void cart_mapper_248::write_6000_7fff(uint16_t /*address*/, uint8_t value) {
    const uint32_t b = value;
    // Example: value 3 maps pages 6 and 7 at $8000-$BFFF, while the last two pages stay fixed at
    // $C000.
    set_prg_pages_8000(2 * b, 2 * b + 1, prg_page_count - 2, prg_page_count - 1);
}

void cart_mapper_248::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address & 0xE001) {
    // $A001 writes are ignored.
    case 0xA001: break;
    case 0xC000:
    case 0xC001:
        // The written value is not used: the counter always starts from 190.
        irq_counter = irq_reload = 190;
        // $C000 disables the counter and $C001 enables it.
        irq_enabled = address & 1;
        break;
    default: write_register(address, value, true); break;
    }
}

