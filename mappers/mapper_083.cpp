#include "mappers/mapper_083.h"

#include "core/board_state.h"
#include "core/cpu_context.h"
#include "mappers/line_step_counter.h"
#include "mappers/register_bits.h"

namespace {

// CHR ROMs up to this many 1 KB pages let $8100 change the CHR mode.
constexpr uint32_t kModeChrPages = 256;
// PRG ROMs of at least this many 8 KB pages start in the first 256 KB block in 1 KB CHR mode.
constexpr uint32_t kLargePrgPages = 32;

}  // namespace

void cart_mapper_083::reset() {
    outer_bank = mode = scratch = 0;
    const uint32_t n = prg_page_count;
    if (n < kLargePrgPages) {
        set_prg_pages_8000(0, 1, n - 2, n - 1);
    } else {
        set_prg_pages_8000(0, 1, 30, 31);
        mode = 0x30;
    }
    if (chr_page_count > 0) set_chr_8k_group(0);
    irq_enabled = 0;
    irq_counter = 0;
}

uint8_t cart_mapper_083::read_4018_5fff(uint16_t address) {
    if ((address & 0x5100) == 0x5100) return scratch;
    return static_cast<uint8_t>(address >> 8);
}

void cart_mapper_083::write_4018_5fff(uint16_t address, uint8_t value) {
    if (address >= 0x5101 && address <= 0x5103) scratch = value;
}

void cart_mapper_083::write_8000_ffff(uint16_t address, uint8_t value) {
    if (address >= 0x8310 && address <= 0x8317) {
        write_chr_register(address - 0x8310u, value);
        return;
    }
    switch (address) {
    case 0x8000:
    case 0xB000:
    case 0xB0FF:
    case 0xB1FF: {
        outer_bank = value;
        set_prg_16k_8000(value);
        // The last 16 KB of the 256 KB block chosen by bits 4-5.
        set_prg_16k_c000((value & 0x30u) | 0x0F);
        break;
    }
    case 0x8100:
        if (chr_page_count <= kModeChrPages) mode = value;
        set_layout(static_cast<nt_layout>(value & 3));  // the layouts in enum order
        break;
    case 0x8200: register_bits::set_byte(irq_counter, 0, value); break;
    case 0x8201:
        irq_enabled = value;
        register_bits::set_byte(irq_counter, 1, value);
        break;
    case 0x8300: set_prg_page_8000(value); break;
    case 0x8301: set_prg_page_a000(value); break;
    case 0x8302: set_prg_page_c000(value); break;
    case 0x8318: set_prg_16k_8000((outer_bank & 0x30u) | value); break;
    default: break;
    }
}

void cart_mapper_083::write_chr_register(unsigned k, uint8_t value) {
    // Bits 4-5 appear again as bank bits 8-9, reaching CHR ROMs above 256 KB.
    const uint32_t w = value | ((value & 0x30u) << 4);
    switch (mode & 0x30) {
    case 0x30: set_chr_page(static_cast<int>(k), w); break;
    case 0x10:
    case 0x20: set_chr_2k(static_cast<int>(k < 4 ? k : 2 + (k & 1)), w); break;
    default: break;
    }
}

void cart_mapper_083::on_scanline(int) {
    if (!irq_enabled) return;
    if (!line_step::down_fires(irq_counter, line_step::kLineCyclesRoundedUp)) return;
    irq_enabled = 0;  // the counter keeps what is left
    cpu_irq();
}

void cart_mapper_083::state_fields(board_state& s) {
    s.u8(outer_bank);
    s.u8(mode);
    s.u8(scratch);
    s.u16(irq_counter);
    s.u8(irq_enabled);  // the value written
}
