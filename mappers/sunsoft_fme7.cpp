#include "mappers/sunsoft_fme7.h"

#include "core/apu_core.h"
#include "core/board_state.h"
#include "core/cpu_context.h"
#include "core/rom_image.h"
#include "mappers/expansion_sound.h"
#include "mappers/line_step_counter.h"
#include "mappers/register_bits.h"

namespace {

constexpr uint32_t kNoRomAt6000Crc = 0xAD28AEF6;

}  // namespace

void cart_mapper_069::reset() {
    rom_at_6000_off = rom->crc == kNoRomAt6000Crc ? 1 : 0;
    select_expansion(*this, APU_EXT_S5B);
    reset_prg_ends_chr_if_rom();
    irq_control = 0;
    irq_counter = 0;
    battery_page = g_cpu_context.page[3];
}

void cart_mapper_069::parameter(uint8_t v) {
    const unsigned c = command & 0x0F;
    if (c < 8) {
        set_chr_page(static_cast<int>(c), v);
        return;
    }
    switch (c) {
    case 8:
        if (v & 0x40) {
            // RAM selected: the battery RAM again, whatever ROM page was shown.
            if (battery_page && g_cpu_context.page[3] != battery_page) {
                g_cpu_context.page[3] = battery_page;
                cpu_rebase_live_pc();
            }
        } else if (!rom_at_6000_off) {
            set_prg_page_6000(v);
        }
        break;
    case 9: set_prg_page_8000(v); break;
    case 10: set_prg_page_a000(v); break;
    case 11: set_prg_page_c000(v); break;
    case 12: set_layout(static_cast<nt_layout>(v & 3)); break;  // the layouts in enum order
    case 13: irq_control = v; break;
    case 14: register_bits::set_byte(irq_counter, 0, v); break;
    default: register_bits::set_byte(irq_counter, 1, v); break;  // 15
    }
}

void cart_mapper_069::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address & 0xE000) {
    case 0x8000: command = value; break;
    case 0xA000: parameter(value); break;
    default:
        // $C000 register select and $E000 data of the sound chip, the address as written.
        forward_expansion(*this, address, value);
        break;
    }
}

void cart_mapper_069::on_scanline(int) {
    if (!irq_control) return;
    // At 0 it fires on every line until the game stops or reloads it.
    if (!line_step::down_fires(irq_counter, line_step::kLineCyclesRoundedDown)) return;
    irq_counter = 0;
    cpu_irq();
}

// What $6000 shows is in the state's pages; battery_page is the machine's, set by the reset.
void cart_mapper_069::state_fields(board_state& s) {
    s.u8(command);
    s.u8(irq_control);
    s.u16(irq_counter);
}
