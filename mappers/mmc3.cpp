/*
 * Implements the MMC3 pieces and model declared alongside, and mapper 4. Mapper 4's bank-select
 * and bank-data writes update R0-R7 and remap through the arrangement helpers. Its $A000-$E001
 * writes fall to the model's write_register, which also keeps each raw byte in regs. Each
 * on_scanline call steps the counter by the board's fire rule and may raise the IRQ. On an
 * incomplete restore, mapper 4 reads its registers back from the PRG and CHR pages the state put
 * back.
 */
#include "mappers/mmc3.h"

#include <cstring>

#include "core/board_state.h"
#include "core/cpu_context.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"

// ---------------------------------------------------------------- shared pieces

mmc3_fire_rule mmc3_fire_rule_for_crc(uint32_t crc) {
    // Only the listed CRCs change the rule; every other value, including the 0 passed when no ROM
    // is loaded, gets the old-zero rule.
    switch (crc) {
    case 0xDEBEA5A6:
    case 0xC5FEA9F2: return mmc3_fire_new_zero;
    case 0xD7A97B38: return mmc3_fire_new_one;
    default: return mmc3_fire_old_zero;
    }
}

bool mmc3_count_line(cart_mapper& board, int line, uint8_t irq_enabled, uint8_t& irq_counter,
                     uint8_t irq_reload, mmc3_fire_rule rule) {
    // Lines past 239 and lines with rendering off leave the counter untouched.
    if (!irq_enabled || !board.line_is_rendered(line, 239)) return false;
    const uint8_t old = irq_counter;
    // The decrement wraps 0 to 255. Under the old-zero rule a counter of 0 fires, and under
    // new-zero a counter of 1 fires; either way it then takes irq_reload.
    irq_counter = static_cast<uint8_t>(old - 1);
    bool fire;
    switch (rule) {
    case mmc3_fire_new_zero: fire = irq_counter == 0; break;
    case mmc3_fire_new_one: fire = irq_counter == 1; break;
    default: fire = old == 0; break;
    }
    if (!fire) return false;
    irq_counter = irq_reload;
    cpu_irq();  // an edge: lost while the I flag is set
    return true;
}

std::array<uint32_t, 4> mmc3_prg_arrangement(uint8_t bank_select, uint32_t r6, uint32_t r7,
                                             uint32_t second_last, uint32_t last) {
    // Example with r6 = 3, r7 = 4 and 16 pages: bit 6 clear gives 3, 4, 14, 15, and bit 6 set
    // gives 14, 4, 3, 15.
    if (bank_select & 0x40) return {second_last, r7, r6, last};
    return {r6, r7, second_last, last};
}

std::array<uint32_t, 8> mmc3_chr_arrangement(uint8_t bank_select, const uint32_t (&r)[6]) {
    // R0+1 and R1+1 fill the second 1 KB of each pair; the power-up values with bit 7 clear give
    // pages 0-7 in order.
    if (bank_select & 0x80) return {r[2], r[3], r[4], r[5], r[0], r[0] + 1, r[1], r[1] + 1};
    return {r[0], r[0] + 1, r[1], r[1] + 1, r[2], r[3], r[4], r[5]};
}

bool mmc3_power_up_chr_banks(uint32_t (&r)[6], bool chr_rom) {
    static constexpr uint32_t kRom[6] = {0, 2, 4, 5, 6, 7};
    for (int i = 0; i < 6; ++i) r[i] = chr_rom ? kRom[i] : 0;
    return chr_rom;
}

bool cart_mapper::mmc3_irq_on_scanline(int line, uint8_t irq_enabled, uint8_t& irq_counter, uint8_t irq_reload) {
    return mmc3_count_line(*this, line, irq_enabled, irq_counter, irq_reload, mmc3_fire_old_zero);
}

void cart_mapper::mmc3_sync_prg(uint8_t bank_select, uint32_t r6, uint32_t r7) {
    const auto p = mmc3_prg_arrangement(bank_select, r6, r7, prg_page_count - 2, prg_page_count - 1);
    set_prg_pages_8000(p[0], p[1], p[2], p[3]);
}

// ---------------------------------------------------------------- the MMC3 model

void mmc3_set_mirroring(cart_mapper& board, uint8_t value, bool honour_four_screen) {
    // Bit 3 of header byte 6 is the iNES four-screen flag; without a ROM image, the write always
    // sets the layout.
    if (honour_four_screen && board.rom && (board.rom->header[6] & 0x08)) return;
    board.set_layout((value & 1) ? cart_mapper::layout_horizontal : cart_mapper::layout_vertical);
}

bool mmc3_write_irq_register(uint16_t reg, uint8_t value, uint8_t& irq_enabled, uint8_t& irq_counter,
                             uint8_t& irq_reload) {
    switch (reg) {
    case 0xC000: irq_counter = value; return true;
    case 0xC001: irq_reload = value; return true;
    case 0xE000: irq_enabled = 0; return true;
    case 0xE001: irq_enabled = 1; return true;
    // Any other reg leaves all three bytes alone, so callers may pass addresses they have not
    // filtered.
    default: return false;
    }
}

void mmc3_board::on_scanline(int line) {
    // irq_variant is cast back to a rule; a byte above 2 falls to the switch default, the old-zero
    // rule.
    mmc3_count_line(*this, line, irq_enabled, irq_counter, irq_reload, static_cast<mmc3_fire_rule>(irq_variant));
}

void mmc3_board::state_fields(board_state& s) {
    // Mapper 4's older states held these four, in this order.
    s.u8(irq_counter);
    s.u8(regs[4]);
    s.flag(irq_enabled);
    s.u8(regs[0]);
    // For mapper 4 reading an older state, the list ends here and the remaining fields follow
    // legacy_end.
    if (older_states_hold_four_bytes()) s.legacy_end();
    for (int r : {1, 2, 3, 5, 6, 7}) s.u8(regs[r]);
    s.u16s(prg_bank);
    s.u16(chr_bank[0], 0xFFFE);  // R0 and R1 number 2 KB pairs: even
    s.u16(chr_bank[1], 0xFFFE);
    for (int r = 2; r < 6; ++r) s.u16(chr_bank[r]);
    s.u8(irq_reload);
}

void mmc3_board::reset_registers(bool with_chr_regs, mmc3_fire_rule rule) {
    irq_variant = rule;
    for (uint8_t& r : regs) r = 0;
    // With bank select 0, R6 = 0 and R7 = 1 put PRG pages 0 and 1 at $8000 and $A000.
    prg_bank[0] = 0;
    prg_bank[1] = 1;
    mmc3_power_up_chr_banks(chr_bank, with_chr_regs);
    irq_enabled = irq_counter = irq_reload = 0;
}

void mmc3_board::select_bank(uint8_t value) {
    regs[0] = value;
    sync_chr();
    sync_prg();
}

void mmc3_board::load_bank(uint8_t value, bool chr_without_rom) {
    const int target = regs[0] & 7;
    // Targets 6 and 7 are R6 and R7 at prg_bank[0] and [1]; for example, regs[0] = 7 stores into
    // R7.
    if (target >= 6) {
        prg_bank[target - 6] = value;
        sync_prg();
        return;
    }
    // Without CHR ROM, a CHR target is ignored unless chr_without_rom is set, and chr_bank stays
    // unchanged.
    if (chr_page_count == 0 && !chr_without_rom) return;
    // R0 and R1 drop bit 0, so value 5 becomes 4, the pair of pages 4-5.
    chr_bank[target] = target < 2 ? (value & 0xFEu) : value;
    sync_chr();
}

void mmc3_board::write_register(uint16_t address, uint8_t value, bool chr_without_rom) {
    const uint16_t reg = address & 0xE001;
    // The raw byte is stored for every address, including $A001, which does nothing else.
    regs[mmc3_register_index(reg)] = value;
    switch (reg) {
    case 0x8000: select_bank(value); break;
    case 0x8001: load_bank(value, chr_without_rom); break;
    case 0xA000: mmc3_set_mirroring(*this, value); break;
    case 0xA001: break;
    default: mmc3_write_irq_register(reg, value, irq_enabled, irq_counter, irq_reload); break;
    }
}

// ---------------------------------------------------------------- mapper 4

void cart_mapper_004::reset() {
    const bool chr_rom = chr_page_count > 0;
    reset_registers(chr_rom, mmc3_fire_rule_for_crc(rom ? rom->crc : 0));
    sync_prg();
    g_cpu_context.page[2] = ram;
    cpu_rebase_live_pc();
    // Without CHR ROM, R0-R5 are all 0 and no sync runs, so the pattern pages stay as the PPU's
    // reset left them.
    if (chr_rom) sync_chr();
}

// (address - $4000) & $1FFF keeps the index inside the 8 KB array: $4020 maps to 0x20 and $5FFF to
// 0x1FFF.
uint8_t cart_mapper_004::read_4018_5fff(uint16_t address) { return ram[(address - 0x4000u) & 0x1FFFu]; }

void cart_mapper_004::write_4018_5fff(uint16_t address, uint8_t value) { ram[(address - 0x4000u) & 0x1FFFu] = value; }

void cart_mapper_004::sync_chr() {
    const auto q = chr_numbers();
    if (chr_page_count > 0) {
        set_chr_pages(q);
    } else {
        // Without CHR ROM, each number picks a pattern-RAM bank modulo 8; for example, R2 = 13
        // gives bank 5.
        for (int i = 0; i < 8; ++i) set_vram_page(i, static_cast<int>(q[i] & 7));
    }
}

void cart_mapper_004::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address & 0xE001) {
    case 0x8000: {
        const uint8_t changed = mmc3_store_select(regs[0], value);
        // Only a change of bit 6 or bit 7 remaps; a write that changes only the target in bits 0-2
        // maps nothing.
        if (changed & 0x40) sync_prg();
        if (changed & 0x80) sync_chr();
        break;
    }
    case 0x8001: {
        regs[1] = value;
        const int target = regs[0] & 7;
        if (target < 6) {
            const uint32_t v = target < 2 ? (value & 0xFEu) : value;
            // The compare happens after masking, so writing 7 to R0 when it holds 6 counts as no
            // change.
            if (chr_bank[target] == v) break;
            chr_bank[target] = v;
            sync_chr();
        } else {
            uint32_t& reg = prg_bank[target - 6];
            // Compared as written; R6 keeps only bits 0-3 and 6 of a value above 0x4F.
            if (reg == value) break;
            // For example, 0x53 is stored as 0x43.
            reg = (target == 6 && value > 0x4F) ? (value & 0x4Fu) : value;
            sync_prg();
        }
        break;
    }
    default: write_register(address, value, false); break;  // $A000-$E001 as the model has them
    }
}

void cart_mapper_004::rebuild_from_pages() {
    // A window or page that shows nothing this board maps keeps its register as it is.
    const int r6_window = (regs[0] & 0x40) ? 6 : 4;
    if (auto p = prg_page_shown(r6_window)) prg_bank[0] = *p;
    if (auto p = prg_page_shown(5)) prg_bank[1] = *p;

    std::optional<uint32_t> page[8];
    for (int i = 0; i < 8; ++i) page[i] = chr_page_count > 0 ? chr_page_shown(i) : vram_bank_shown(i);
    // Bit 7 set puts the 2 KB pairs at pattern pages 4-7 and the singles at 0-3, as in
    // mmc3_chr_arrangement.
    const int first_pair = (regs[0] & 0x80) ? 4 : 0;
    const int first_single = (regs[0] & 0x80) ? 0 : 4;
    // R0 and R1 name 2 KB pairs and stay even.
    if (page[first_pair]) chr_bank[0] = *page[first_pair] & ~1u;
    if (page[first_pair + 2]) chr_bank[1] = *page[first_pair + 2] & ~1u;
    for (int k = 0; k < 4; ++k)
        if (page[first_single + k]) chr_bank[2 + k] = *page[first_single + k];
}

void cart_mapper_004::state_restored(bool complete) {
    // A complete state already held R0-R7, so only a partial one needs the rebuild.
    if (!complete) rebuild_from_pages();
}

// The board RAM is saved as memory, apart from the register fields.
void cart_mapper_004::state_memory(board_state& s) { s.bytes(ram, sizeof ram); }
