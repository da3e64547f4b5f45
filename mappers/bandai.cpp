#include "mappers/bandai.h"

#include "core/board_state.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/rom_image.h"
#include "mappers/line_step_counter.h"
#include "mappers/register_bits.h"

namespace {

constexpr uint32_t kAltLayoutCrc = 0x3F15D20D;

}  // namespace

uint8_t* cart_mapper_016::battery() const { return battery_ram_of(nes); }

void cart_mapper_016::reset() {
    alt_layout = rom->crc == kAltLayoutCrc ? 1 : 0;
    if (!alt_layout) {
        cpu_context c;
        cpu_get_context(&c);
        c.page[3] = port_page;
        cpu_set_context(&c);
        eeprom.out = 0;
        port_page[0] = 0;
        eeprom_bytes.take(battery());
    }
    reset_prg_ends();
    irq_enable = 0;
    irq_counter = 0;
    irq_latch = 0;
    outer_switch = outer_fixed = prg_reg = 0;
}

void cart_mapper_016::write_reg(unsigned r, uint8_t v) {
    if (r < 8) {
        set_chr_page(static_cast<int>(r), v);
        return;
    }
    switch (r) {
    case 8: set_prg_16k_8000(v); break;
    case 9: set_layout(static_cast<nt_layout>(v & 3)); break;  // the layouts in enum order
    case 10:
        irq_enable = v & 1;
        irq_counter = irq_latch;
        break;
    case 11: register_bits::set_byte(irq_latch, 0, v); break;
    case 12: register_bits::set_byte(irq_latch, 1, v); break;
    case 13:
        if (eeprom.control(v, eeprom_bytes, battery())) port_page[0] = eeprom.out;
        break;
    default: break;  // 14, 15
    }
}

// The switchable 16 KB window in its 256 KB half, and the half's last 16 KB at $C000.
void cart_mapper_016::map_alt_switch() { set_prg_16k_8000(prg_reg + outer_switch * 16u); }
void cart_mapper_016::map_alt_fixed() { set_prg_16k_c000(outer_fixed * 16u + 15); }

void cart_mapper_016::write_reg_alt(uint16_t address, uint8_t v) {
    if (address >= 0x8000 && address <= 0x8003) {
        outer_switch = v & 1;
        map_alt_switch();
        return;
    }
    if (address >= 0x8004 && address <= 0x8007) {
        outer_fixed = v & 1;
        map_alt_fixed();
        return;
    }
    if (address == 0x8008) {
        prg_reg = v;
        map_alt_switch();
        map_alt_fixed();
    } else if (address >= 0x8009 && address <= 0x800C) {
        write_reg(address & 0x0F, v);  // mirroring and counter as in the default layout
    }
}

void cart_mapper_016::write_8000_ffff(uint16_t address, uint8_t value) {
    if (alt_layout)
        write_reg_alt(address, value);
    else
        write_reg(address & 0x0F, value);
}

void cart_mapper_016::write_6000_7fff(uint16_t address, uint8_t value) {
    if (alt_layout) return;  // plain battery RAM there
    // The machine stored the byte in the battery RAM, where the EEPROM's bytes are.
    eeprom_bytes.keep(battery(), address);
    write_reg(address & 0x0F, value);
}

void cart_mapper_016::on_scanline(int) {
    if (!irq_enable) return;
    if (!line_step::down_fires(irq_counter, line_step::kLineCyclesRoundedUp)) return;
    irq_counter = 0;
    irq_enable = 0;
    cpu_irq();
}

// alt_layout follows the ROM, which the reset before a load has taken.
void cart_mapper_016::state_fields(board_state& s) {
    s.flag(outer_switch);
    s.flag(outer_fixed);
    s.u8(prg_reg);
    eeprom.state_fields(s);
    s.flag(irq_enable);
    s.u16(irq_counter);
    s.u16(irq_latch);
}

void cart_mapper_016::state_restored(bool) {
    if (alt_layout) return;
    // $6000 reads the EEPROM's output; the EEPROM's bytes are the battery RAM's.
    port_page[0] = eeprom.out;
    eeprom_bytes.take(battery());
}
