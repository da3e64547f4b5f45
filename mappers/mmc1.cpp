#include "mappers/mmc1.h"

#include <cstring>

#include "core/battery_ram.h"
#include "core/board_state.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"

namespace {

constexpr uint32_t kSramBank = 0x2000;
// The one game whose board carries two 8 KB RAM banks, switched by writes of $BFFF.
constexpr uint32_t kTwoBankRamCrc = 0xB8747ABF;

// Control bits 0-1: one-screen 0, one-screen 1, vertical, horizontal.
void apply_control_mirroring(cart_mapper& board, uint8_t control) {
    static const cart_mapper::nt_layout layouts[4] = {
        cart_mapper::layout_one_screen_0, cart_mapper::layout_one_screen_1,
        cart_mapper::layout_vertical, cart_mapper::layout_horizontal};
    board.set_layout(layouts[control & 3]);
}

// The bits a serial port holds after `count` writes: a state's other bits are dropped.
uint8_t port_bits(uint8_t value, uint32_t count) { return static_cast<uint8_t>(value & ((1u << count) - 1)); }

}  // namespace

// ---------------------------------------------------------------- mapper 1

void cart_mapper_001::apply_mirroring() { apply_control_mirroring(*this, regs[0]); }

void cart_mapper_001::map_sram_half() {
    g_cpu_context.page[3] = sram_banks + (sram_half ? kSramBank : 0);
    cpu_rebase_live_pc();
}

void cart_mapper_001::reset() {
    second_sram = 0;
    if (rom && rom->crc == kTwoBankRamCrc) {
        second_sram = 1;
        sram_half = 0;
        half_bits = 0;
        half_writes = 0;
        map_sram_half();
        if (nes) {
            // Both banks come from (and go back to) the first 16 KB of the battery RAM.
            std::memcpy(sram_banks, nes->sram, sizeof sram_banks);
            battery_mirror_region(nes, sram_banks, sizeof sram_banks, 0);
        }
    }

    shift_count = 0;
    shift_value = 0;
    regs[0] = 0x0C;
    regs[1] = regs[2] = regs[3] = 0;
    // CHR ROM shows its first 8 KB until a CHR register is written: a game
    // with a single 8 KB bank never writes one. (Ignored with CHR RAM.)
    set_chr_8k_group(0);

    const uint32_t prg_bytes = prg_page_count * kPrgPageBytes;
    size_class = prg_bytes == 1024u * 1024u ? 2 : prg_bytes == 512u * 1024u ? 1 : 0;
    outer_block = 0;
    outer_toggle = 0;

    if (size_class != 0) {
        last_pages[0] = 30;
        last_pages[1] = 31;
    } else {
        // Whole-ROM numbers: an image over 256 KB of an odd size keeps its own
        // last page (and reset vector) at $E000.
        last_pages[0] = prg_page_count - 2;
        last_pages[1] = prg_page_count - 1;
    }
    prg_page[0] = 0;
    prg_page[1] = 1;
    prg_page[2] = last_pages[0];
    prg_page[3] = last_pages[1];
    sync_prg_outer();
}

void cart_mapper_001::sync_prg_outer() {
    uint32_t page[4];
    for (int i = 0; i < 4; ++i)
        page[i] = size_class == 0 ? prg_page[i] : (prg_page[i] & 0x1F) + outer_block * 32;
    set_prg_pages_8000(page[0], page[1], page[2], page[3]);
}

void cart_mapper_001::write_6000_7fff(uint16_t address, uint8_t value) {
    if (!second_sram) return;
    const uint32_t off = (address - 0x6000u) & (kSramBank - 1);
    sram_banks[(sram_half ? kSramBank : 0) + off] = value;
    if (nes) {
        nes->sram[off] = sram_banks[off];
        nes->sram[kSramBank + off] = sram_banks[kSramBank + off];
    }
}

void cart_mapper_001::write_8000_ffff(uint16_t address, uint8_t value) {
    if (second_sram && address == 0xBFFF) {
        ++half_writes;
        half_bits = static_cast<uint8_t>(half_bits + (value & 1));
        if (half_writes >= 5) {
            sram_half = half_bits ? 1 : 0;
            map_sram_half();
            half_bits = 0;
            half_writes = 0;
        }
    }

    if (((address ^ last_address) & 0x6000) != 0) {
        shift_count = 0;
        shift_value = 0;
    }
    last_address = address;

    if (value & 0x80) {
        shift_count = 0;
        shift_value = 0;
        return;
    }
    if (value & 1) shift_value = static_cast<uint8_t>(shift_value | (1u << shift_count));
    if (++shift_count < 5) return;

    const int r = (address >> 13) & 3;
    regs[r] = shift_value;
    shift_count = 0;
    shift_value = 0;
    switch (r) {
    case 0: apply_mirroring(); break;  // mode bits act at the next write that uses them
    case 1: chr_register_1(); break;
    case 2: chr_register_2(); break;
    default: prg_register(); break;
    }
}

void cart_mapper_001::chr_register_1() {
    const uint32_t v = regs[1];
    const bool chr_4k = regs[0] & 0x10;
    if (size_class == 2) {
        if (!chr_4k) {
            outer_block = (v & 0x10) ? 3 : 0;
            sync_prg_outer();
        } else if (outer_toggle == 0) {
            outer_toggle = 1;
        } else {
            outer_block = (regs[0] & 0x08) ? ((v >> 4) & 1) + 2 * ((regs[2] >> 4) & 1) : ((v >> 4) & 1);
            sync_prg_outer();
            outer_toggle = 0;
        }
        return;
    }
    if (chr_page_count == 0) {
        if (size_class == 1) {
            outer_block = (v >> 4) & 1;
            sync_prg_outer();
        } else if (chr_4k) {
            for (int k = 0; k < 4; ++k) set_vram_page(k, static_cast<int>((v * 4 + k) & 7));
        }
        return;
    }
    if (chr_4k) {
        for (int k = 0; k < 4; ++k) set_chr_page(k, v * 4 + k);
    } else {
        // 8 KB mode takes an odd number as it is.
        set_chr_pages(v * 4, v * 4 + 1, v * 4 + 2, v * 4 + 3, v * 4 + 4, v * 4 + 5, v * 4 + 6, v * 4 + 7);
    }
}

void cart_mapper_001::chr_register_2() {
    const uint32_t v = regs[2];
    if (size_class == 2 && (regs[0] & 0x08)) {
        if (outer_toggle == 0) {
            outer_toggle = 1;
        } else {
            outer_block = ((regs[1] >> 4) & 1) + 2 * ((v >> 4) & 1);
            sync_prg_outer();
            outer_toggle = 0;
        }
    }
    if (!(regs[0] & 0x10)) return;
    for (int k = 0; k < 4; ++k) {
        if (chr_page_count == 0)
            set_vram_page(4 + k, static_cast<int>((v * 4 + k) & 7));
        else
            set_chr_page(4 + k, v * 4 + k);
    }
}

void cart_mapper_001::prg_register() {
    const uint32_t d = regs[3] * 2u;
    const uint8_t control = regs[0];
    // Size class 0 keeps whole-ROM numbers, so the in-block rule (low five bits)
    // applies here rather than in the sync.
    const uint32_t m = size_class == 0 ? 0x1F : 0xFFFFFFFF;
    if (!(control & 0x08)) {
        // 32 KB mode ignores the bank's low bit: the window never straddles
        // two 32 KB banks.
        const uint32_t d32 = d & ~3u;
        prg_page[0] = d32 & m;
        prg_page[1] = (d32 + 1) & m;
        if (size_class == 0) {
            prg_page[2] = (d32 + 2) & m;
            prg_page[3] = (d32 + 3) & m;
        }
    } else if (control & 0x04) {
        prg_page[0] = d & m;
        prg_page[1] = (d + 1) & m;
        prg_page[2] = last_pages[0];
        prg_page[3] = last_pages[1];
    } else if (size_class == 0) {
        prg_page[0] = 0;
        prg_page[1] = 1;
        prg_page[2] = d & m;
        prg_page[3] = (d + 1) & m;
    }
    sync_prg_outer();
}

void cart_mapper_001::state_fields(board_state& s) {
    s.u8s(regs, 0x1F);  // five-bit registers
    s.u8(shift_value);
    s.upto(shift_count, 1, 4, 0);  // a port never holds five bits
    s.legacy_end();
    s.u16(last_address);
    s.flag(sram_half);
    s.upto(half_bits, 1, 4, 0);
    s.upto(half_writes, 1, 4, 0);
    s.upto(outer_block, 1, 3, 0);
    s.flag(outer_toggle);
    s.u16s(prg_page);
}

void cart_mapper_001::state_restored(bool complete) {
    shift_value = port_bits(shift_value, shift_count);
    if (complete) {
        if (second_sram) map_sram_half();
        return;
    }
    // The outer block and page numbers follow the PRG pages the state put back,
    // so the next PRG write switches inside the block that is showing.
    bool block_taken = size_class == 0;
    for (int i = 0; i < 4; ++i) {
        const std::optional<uint32_t> shown = prg_page_shown(4 + i);
        if (!shown) continue;
        const uint32_t n = *shown;
        if (size_class == 0) {
            prg_page[i] = n;
            continue;
        }
        if (!block_taken) {
            outer_block = (n >> 5) & 3;
            block_taken = true;
        }
        prg_page[i] = n & 0x1F;
    }
    outer_toggle = 0;
}

// ---------------------------------------------------------------- mapper 105

void cart_mapper_105::reset() {
    set_prg_pages_8000(0, 1, 2, 3);
    regs[0] = 0x0C;
    regs[1] = 0;
    regs[2] = 0;
    regs[3] = 0x10;
    shift_count = 0;
    shift_value = 0;
    timer = 0;
    timer_running = 0;
    unlock_writes = 0;
}

void cart_mapper_105::write_8000_ffff(uint16_t address, uint8_t value) {
    const int r = (address >> 13) & 3;
    if (value & 0x80) {
        shift_count = 0;
        shift_value = 0;
        if (r == 0) regs[0] |= 0x0C;
    } else {
        shift_value = static_cast<uint8_t>(shift_value | ((value & 1u) << shift_count));
        if (++shift_count >= 5) {
            regs[r] = shift_value & 0x1F;
            shift_count = 0;
            shift_value = 0;
        }
    }

    apply_control_mirroring(*this, regs[0]);

    // The board ignores its PRG registers for the first two writes after a reset.
    if (unlock_writes < 2) {
        ++unlock_writes;
        return;
    }

    const uint32_t c = regs[1];
    const uint32_t p = regs[3];
    const uint8_t control = regs[0];
    if (!(c & 0x08)) {
        const uint32_t b = (c & 6) * 2;
        set_prg_per_page(b, b + 1, b + 2, b + 3);
    } else if (!(control & 0x08)) {
        const uint32_t b = 16 + (p & 6) * 2;
        set_prg_per_page(b, b + 1, b + 2, b + 3);
    } else if (control & 0x04) {
        const uint32_t b = 16 + (p & 7) * 2;
        set_prg_per_page(b, b + 1, 30, 31);
    } else {
        const uint32_t b = 16 + (p & 7) * 2;
        set_prg_per_page(16, 17, b, b + 1);
    }

    if (c & 0x10) {
        timer = 0;
        timer_running = 0;
    } else {
        timer_running = 1;
    }
}

void cart_mapper_105::on_scanline(int line) {
    if (line != 0) return;
    if (timer_running) timer += 29781;
    if ((timer & 0x1E000000u) == 0x1E000000u) cpu_irq();
}

void cart_mapper_105::state_fields(board_state& s) {
    s.upto(shift_count, 1, 4, 0);  // a port never holds five bits
    s.u8(shift_value);
    s.u8s(regs, 0x1F);  // five-bit registers
    s.flag(timer_running);
    s.u32(timer);
    s.upto(unlock_writes, 1, 2, 2);
}

void cart_mapper_105::state_restored(bool) {
    shift_value = port_bits(shift_value, shift_count);
}
