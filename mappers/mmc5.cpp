/*
 * Emulates an MMC5-style board with PRG windows that each show ROM or a fitted 8 KB WRAM bank, and
 * two CHR register sets chosen per PPU query. It also has extended RAM, a fill name table, a
 * scanline IRQ and a multiplier. wram_bank records which fitted bank each window from $6000 to
 * $C000 writes to, with kNoBank for ROM; set_prg_reg and map_wram keep it in step with the CPU
 * page pointers. Every WRAM store goes to both wram and the NES battery RAM, and the fitted WRAM
 * size comes from the cartridge CRC at reset. After a load, state_fields and state_restored
 * rebuild the WRAM windows from wram_bank and the saved shown banks.
 */
#include "mappers/mmc5.h"

#include <cstring>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/battery_ram.h"
#include "core/board_state.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "mappers/expansion_sound.h"

namespace {

constexpr uint32_t kWramBankBytes = 0x2000;
// These are indices into the name-table RAM banks: bank 2 holds ExRAM and bank 3 the fill pattern.
constexpr int kExramBank = 2;
constexpr int kFillBank = 3;

// Games with two 8 KB WRAM chips (banks 4-7 reach the second) and with 32 KB.
constexpr uint32_t kTwoChipCrcs[] = {0x2B548D75, 0xF4CD4998, 0x8FA95456, 0x98C8E090, 0x57E3218B,
                                     0x2F50BD38, 0x8E9A5E2F, 0xB56958D1, 0xE6C28C5F, 0xCD35E2E9};
constexpr uint32_t k32kCrcs[] = {0xF4120E58, 0x286613D8, 0x11EAAD26, 0x95BA5733};

template <size_t N>
bool listed(uint32_t crc, const uint32_t (&list)[N]) {
    for (uint32_t c : list)
        if (c == crc) return true;
    return false;
}

}  // namespace

uint8_t* cart_mapper_005::nametable_ram(int bank) const {
    return ppu->vram + NES_PPU::kNametableRamOffset + bank * kChrPageBytes;
}

// Folds a register bank 0-7 onto the fitted WRAM. Two chips send 0-3 to chip 0 and 4-7 to chip 1;
// 32 KB keeps 0-3 and drops 4-7; one chip takes 0-3 as bank 0. Example: layout 2 with bank 5 gives
// 1.
uint32_t cart_mapper_005::fold_bank(uint32_t bank) const {
    switch (wram_layout) {
    case 2: return bank < 4 ? 0 : 1;
    case 3: return bank < 4 ? bank : kNoBank;
    default: return bank < 4 ? 0 : kNoBank;
    }
}

uint32_t cart_mapper_005::banks_fitted() const { return wram_layout == 3 ? 4 : wram_layout == 2 ? 2 : 1; }

// Finds which fitted bank a CPU page points at by comparing the page pointer with each bank's
// start. It returns kNoBank when the page shows ROM or anything else.
uint32_t cart_mapper_005::wram_shown(int page) const {
    const uint8_t* p = g_cpu_context.page[page];
    for (uint32_t b = 0; b < banks_fitted(); ++b)
        if (p == wram + b * kWramBankBytes) return b;
    return kNoBank;
}

void cart_mapper_005::map_wram(int page, uint32_t bank) {
    // Page 3 is $6000 and pages 4-6 are $8000-$C000, so wram_bank[page - 3] is the window's
    // record.
    const uint32_t b = fold_bank(bank & 7);
    wram_bank[page - 3] = b;
    if (b != kNoBank) show_wram(page, b);  // else the page keeps what it showed; writes no longer land
}

void cart_mapper_005::show_wram(int page, uint32_t fitted_bank) {
    g_cpu_context.page[page] = wram + fitted_bank * kWramBankBytes;
    cpu_rebase_live_pc();
}

void cart_mapper_005::reset() {
    const uint32_t crc = rom ? rom->crc : 0;
    // The two-chip list is checked first; a CRC in neither list gets one 8 KB chip.
    wram_layout = listed(crc, kTwoChipCrcs) ? 2 : listed(crc, k32kCrcs) ? 3 : 1;
    if (nes) {
        // WRAM starts as a copy of the battery RAM, so saved data shows at once.
        std::memcpy(wram, nes->sram, sizeof wram);
        // A state loaded into WRAM reaches the battery RAM (and the ".sav") too.
        battery_mirror_region(nes, wram, sizeof wram, 0);
    }
    // $6000 shows bank 0 from the start.
    map_wram(3, 0);
    select_expansion(*this, APU_EXT_MMC5);

    // All four windows show the last PRG page, matching the prg_mode 3 set below.
    const uint32_t last = prg_page_count - 1;
    set_prg_page_8000(last);
    set_prg_page_a000(last);
    set_prg_page_c000(last);
    set_prg_page_e000(last);
    set_chr_pages(0, 1, 2, 3, 4, 5, 6, 7);
    // chr_regs interleaves the two sets. Even entries are set 0 (registers 0-7, written by
    // $5120-$5127) and odd entries are set 1, which holds 4-7 twice to match $5128-$512B writing k
    // and k+4.
    static const uint8_t kChrRegs[16] = {0, 4, 1, 5, 2, 6, 3, 7, 4, 4, 5, 5, 6, 6, 7, 7};
    std::memcpy(chr_regs, kChrRegs, sizeof chr_regs);

    wram_bank[0] = 0;
    wram_bank[1] = wram_bank[2] = wram_bank[3] = kNoBank;
    prg_mode = 3;
    wram_protect[0] = 2;
    wram_protect[1] = 1;
    chr_mode = 3;
    exram_mode = 0;
    irq_enable = 0;
    irq_status = 0;
    irq_line = 0;
    split_control = 0;
    split_bank = 0;
}

uint8_t cart_mapper_005::read_4018_5fff(uint16_t address) {
    switch (address) {
    case 0x5204: {
        const uint8_t status = irq_status;
        // Reading $5204 returns the status, then clears bit 7, so on_scanline stops raising the
        // IRQ.
        irq_status &= 0x7F;
        return status;
    }
    // These reads give the 16-bit product of the two written bytes: 200 × 3 = 600 = 0x258, which
    // reads 0x58 at $5205 and 0x02 at $5206.
    case 0x5205: return static_cast<uint8_t>(mul_a * mul_b);
    case 0x5206: return static_cast<uint8_t>((mul_a * mul_b) >> 8);
    default: break;
    }
    // ExRAM reads back only in modes 2 and 3. Other reads return the address's high byte, for
    // example 0x5C for $5C10.
    if (address >= 0x5C00 && exram_mode >= 2) return nametable_ram(kExramBank)[address & 0x3FF];
    return static_cast<uint8_t>(address >> 8);
}

void cart_mapper_005::write_4018_5fff(uint16_t address, uint8_t value) {
    // $5000-$5015 go to the expansion sound.
    if (address >= 0x5000 && address <= 0x5015) {
        forward_expansion(*this, address, value);
        return;
    }
    if (address >= 0x5C00) {
        // Mode 3 makes ExRAM read-only; writes in other modes mark the background for redraw.
        if (exram_mode != 3) {
            nametable_ram(kExramBank)[address & 0x3FF] = value;
            ppu->bg_dirty = 1;
        }
        return;
    }
    switch (address) {
    case 0x5100: prg_mode = value & 3; break;
    case 0x5101: chr_mode = value & 3; break;
    case 0x5102:
    case 0x5103: wram_protect[address - 0x5102] = value & 3; break;
    case 0x5104: exram_mode = value & 3; break;
    case 0x5105:
        // Each 2-bit field, lowest first, picks the name-table RAM bank for one of the four name
        // tables (VRAM pages 8-11).
        for (int i = 0; i < 4; ++i) set_vram_page(8 + i, (value >> (2 * i)) & 3);
        break;
    case 0x5106:
        // The fill name table's 960 tile bytes all take the value.
        std::memset(nametable_ram(kFillBank), value, 960);
        ppu->bg_dirty = 1;
        break;
    case 0x5107:
        // The attribute bytes repeat the 2-bit palette in all four fields, so value 2 gives 0xAA.
        std::memset(nametable_ram(kFillBank) + 960, (value & 3) * 0x55, 64);
        ppu->bg_dirty = 1;
        break;
    case 0x5113: map_wram(3, value & 7); break;
    case 0x5114:
    case 0x5115:
    case 0x5116:
    // address & 7 gives the register number 4-7.
    case 0x5117: set_prg_reg(address & 7, value); break;
    case 0x5120:
    case 0x5121:
    case 0x5122:
    case 0x5123:
    case 0x5124:
    case 0x5125:
    case 0x5126:
    case 0x5127:
        chr_regs[2 * (address & 7)] = value;
        // Set 0 entries are remapped at once.
        sync_chr(0);
        break;
    case 0x5128:
    case 0x5129:
    case 0x512A:
    case 0x512B: {
        const int k = address & 3;
        chr_regs[2 * k + 1] = chr_regs[2 * k + 9] = value;  // no pages change until a query
        break;
    }
    case 0x5200: split_control = value; break;
    case 0x5202: split_bank = value & 0x3F; break;
    case 0x5203: irq_line = value; break;
    case 0x5204: irq_enable = value; break;
    case 0x5205: mul_a = value; break;
    case 0x5206: mul_b = value; break;
    default: break;
    }
}

void cart_mapper_005::set_prg_reg(int r, uint8_t value) {
    // Register 7 has no RAM select on the board: bit 7 is ignored and it maps ROM.
    if (!(value & 0x80) && r != 7) {
        // WRAM: only these combinations map it.
        if ((prg_mode == 1 || prg_mode == 2) && r == 5) {
            // Modes 1 and 2 map 16 KB of WRAM at $8000; value 3 gives banks 2 and 3, each folded
            // per layout.
            map_wram(4, value & 6);
            map_wram(5, (value & 6) + 1u);
        } else if (prg_mode == 2 && r == 6) {
            map_wram(6, value & 7);
        } else if (prg_mode == 3 && r >= 4 && r <= 6) {
            map_wram(r, value & 7);
        }
        // A RAM value in any other combination maps nothing.
        return;
    }
    // ROM values use 7 bits, and the 16 KB windows also drop bit 0.
    const uint32_t even = value & 0x7Eu;
    const uint32_t one = value & 0x7Fu;
    if ((prg_mode == 1 || prg_mode == 2) && r == 5) {  // 16 KB at $8000
        set_prg_page_8000(even);
        set_prg_page_a000(even + 1);
        // The ROM pages now shown at $8000 and $A000 stop taking WRAM writes.
        wram_bank[1] = wram_bank[2] = kNoBank;
        return;
    }
    switch (prg_mode) {
    case 0:
        if (r != 7) return;
        // Mode 0 maps 32 KB from a 4-page-aligned value, so 0x85 gives pages 4-7.
        set_prg_per_page(value & 0x7Cu, (value & 0x7Cu) + 1, (value & 0x7Cu) + 2, (value & 0x7Cu) + 3);
        wram_bank[1] = wram_bank[2] = wram_bank[3] = kNoBank;
        break;
    case 1:
        if (r != 7) return;
        set_prg_page_c000(even);
        set_prg_page_e000(even + 1);
        wram_bank[3] = kNoBank;
        break;
    case 2:
        if (r == 6) {
            set_prg_page_c000(one);
            wram_bank[3] = kNoBank;
        } else if (r == 7) {
            set_prg_page_e000(one);
        }
        break;
    default:
        switch (r) {
        case 4: set_prg_page_8000(one); break;
        case 5: set_prg_page_a000(one); break;
        case 6: set_prg_page_c000(one); break;
        default: set_prg_page_e000(one); break;
        }
        // $E000 has no wram_bank record to clear.
        if (r <= 6) wram_bank[r - 3] = kNoBank;
        break;
    }
}

void cart_mapper_005::store_wram(uint32_t bank, uint16_t address, uint8_t value) {
    // The same offset is written to the battery RAM so it stays equal to WRAM.
    const uint32_t at = bank * kWramBankBytes + (address & 0x1FFFu);
    wram[at] = value;
    if (nes) nes->sram[at] = value;
}

void cart_mapper_005::write_6000_7fff(uint16_t address, uint8_t value) {
    if (wram_writable() && wram_bank[0] != kNoBank) store_wram(wram_bank[0], address, value);
    // The machine stored the byte at NES::sram[address - $6000] whatever $6000 shows;
    // put back bank 0's byte so NES::sram stays equal to WRAM.
    if (nes) nes->sram[address & 0x1FFF] = wram[address & 0x1FFF];
}

void cart_mapper_005::write_8000_ffff(uint16_t address, uint8_t value) {
    // $E000-$FFFF is always ROM; the other ROM windows hold kNoBank and drop the write.
    if (address >= 0xE000 || !wram_writable()) return;
    // $8000 gives index 1 and $C000 gives index 3.
    const uint32_t bank = wram_bank[(address >> 13) - 3];
    if (bank != kNoBank) store_wram(bank, address, value);
}

void cart_mapper_005::sync_chr(int set) {
    uint32_t r[8];
    // set selects the even (0) or odd (1) entries of chr_regs.
    for (int k = 0; k < 8; ++k) r[k] = chr_regs[2 * k + set];
    // Modes 0-2 take the last register of each 8, 4 or 2 KB group. Example: mode 1 with r[3] = 2
    // maps pages 8-11 in the low half.
    switch (chr_mode) {
    case 0:
        set_chr_pages(r[7] * 8, r[7] * 8 + 1, r[7] * 8 + 2, r[7] * 8 + 3, r[7] * 8 + 4, r[7] * 8 + 5,
                      r[7] * 8 + 6, r[7] * 8 + 7);
        break;
    case 1:
        set_chr_pages(r[3] * 4, r[3] * 4 + 1, r[3] * 4 + 2, r[3] * 4 + 3, r[7] * 4, r[7] * 4 + 1, r[7] * 4 + 2,
                      r[7] * 4 + 3);
        break;
    case 2:
        set_chr_pages(r[1] * 2, r[1] * 2 + 1, r[3] * 2, r[3] * 2 + 1, r[5] * 2, r[5] * 2 + 1, r[7] * 2,
                      r[7] * 2 + 1);
        break;
    default: set_chr_pages(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]); break;
    }
}

int cart_mapper_005::mmc5_ppu_query(int mode, int offset) {
    if (exram_mode == 1 && mode == 1) {
        // Extended attributes: the tile's ExRAM byte picks its 4 KB bank and palette.
        const uint8_t e = nametable_ram(kExramBank)[offset & 0x3FF];
        // The low 6 bits pick a 4 KB bank shown in both halves, and the top 2 bits give the
        // palette, returned as palette*4 + 1. Example: 0xC5 maps pages 20-23 and returns 13.
        const uint32_t b = (e & 0x3Fu) * 4;
        set_chr_pages(b, b + 1, b + 2, b + 3, b, b + 1, b + 2, b + 3);
        return (e >> 6) * 4 + 1;
    }
    // Query mode 1 takes set 1, and every other mode takes set 0.
    sync_chr(mode == 1 ? 1 : 0);
    return 0;
}

void cart_mapper_005::on_scanline(int line) {
    // Lines past 240 only set status bit 6 and skip the compare.
    if (line > 240) {
        irq_status |= 0x40;
        return;
    }
    // Bit 7 is set on the chosen line only while PPU register 1 ($2001) bits 3 and 4, background
    // and sprites, are both on.
    if (static_cast<uint32_t>(line) == irq_line && (ppu->regs[1] & 0x18) == 0x18) irq_status |= 0x80;
    // The line stays asserted until $5204 is read or the IRQ is disabled.
    if ((irq_status & 0x80) && (irq_enable & 0x80)) cpu_irq();
}

// Older states hold this list up to split_bank, in this layout.
void cart_mapper_005::state_fields(board_state& s) {
    // Each field's position is fixed by older states, so newer fields go after legacy_end.
    s.u8(prg_mode, 3);
    s.u8(chr_mode, 3);
    s.u8(exram_mode, 3);
    s.u8s(wram_protect, 3);
    // A window's bank is checked against the fitted WRAM once all fields are back.
    s.u8s(wram_bank);
    s.u8s(chr_regs);
    s.u8(irq_enable);
    s.u8(irq_status);
    s.u8(irq_line);
    s.u8(mul_a);
    s.u8(mul_b);
    s.u8(split_control);
    s.u8(split_bank, 0x3F);
    s.legacy_end();
    // The WRAM bank each window shows, also where a later write that folded to no bank
    // left it showing (and writes no longer land): the state's page lists hold ROM only.
    uint8_t shown[4];
    for (int page = 3; page <= 6; ++page)
        shown[page - 3] = static_cast<uint8_t>(s.restoring() ? kNoBank : wram_shown(page));
    s.u8s(shown);
    if (!s.restoring()) return;
    for (int page = 3; page <= 6; ++page)
        if (shown[page - 3] < banks_fitted()) show_wram(page, shown[page - 3]);
}

void cart_mapper_005::state_restored(bool) {
    // WRAM windows come back; ROM windows were put back from the state's page numbers.
    for (int page = 3; page <= 6; ++page) {
        const uint32_t b = wram_bank[page - 3];
        // A bank the layout no longer fits is turned into kNoBank, so that window drops writes.
        if (b < banks_fitted())
            show_wram(page, b);
        else
            wram_bank[page - 3] = kNoBank;
    }
}
