/*
 * Implements the two MMC2/MMC4 latch boards, where register writes and reported PPU pattern
 * fetches both end in the same two half-syncs. Each half-sync picks the FD or FE register of its
 * half by that half's latch and maps four consecutive 1 KB pages from it. A write to $B000-$E000
 * stores a CHR register and remaps its half at once, and a fetch stores the fetched tile as the
 * latch and remaps. Mappers 9 and 10 differ only in the PRG layout that reset sets and in
 * write_prg.
 */
#include "mappers/mmc2_mmc4.h"

#include "core/board_state.h"

// ---- The two half syncs (declared with the base routines).
namespace {
// 1 KB pages first..first+3 = 4 KB bank r, each page skipped alone when past the end.
void map_half(cart_mapper& board, int first, uint8_t r) {
    // Example: r = 3 and first = 4 put 1 KB pages 12, 13, 14 and 15 into pattern pages 4-7.
    for (int i = 0; i < 4; ++i) board.set_chr_page(first + i, r * 4u + static_cast<uint32_t>(i));
}
}  // namespace

void cart_mapper::mmc2_sync_chr_low(uint8_t latch, uint8_t fd_reg, uint8_t fe_reg) {
    // Any latch value other than $FD, including the power-up $FE, selects fe_reg.
    map_half(*this, 0, latch == 0xFD ? fd_reg : fe_reg);
}
void cart_mapper::mmc2_sync_chr_high(uint8_t latch, uint8_t fd_reg, uint8_t fe_reg) {
    map_half(*this, 4, latch == 0xFD ? fd_reg : fe_reg);
}

// ---- Shared body
void mmc2_latch_board::reset_chr() {
    prg_reg = 0;
    chr_regs[0] = chr_regs[2] = chr_regs[3] = 0;
    // The latches start at $FE, so the low half powers up on chr_regs[1] = 4, which maps 1 KB
    // pages 16-19.
    chr_regs[1] = 4;
    mirroring_reg = 0;
    latch[0] = latch[1] = 0xFE;
    mmc2_sync_chr_low(latch[0], chr_regs[0], chr_regs[1]);
    mmc2_sync_chr_high(latch[1], chr_regs[2], chr_regs[3]);
}

void mmc2_latch_board::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address & 0xF000) {
    case 0xA000:
        prg_reg = value;
        write_prg(value);
        break;
    case 0xB000:
    case 0xC000:
        // (address >> 12) - 0xB turns $B000-$E000 into indices 0-3; for example, $D123 >> 12 is
        // 0xD, which gives index 2.
        chr_regs[(address >> 12) - 0xB] = value;
        mmc2_sync_chr_low(latch[0], chr_regs[0], chr_regs[1]);
        break;
    case 0xD000:
    case 0xE000:
        chr_regs[(address >> 12) - 0xB] = value;
        mmc2_sync_chr_high(latch[1], chr_regs[2], chr_regs[3]);
        break;
    case 0xF000:
        mirroring_reg = value;
        set_layout(value & 1 ? layout_horizontal : layout_vertical);
        break;
    default: break;  // $8000-$9FFF
    }
}

// Runs on every reported fetch, without checking whether the latch changed.
void mmc2_latch_board::on_pattern_fetch(uint16_t pattern_address) {
    // The tile is bits 4-11 cut to 8 bits, and bit 12 picks the half: $0FD8 gives tile $FD low,
    // and $1FE0 gives $FE high.
    const uint8_t tile = static_cast<uint8_t>(pattern_address >> 4);
    if (pattern_address & 0x1000) {
        latch[1] = tile;
        mmc2_sync_chr_high(latch[1], chr_regs[2], chr_regs[3]);
    } else {
        latch[0] = tile;
        mmc2_sync_chr_low(latch[0], chr_regs[0], chr_regs[1]);
    }
}

void mmc2_latch_board::state_fields(board_state& s) {
    s.u8s(latch);
    s.u8s(chr_regs);
    // Fields after legacy_end come only from newer states; state_restored re-maps only CHR, not
    // PRG or mirroring.
    s.legacy_end();
    s.u8(prg_reg);
    s.u8(mirroring_reg);
}

void mmc2_latch_board::state_restored(bool) {
    mmc2_sync_chr_low(latch[0], chr_regs[0], chr_regs[1]);
    mmc2_sync_chr_high(latch[1], chr_regs[2], chr_regs[3]);
}

// ---- 9: 8 KB at $8000, the last three pages fixed
void cart_mapper_009::reset() {
    const uint32_t n = prg_page_count;
    // With n = 16 8 KB pages, this gives $8000 page 0 and then pages 13, 14 and 15.
    set_prg_pages_8000(0, n - 3, n - 2, n - 1);
    reset_chr();
}
void cart_mapper_009::write_prg(uint8_t value) { set_prg_page_8000(value); }

// ---- 10: 16 KB at $8000, the last 16 KB fixed
void cart_mapper_010::reset() {
    const uint32_t n = prg_page_count;
    // Pages 0 and 1 form the switchable 16 KB; for example, n = 16 gives 0, 1, 14, 15.
    set_prg_pages_8000(0, 1, n - 2, n - 1);
    reset_chr();
}
void cart_mapper_010::write_prg(uint8_t value) { set_prg_16k_8000(value); }
