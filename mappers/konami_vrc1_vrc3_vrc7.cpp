#include "mappers/konami_vrc1_vrc3_vrc7.h"

#include "core/board_state.h"
#include "core/cpu_context.h"
#include "mappers/expansion_sound.h"
#include "mappers/line_step_counter.h"
#include "mappers/register_bits.h"

namespace {

// The VRC3 counter counts CPU cycles up to 0xFFFF, a line rounded up per call. From
// 0xFF8E on, one more line's step would carry it past 0xFFFF.
constexpr uint32_t kVrc3Fires = 0x10000 - line_step::kLineCyclesRoundedUp;

// The three 8 KB windows the VRC1 boards switch by address AND 0xF000; false elsewhere.
bool write_vrc1_prg(cart_mapper& board, uint16_t window, uint8_t value) {
    switch (window) {
    case 0x8000: board.set_prg_page_8000(value); return true;
    case 0xA000: board.set_prg_page_a000(value); return true;
    case 0xC000: board.set_prg_page_c000(value); return true;
    default: return false;
    }
}

}  // namespace

// ---------------------------------------------------------------- 73

void cart_mapper_073::reset() {
    reset_prg_ends();
    irq_counter = 0;
    irq_control = 0;
}

void cart_mapper_073::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address) {
    case 0x8000:
    case 0x9000:
    case 0xA000:
    case 0xB000:
        register_bits::set_nibble(irq_counter, (address - 0x8000) >> 12, value);
        irq_counter &= 0xFFFF;
        break;
    case 0xC000: irq_control = value; break;
    case 0xF000: set_prg_16k_8000(value); break;
    default: break;
    }
}

void cart_mapper_073::on_scanline(int /*line*/) {
    if (!(irq_control & 2)) return;
    // The counter keeps its value when it fires; the game writes $C000 again to go on.
    if (!line_step::up_fires(irq_counter, line_step::kLineCyclesRoundedUp, kVrc3Fires)) return;
    irq_control = 0;
    cpu_irq();
}

void cart_mapper_073::state_fields(board_state& s) {
    s.u8(irq_control);
    s.u16(irq_counter);
}

// ---------------------------------------------------------------- 75

void cart_mapper_075::reset() {
    reset_prg_ends_chr_if_rom();
    chr_bank[0] = 0;
    chr_bank[1] = 1;
}

void cart_mapper_075::write_8000_ffff(uint16_t address, uint8_t value) {
    const uint16_t window = address & 0xF000;
    if (write_vrc1_prg(*this, window, value)) return;
    switch (window) {
    case 0x9000:
        set_layout(value & 1 ? layout_horizontal : layout_vertical);
        chr_bank[0] = static_cast<uint8_t>((chr_bank[0] & 0x0F) | (value & 2 ? 0x10 : 0));
        map_half(0);
        chr_bank[1] = static_cast<uint8_t>((chr_bank[1] & 0x0F) | (value & 4 ? 0x10 : 0));
        map_half(1);
        break;
    case 0xE000:
    case 0xF000: {
        const int half = window == 0xF000 ? 1 : 0;
        register_bits::set_nibble(chr_bank[half], 0, value);
        map_half(half);
        break;
    }
    default: break;
    }
}

void cart_mapper_075::state_fields(board_state& s) { s.u8s(chr_bank, 0x1F); }

// ---------------------------------------------------------------- 151

void cart_mapper_151::reset() { reset_prg_ends_chr(); }

void cart_mapper_151::write_8000_ffff(uint16_t address, uint8_t value) {
    const uint16_t window = address & 0xF000;
    if (write_vrc1_prg(*this, window, value)) return;
    if (window == 0xE000) set_chr_4k(0, value);
    if (window == 0xF000) set_chr_4k(1, value);
}

// ---------------------------------------------------------------- 85

void cart_mapper_085::reset() {
    select_expansion(*this, APU_EXT_VRC7);
    reset_prg_ends();
    if (chr_page_count > 0)
        set_chr_pages(0, 1, 2, 3, 4, 5, 6, 7);
    else
        for (int page = 0; page < 8; ++page) set_vram_page(page, 0);
    clear_irq();
}

void cart_mapper_085::write_8000_ffff(uint16_t address, uint8_t value) {
    const uint16_t reg = address & 0xF038;
    switch (reg) {
    case 0x8000: set_prg_page_8000(value); return;
    case 0x8008:
    case 0x8010: set_prg_page_a000(value); return;
    case 0x9000: set_prg_page_c000(value); return;
    // The FM chip's register-select and data ports; it tells them apart by the address.
    case 0x9010:
    case 0x9030: forward_expansion(*this, address, value); return;
    case 0xE000: set_layout(static_cast<nt_layout>(value & 3)); return;  // enum order
    case 0xE008:
    case 0xE010: irq_latch = value; return;
    case 0xF000: write_irq_control(value); return;
    case 0xF008:
    case 0xF010: acknowledge_irq(); return;
    default: break;
    }
    // Pattern pages: $A000-$D000 by pairs, the second page at +$008 or +$010.
    if (reg < 0xA000 || reg > 0xD010 || (reg & 0x0FFF) > 0x0010) return;
    const int page = ((reg - 0xA000) >> 12) * 2 + ((reg & 0x0FFF) ? 1 : 0);
    if (chr_page_count > 0)
        set_chr_page(page, value);
    else
        set_vram_page(page, value & 7);
}

void cart_mapper_085::on_scanline(int /*line*/) { vrc_irq_on_scanline(irq_control, irq_counter, irq_latch); }
