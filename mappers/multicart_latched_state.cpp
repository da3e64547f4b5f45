#include "mappers/multicart_latched_state.h"

#include <cstring>

#include "core/board_state.h"
#include "core/cpu_context.h"

namespace {
constexpr cart_mapper::nt_layout horizontal_if(bool set) {
    return set ? cart_mapper::layout_horizontal : cart_mapper::layout_vertical;
}
}  // namespace

uint8_t prg_window_multicart::windows_showing(const uint8_t* const (&pages)[4]) {
    uint8_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* shown = g_cpu_context.page[4 + i];
        if (shown == pages[i] || (!pages[i] && shown == g_cpu_dummy_page)) mask |= 1u << i;
    }
    return mask;
}

void prg_window_multicart::map_windows(uint8_t mask, uint8_t* const (&pages)[4]) {
    // The machine's handler tables and everything else go back as they came.
    cpu_context c;
    cpu_get_context(&c);
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i)) c.page[4 + i] = pages[i];
    cpu_set_context(&c);
}

// ---- 230: two game sets; only a reset moves between them
void cart_mapper_230::reset() {
    game_set = game_set ? 0 : 1;
    if (game_set)
        set_prg_pages_8000(0, 1, 14, 15);
    else
        set_prg_pages_8000(16, 17, prg_page_count - 2, prg_page_count - 1);
}
// Byte 0: 1 + the game set (0: none recorded); byte 1: the unmapped windows.
void cart_mapper_230::state_fields(board_state& s) {
    uint8_t recorded = static_cast<uint8_t>(1 + (game_set & 1));
    uint8_t unmapped = windows_showing({nullptr, nullptr, nullptr, nullptr});
    s.u8(recorded);
    s.u8(unmapped, 0x0F);
    s.legacy_end();
    if (!s.restoring() || !recorded) return;
    game_set = (recorded - 1) & 1;
    map_windows(unmapped, {nullptr, nullptr, nullptr, nullptr});
}
void cart_mapper_230::write_8000_ffff(uint16_t, uint8_t value) {
    if (game_set) {
        set_prg_16k_8000(value & 7u);
        return;
    }
    set_layout(value & 0x40 ? layout_vertical : layout_horizontal);
    if (value & 0x20)
        set_prg_16k_both((value & 0x1Fu) + 8);
    else
        set_prg_32k_per_page(((value & 0x1Eu) >> 1) + 4);  // 16 KB banks (V AND 0x1E) + 8 and + 9
}

// ---- 232: outer 64 KB block at exactly $9000, inner 16 KB bank at $A000-$FFFF
void cart_mapper_232::reset() {
    reset_prg_ends();
    outer_block = 12;
    inner_bank = 0;
}
void cart_mapper_232::write_8000_ffff(uint16_t address, uint8_t value) {
    if (address == 0x9000)
        outer_block = static_cast<uint8_t>(((value >> 3) & 3) * 4);
    else if (address >= 0xA000)
        inner_bank = value & 3;
    sync();
}
void cart_mapper_232::state_fields(board_state& s) {
    s.u8(outer_block, 0x0C);
    s.u8(inner_bank, 3);
}
void cart_mapper_232::sync() {
    const uint32_t lo = 2u * (outer_block | inner_bank);
    const uint32_t hi = 2u * (outer_block | 3u);
    set_prg_per_page(lo, lo + 1, hi, hi + 1);
}

// ---- 234: outer register that locks at its first nonzero value, inner register
void cart_mapper_234::reset() {
    outer = 0;
    inner = 0;
    sync_banks();
}
void cart_mapper_234::write_8000_ffff(uint16_t address, uint8_t value) { latch(address, value); }
void cart_mapper_234::read_6000_7fff_hook(uint16_t address) {
    // The chip also latches on reads of its windows (the byte the ROM drives). The machine
    // calls this hook for $6000-$7FFF only, so in practice reads latch nothing.
    if (address >= 0xFF80 && address <= 0xFFF7) latch(address, cpu_peek_code(address));
}
void cart_mapper_234::latch(uint16_t address, uint8_t value) {
    if (address >= 0xFF80 && address <= 0xFF9F) {
        if (outer) return;
        outer = value;
    } else if (address >= 0xFFE8 && address <= 0xFFF7) {
        inner = value;
    } else {
        return;
    }
    sync_banks();
}
// A nonzero outer keeps the register locked, as it was when the state was taken.
void cart_mapper_234::state_fields(board_state& s) {
    s.u8(outer);
    s.u8(inner);
}
void cart_mapper_234::sync_banks() {
    set_layout(horizontal_if(outer & 0x80));
    if (outer & 0x40) {
        set_prg_32k_per_page((outer & 0x0Eu) | (inner & 1u));
        set_chr_8k_per_page(((outer & 0x0Eu) << 2) | ((inner >> 4) & 7u));
    } else {
        set_prg_32k_per_page(outer & 0x0Fu);
        set_chr_8k_per_page(((outer << 2) & 0x3Fu) | ((inner >> 4) & 3u));
    }
}

// ---- 235: four PRG chips of 1 MB selected by A bits 8-9; which are fitted follows from the size
void cart_mapper_235::reset() {
    std::memset(absent_page, 0xFF, sizeof absent_page);
    if (prg_page_count > 0) set_prg_pages_8000(0, 1, 2, 3);
}
void cart_mapper_235::write_8000_ffff(uint16_t address, uint8_t) {
    const uint32_t k = (address >> 8) & 3u;
    const uint32_t inner = address & 0x1Fu;
    uint32_t b = (k << 5) | inner;
    bool absent = false;
    switch (prg_page_count) {
    case 128:  // 1 MB: chip 0 only
        absent = k != 0;
        break;
    case 256:  // 2 MB: chips 0 and 2, the second 1 MB behind chip 2
        absent = k & 1;
        if (k == 2) b = inner | 0x20;
        break;
    case 384:  // 3 MB: chips 0, 2 and 3
        absent = k == 1;
        if (k == 2) b = inner | 0x20;
        if (k == 3) b = inner | 0x40;
        break;
    default: break;
    }
    if (absent)
        map_windows(0x0F, {absent_page, absent_page, absent_page, absent_page});
    else
        switch_prg(!(address & 0x800), (address & 0x800) ? 2 * b + ((address >> 12) & 1u) : b);
    if (address & 0x400)
        set_layout(layout_one_screen_0);
    else
        set_layout(horizontal_if(address & 0x2000));
}
// Byte 0: the windows that showed the absent chip.
void cart_mapper_235::state_fields(board_state& s) {
    uint8_t absent = windows_showing({absent_page, absent_page, absent_page, absent_page});
    s.u8(absent, 0x0F);
    s.legacy_end();
    if (s.restoring()) map_windows(absent, {absent_page, absent_page, absent_page, absent_page});
}

// ---- 237: CHR and layout at $8000-$BFFF, four PRG modes at $C000-$FFFF
void cart_mapper_237::reset() { reset_prg_ends_chr(); }
void cart_mapper_237::write_8000_ffff(uint16_t address, uint8_t) {
    if (!(address & 0x4000)) {
        set_layout(address & 0x20 ? layout_vertical : layout_horizontal);
        set_chr_8k_per_page(address & 7u);
        return;
    }
    const uint32_t b = address & 7u;
    switch (address & 0x30) {
    case 0x00: set_prg_per_page(2 * b, 2 * b + 1, prg_page_count - 2, prg_page_count - 1); break;
    case 0x10:
        build_copy(b);
        show_copy(0x0F);
        break;
    case 0x20: set_prg_32k_per_page((address >> 1) & 3u); break;
    default: set_prg_16k_both(b); break;
    }
}
void cart_mapper_237::build_copy(uint32_t b) {
    copy_bank = static_cast<uint8_t>(b);
    const uint32_t source[4] = {2 * b, 2 * b + 1, prg_page_count - 2, prg_page_count - 1};
    for (int i = 0; i < 4; ++i) {
        uint8_t* out = scrambled_prg + i * kPrgPageBytes;
        // Masked like every PRG page; a page still past the end reads as 0xFF.
        const uint32_t page = source[i] & prg_page_mask;
        if (page >= prg_page_count) {
            std::memset(out, 0xFF, kPrgPageBytes);
            continue;
        }
        const uint8_t* in = prg_rom + page * kPrgPageBytes;
        for (uint32_t group = 0; group < kPrgPageBytes; group += 16) std::memset(out + group, in[group + 13], 16);
    }
}
void cart_mapper_237::show_copy(uint8_t mask) {
    map_windows(mask, {scrambled_prg, scrambled_prg + kPrgPageBytes, scrambled_prg + 2 * kPrgPageBytes,
                       scrambled_prg + 3 * kPrgPageBytes});
}
// Byte 0: the windows that showed the copy; byte 1: its bank.
void cart_mapper_237::state_fields(board_state& s) {
    uint8_t showing = windows_showing({scrambled_prg, scrambled_prg + kPrgPageBytes, scrambled_prg + 2 * kPrgPageBytes,
                                       scrambled_prg + 3 * kPrgPageBytes});
    uint8_t bank = showing ? copy_bank : 0;
    s.u8(showing, 0x0F);
    s.u8(bank, 7);
    s.legacy_end();
    if (!s.restoring() || !showing) return;
    build_copy(bank);
    show_copy(showing);
}
