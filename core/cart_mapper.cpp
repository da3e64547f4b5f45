/*
 * Implements the board base. attach reads page counts from the iNES header. The switching routines
 * turn page numbers into host pointers in the CPU context and the PPU page tables, and the *_shown
 * queries turn those pointers back into numbers. The PRG and CHR ROM routines mask each number
 * with the page mask and drop it when it is still not below the page count. PRG changes then
 * re-base the program counter, and PPU changes set the PPU's changed flags. Save states run the
 * board's single field list through board_state in measure, save and restore passes.
 */
#include "core/cart_mapper.h"

#include "core/apu_bridge.h"
#include "core/board_state.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"

namespace {

// Page number of host pointer p when it starts one of `count` pages of page_size at base.
std::optional<uint32_t> page_number(const uint8_t* p, const uint8_t* base, uint32_t count, uint32_t page_size) {
    if (!p || !base || count == 0) return std::nullopt;
    const auto a = reinterpret_cast<uintptr_t>(p);
    const auto b = reinterpret_cast<uintptr_t>(base);
    // The product is taken in 64 bits so a large count cannot wrap. With 8 KB pages, base+0x4000
    // gives page 2; base+0x4400 (inside a page) and any pointer before base or past the last page
    // give none.
    if (a < b || a - b >= uint64_t{count} * page_size || (a - b) % page_size != 0) return std::nullopt;
    return static_cast<uint32_t>((a - b) / page_size);
}

}  // namespace

// Starts at 0xFFFF and halves while the current top bit of count - 1 is clear. Count 6 gives top 5
// (binary 101), so after 13 shifts bit 2 stops the loop with mask 7. Count 1 gives top 0, which
// shifts all 16 times to mask 0.
uint32_t cart_mapper::page_mask_for(uint32_t count) {
    const uint32_t top = count - 1;  // 0xFFFFFFFF for no pages: bit 15 set, mask stays
    uint32_t mask = 0xFFFF;
    for (int bit = 15; bit >= 0 && !(top & (1u << bit)); --bit) mask >>= 1;
    return mask;
}

void cart_mapper::attach(NES* owner, rom_image* image, NES_PPU* video) {
    nes = owner;
    rom = image;
    ppu = video;
    // Header byte 4 counts 16 KB PRG units and byte 5 counts 8 KB CHR units, so they scale to 8 KB
    // and 1 KB pages. A byte 4 of 2 gives 4 PRG pages.
    prg_page_count = image->header[4] * 2u;
    chr_page_count = image->header[5] * 8u;
    prg_rom = image->prg;
    chr_rom = image->chr;
    chr_decoded = image->chr_decoded;
    prg_page_mask = page_mask_for(prg_page_count);
    chr_page_mask = page_mask_for(chr_page_count);
}

apu_core* cart_mapper::sound_core() const { return nes && nes->apu ? nes->apu->core : nullptr; }

void cart_mapper::rebase_pc() { cpu_rebase_live_pc(); }

// ---- Save states

void cart_mapper::save_state_bytes(uint8_t* data) const {
    // The list only reads the fields while saving.
    board_state s = board_state::for_save(data, kBoardStateBytes);
    // state_fields is non-const because the same list also restores; in save mode it only reads
    // the fields.
    const_cast<cart_mapper*>(this)->state_fields(s);
}

void cart_mapper::restore_state_bytes(const uint8_t* data, bool complete) {
    size_t limit = kBoardStateBytes;
    // An older state holds only the legacy layout, so a measure pass first finds where
    // legacy_end() falls. Without legacy_end() the limit is 0 and no field is read.
    if (!complete) {
        board_state layout = board_state::for_measure(kBoardStateBytes);
        state_fields(layout);
        limit = layout.legacy_size();
    }
    board_state s = board_state::for_restore(data, kBoardStateBytes, limit);
    state_fields(s);
    state_restored(complete);
}

// ---- What the pages show

std::optional<uint32_t> cart_mapper::prg_page_shown(int slot) const {
    // CPU slot i covers the 8 KB at i * 0x2000; slot 3 is $6000, and slots 4-7 are $8000-$FFFF.
    if (slot < 0 || slot > 7) return std::nullopt;
    return page_number(g_cpu_context.page[slot], prg_rom, prg_page_count, kPrgPageBytes);
}

std::optional<uint32_t> cart_mapper::chr_page_shown(int slot) const {
    if (!ppu || slot < 0 || slot > 11) return std::nullopt;
    return page_number(ppu->page[slot], chr_rom, chr_page_count, kChrPageBytes);
}

std::optional<uint32_t> cart_mapper::vram_bank_shown(int slot) const {
    if (!ppu || slot < 0 || slot > 11) return std::nullopt;
    // Pattern pages are matched against pattern RAM, and name tables against the name-table RAM at
    // its offset inside vram.
    if (slot < 8) return page_number(ppu->page[slot], ppu->vram, NES_PPU::kPatternRamBytes / kChrPageBytes, kChrPageBytes);
    return page_number(ppu->page[slot], ppu->vram + NES_PPU::kNametableRamOffset,
                       NES_PPU::kNametableRamBytes / kChrPageBytes, kChrPageBytes);
}

bool cart_mapper::line_is_rendered(int line, int last_line) const {
    // Bits 3 and 4 of PPU register 1 enable background and sprites; with both clear, no line
    // counts.
    return line >= 0 && line <= last_line && ppu && (ppu->regs[1] & 0x18) != 0;
}

// ---- PRG

void cart_mapper::set_prg_pages_8000(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // All numbers are checked before any page is written, so one bad number leaves the old mapping
    // whole.
    const uint32_t n[4] = {a & prg_page_mask, b & prg_page_mask, c & prg_page_mask, d & prg_page_mask};
    for (uint32_t v : n)
        if (v >= prg_page_count) return;
    for (int i = 0; i < 4; ++i) g_cpu_context.page[4 + i] = prg_rom + n[i] * kPrgPageBytes;
    // The CPU pages just changed, so the running program counter is re-based onto them.
    rebase_pc();
}

void cart_mapper::set_prg_pages_6000(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    const uint32_t n[5] = {a & prg_page_mask, b & prg_page_mask, c & prg_page_mask, d & prg_page_mask,
                           e & prg_page_mask};
    for (uint32_t v : n)
        if (v >= prg_page_count) return;
    // Five pages fill slots 3-7, $6000 through $FFFF.
    for (int i = 0; i < 5; ++i) g_cpu_context.page[3 + i] = prg_rom + n[i] * kPrgPageBytes;
    rebase_pc();
}

namespace {
// Returns false when the masked number is out of range, so the caller also skips the re-base.
inline bool map_prg_page(cart_mapper& m, int slot, uint32_t n) {
    n &= m.prg_page_mask;
    if (n >= m.prg_page_count) return false;
    g_cpu_context.page[slot] = m.prg_rom + n * kPrgPageBytes;
    return true;
}
}  // namespace

void cart_mapper::set_prg_page_6000(uint32_t n) {
    if (map_prg_page(*this, 3, n)) rebase_pc();
}
void cart_mapper::set_prg_page_8000(uint32_t n) {
    if (map_prg_page(*this, 4, n)) rebase_pc();
}
void cart_mapper::set_prg_page_a000(uint32_t n) {
    if (map_prg_page(*this, 5, n)) rebase_pc();
}
void cart_mapper::set_prg_page_c000(uint32_t n) {
    if (map_prg_page(*this, 6, n)) rebase_pc();
}
void cart_mapper::set_prg_page_e000(uint32_t n) {
    if (map_prg_page(*this, 7, n)) rebase_pc();
}

void cart_mapper::set_prg_per_page(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3) {
    // Each page is checked alone: a bad number leaves only its own slot unchanged.
    set_prg_page_8000(p0);
    set_prg_page_a000(p1);
    set_prg_page_c000(p2);
    set_prg_page_e000(p3);
}

// ---- CHR

void cart_mapper::set_chr_pages(uint32_t q0, uint32_t q1, uint32_t q2, uint32_t q3, uint32_t q4, uint32_t q5,
                                uint32_t q6, uint32_t q7) {
    const uint32_t q[8] = {q0, q1, q2, q3, q4, q5, q6, q7};
    uint32_t n[8];
    // With CHR RAM the count is 0 and the mask is 0xFFFF, so every number fails this test and
    // nothing is mapped.
    for (int i = 0; i < 8; ++i) {
        n[i] = q[i] & chr_page_mask;
        if (n[i] >= chr_page_count) return;
    }
    for (int i = 0; i < 8; ++i) {
        // Each pattern page also points at the matching decoded CHR and is marked as ROM.
        ppu->page[i] = chr_rom + n[i] * kChrPageBytes;
        ppu->decoded_page[i] = chr_decoded + n[i] * kChrPageBytes;
        ppu->page_is_rom[i] = 1;
    }
    ppu->pattern_pages_changed = 1;
}

void cart_mapper::set_chr_page(int k, uint32_t n) {
    if (k < 0 || k > 7) return;
    n &= chr_page_mask;
    if (n >= chr_page_count) return;
    ppu->page[k] = chr_rom + n * kChrPageBytes;
    ppu->decoded_page[k] = chr_decoded + n * kChrPageBytes;
    ppu->page_is_rom[k] = 1;
    ppu->pattern_pages_changed = 1;
}

void cart_mapper::set_nametable_chr(int k, uint32_t n) {
    if (k < 0 || k > 3) return;
    n &= chr_page_mask;
    if (n >= chr_page_count) return;
    // Name tables use PPU pages 8-11 and need no decoded pointer.
    ppu->page[8 + k] = chr_rom + n * kChrPageBytes;
    ppu->nametable_pages_changed = 1;
}

void cart_mapper::set_chr_per_page(uint32_t q0, uint32_t q1, uint32_t q2, uint32_t q3, uint32_t q4,
                                   uint32_t q5, uint32_t q6, uint32_t q7) {
    const uint32_t q[8] = {q0, q1, q2, q3, q4, q5, q6, q7};
    for (int i = 0; i < 8; ++i) set_chr_page(i, q[i]);
}

void cart_mapper::set_chr_8k_group(uint32_t b) {
    // Bank b is pages 8b..8b+7; b = 2 maps pages 16-23, and none of them if any is past the end.
    const uint32_t p = 8 * b;
    set_chr_pages(p, p + 1, p + 2, p + 3, p + 4, p + 5, p + 6, p + 7);
}

void cart_mapper::set_chr_8k_per_page(uint32_t b) {
    const uint32_t p = 8 * b;
    set_chr_per_page(p, p + 1, p + 2, p + 3, p + 4, p + 5, p + 6, p + 7);
}

void cart_mapper::set_chr_4k(int half, uint32_t b) {
    if (half < 0 || half > 1) return;
    // Half 1 with b = 3 puts pages 12-15 into pattern pages 4-7.
    for (int i = 0; i < 4; ++i) set_chr_page(half * 4 + i, 4 * b + i);
}

void cart_mapper::set_chr_2k(int slot, uint32_t b) {
    if (slot < 0 || slot > 3) return;
    // Slot 2 with b = 5 puts pages 10 and 11 into pattern pages 4 and 5.
    set_chr_page(slot * 2, 2 * b);
    set_chr_page(slot * 2 + 1, 2 * b + 1);
}

// ---- PPU RAM

void cart_mapper::set_vram_page(int page, int bank) {
    if (page >= 8 && page <= 11) {
        // Name-table RAM has four 1 KB banks, hence bank & 3; pattern RAM below has eight, hence
        // bank & 7.
        ppu->page[page] = ppu->vram + NES_PPU::kNametableRamOffset + (bank & 3) * kChrPageBytes;
        ppu->nametable_pages_changed = 1;
    } else if (page >= 0 && page <= 7) {
        ppu->page[page] = ppu->vram + (bank & 7) * kChrPageBytes;
        ppu->decoded_page[page] = ppu->decoded_vram + (bank & 7) * kChrPageBytes;
        // Marked as RAM, so the page no longer counts as CHR ROM.
        ppu->page_is_rom[page] = 0;
        ppu->pattern_pages_changed = 1;
    }
}

void cart_mapper::set_layout(nt_layout layout) {
    static const uint8_t banks[4][4] = {
        {0, 1, 0, 1},  // vertical
        {0, 0, 1, 1},  // horizontal
        {0, 0, 0, 0},  // one-screen 0
        {1, 1, 1, 1},  // one-screen 1
    };
    // The layout is masked to 0-3 to index a row; horizontal gives banks 0, 0, 1, 1 for
    // $2000-$2C00.
    const uint8_t* b = banks[static_cast<unsigned>(layout) & 3];
    for (int i = 0; i < 4; ++i) ppu->page[8 + i] = ppu->vram + NES_PPU::kNametableRamOffset + b[i] * kChrPageBytes;
    ppu->nametable_pages_changed = 1;
}

// ---- Shared reset forms

void cart_mapper::reset_prg_mirrored_chr_if_rom() {
    // Two pages (one 16 KB bank) appear at both $8000 and $C000; other counts below 4 leave PRG as
    // it is.
    if (prg_page_count >= 4)
        set_prg_pages_8000(0, 1, 2, 3);
    else if (prg_page_count == 2)
        set_prg_pages_8000(0, 1, 0, 1);
    if (chr_page_count > 0) set_chr_8k_group(0);
}

void cart_mapper::reset_prg32() { set_prg_pages_8000(0, 1, 2, 3); }

void cart_mapper::reset_prg_ends() {
    // The last two pages are fixed at $C000 and $E000; with 16 pages this maps 0, 1, 14, 15.
    set_prg_pages_8000(0, 1, prg_page_count - 2, prg_page_count - 1);
}

void cart_mapper::reset_prg32_chr() {
    reset_prg32();
    set_chr_8k_group(0);
}

void cart_mapper::reset_prg32_chr_if_rom() {
    reset_prg32();
    if (chr_page_count > 0) set_chr_8k_group(0);
}

void cart_mapper::reset_prg_ends_chr() {
    reset_prg_ends();
    set_chr_8k_group(0);
}

void cart_mapper::reset_prg_ends_chr_if_rom() {
    reset_prg_ends();
    if (chr_page_count > 0) set_chr_8k_group(0);
}

void cart_mapper::reset_prg_ends_chr_if_8k() {
    reset_prg_ends();
    // Needs at least a full 8 KB of CHR ROM, eight 1 KB pages.
    if (chr_page_count >= 8) set_chr_8k_group(0);
}

void cart_mapper::reset_prg_ends_clear4(uint8_t& r0, uint8_t& r1, uint8_t& r2, uint8_t& r3) {
    reset_prg_ends();
    // The registers are cleared after the PRG mapping.
    r0 = r1 = r2 = r3 = 0;
}

void cart_mapper::reset_prg_ends_chr_clear3(uint8_t& r0, uint8_t& r1, uint8_t& r2) {
    reset_prg_ends_chr();
    r0 = r1 = r2 = 0;
}

void cart_mapper::reset_prg32_chr_vertical() {
    reset_prg32_chr();
    set_layout(layout_vertical);
}
