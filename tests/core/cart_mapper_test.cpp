// Board framework: page masks, the PRG/CHR/name-table routines, layouts, defaults,
// and re-basing the running program counter.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "core/cart_mapper.h"
#include "core/cpu_context.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "support/board_kit.h"

namespace {

// Mapper 0 images: the tests call the base routines on its board directly.
kit::bytes nrom(int prg_16k, int chr_8k, uint8_t flags6 = 0) { return kit::board_image(0, prg_16k, chr_8k, flags6); }

using kit::R;
using kit::kRamPages;

// Each mask is one below the smallest power of two that holds the count, so 5 or 6 pages both get
// mask 7. A count of 0 gives 0xFFFF instead.
TEST(CartMapperMask, SmallestCoveringPowerOfTwo) {
    const struct {
        uint32_t count, mask;
    } cases[] = {{0, 0xFFFF}, {1, 0}, {2, 1}, {3, 3}, {4, 3}, {5, 7}, {6, 7}, {8, 7},
                 {9, 15}, {16, 15}, {32, 31}, {48, 63}, {510, 511}, {2040, 2047}};
    for (const auto& c : cases) EXPECT_EQ(cart_mapper::page_mask_for(c.count), c.mask) << c.count;
}

// nrom(3, 3) holds 3 × 16 KB of PRG, which is 6 pages of 8 KB, and 3 × 8 KB of CHR, which is 24
// pages of 1 KB. page_mask_for turns those counts into masks 7 and 31. The base also takes its ROM
// pointers straight from the image.
TEST(CartMapperMask, BaseFieldsFromHeader) {
    kit::board_rig rig(nrom(3, 3));
    const cart_mapper& m = rig.board();
    EXPECT_EQ(m.prg_page_count, 6u);
    EXPECT_EQ(m.chr_page_count, 24u);
    EXPECT_EQ(m.prg_page_mask, 7u);
    EXPECT_EQ(m.chr_page_mask, 31u);
    EXPECT_EQ(m.prg_rom, rig.rom().prg);
    EXPECT_EQ(m.chr_rom, rig.rom().chr);
    EXPECT_EQ(m.chr_decoded, rig.rom().chr_decoded);
}

// PRG routines on power-of-two (4 pages) and 48 KB (6 pages) images.
TEST(CartMapperPrg, GroupIsAllOrNothingPerPageSkipsAlone) {
    {
        // With 4 pages the mask is 3, and every masked number is in range, so 6 wraps to 2 and
        // nothing is rejected.
        kit::board_rig rig(nrom(2, 1));
        rig.board().set_prg_pages_8000(0, 1, 6, 3);  // 6 & 3 = 2
        EXPECT_EQ(rig.prg(), "P0 P1 P2 P3");
        rig.board().set_prg_pages_8000(7, 6, 5, 4);
        EXPECT_EQ(rig.prg(), "P3 P2 P1 P0");
    }
    // With 6 pages the mask is 7, so 6 and 7 pass the mask but not the range check.
    kit::board_rig rig(nrom(3, 1));
    cart_mapper& m = rig.board();
    m.set_prg_pages_8000(5, 4, 3, 2);
    EXPECT_EQ(rig.prg(), "P5 P4 P3 P2");
    m.set_prg_pages_8000(0, 1, 6, 3);  // 6 is not below 6: nothing changes
    EXPECT_EQ(rig.prg(), "P5 P4 P3 P2");
    // Slot 2 keeps P3 from the previous call because only its number, 6, fails.
    m.set_prg_per_page(0, 1, 6, 3);  // the same numbers one by one: only 6 is skipped
    EXPECT_EQ(rig.prg(), "P0 P1 P3 P3");
    // Single-slot setters mask first and then check the range, the same as the group.
    m.set_prg_page_8000(13);  // 13 & 7 = 5
    m.set_prg_page_a000(14);  // 14 & 7 = 6: ignored
    m.set_prg_page_c000(7);   // ignored
    m.set_prg_page_e000(4);
    EXPECT_EQ(rig.prg(), "P5 P1 P3 P4");
}

// prg6 lists five slots from $6000. The first starts on battery RAM (S0) until a PRG page replaces
// it.
TEST(CartMapperPrg, PagesFrom6000) {
    kit::board_rig rig(nrom(3, 1));
    cart_mapper& m = rig.board();
    EXPECT_EQ(rig.prg6(), "S0 P0 P1 P2 P3");
    // The five-page group follows the all-or-nothing rule of the $8000 group.
    m.set_prg_pages_6000(1, 2, 3, 4, 6);  // one out of range: none change
    EXPECT_EQ(rig.prg6(), "S0 P0 P1 P2 P3");
    m.set_prg_pages_6000(1, 2, 3, 4, 5);
    EXPECT_EQ(rig.prg6(), "P1 P2 P3 P4 P5");
    m.set_prg_page_6000(6);
    EXPECT_EQ(rig.prg6(), "P1 P2 P3 P4 P5");
    m.set_prg_page_6000(11);  // 11 & 7 = 3
    EXPECT_EQ(rig.prg6(), "P3 P2 P3 P4 P5");
    // Each tagged page starts with its own number, so a CPU read of $6000 shows which page is
    // mapped there.
    EXPECT_EQ(rig.read(0x6000), 3);  // the page's tag seen through the CPU
}

// An image with no PRG ROM leaves every slot on D, and the PRG routines do not replace it.
TEST(CartMapperPrg, NoPrgRomIgnoresEverything) {
    kit::board_rig rig(nrom(0, 1));
    EXPECT_EQ(rig.prg(), "D D D D");
    rig.board().set_prg_pages_8000(0, 0, 0, 0);
    rig.board().set_prg_page_8000(0);
    EXPECT_EQ(rig.prg(), "D D D D");
}

// With 24 CHR pages and mask 31, a group containing 24 is refused whole. The pattern_pages_changed
// flag then stays clear.
TEST(CartMapperChr, GroupPerPageAndFlags) {
    kit::board_rig rig(nrom(1, 3));  // 24 pages, mask 31
    cart_mapper& m = rig.board();
    NES_PPU& ppu = rig.ppu();
    EXPECT_EQ(rig.chr(), R(0));
    ppu.pattern_pages_changed = 0;
    m.set_chr_pages(16, 17, 18, 19, 20, 21, 22, 24);  // 24 out of range: none change
    EXPECT_EQ(rig.chr(), R(0));
    EXPECT_EQ(ppu.pattern_pages_changed, 0);
    m.set_chr_per_page(16, 17, 18, 19, 20, 21, 22, 24);
    EXPECT_EQ(rig.chr(), "R16 R17 R18 R19 R20 R21 R22 R7");
    // The flag reads 1 here and also after three calls elsewhere, so it is set rather than
    // counted.
    EXPECT_EQ(ppu.pattern_pages_changed, 1);
    m.set_chr_page_7(32 + 23);  // wraps to 23
    m.set_chr_page_0(31);       // ignored
    EXPECT_EQ(rig.chr(), "R16 R17 R18 R19 R20 R21 R22 R23");
    // set_chr_4k(1, 1) fills slots 4–7 with pages 4–7. set_chr_2k(0, 11) then puts 2 KB bank 11,
    // pages 22 and 23, into slots 0–1.
    m.set_chr_4k(1, 1);
    m.set_chr_2k(0, 11);
    EXPECT_EQ(rig.chr(), "R22 R23 R18 R19 R4 R5 R6 R7");
}

// With CHR RAM, pattern and name-table routines that take CHR ROM pages are all ignored. Neither
// change flag is set.
TEST(CartMapperChr, ChrRamCartIgnoresChrRoutines) {
    kit::board_rig rig(nrom(1, 0));
    cart_mapper& m = rig.board();
    NES_PPU& ppu = rig.ppu();
    EXPECT_EQ(rig.chr(), kRamPages);
    ppu.pattern_pages_changed = 0;
    ppu.nametable_pages_changed = 0;
    m.set_chr_page_3(0);
    m.set_chr_pages(0, 0, 0, 0, 0, 0, 0, 0);
    m.set_nametable_chr_1(0);
    EXPECT_EQ(rig.chr(), kRamPages);
    EXPECT_EQ(ppu.pattern_pages_changed, 0);
    EXPECT_EQ(ppu.nametable_pages_changed, 0);
}

// With 8 CHR pages the mask is 7. Slot 9 is never written and keeps its N0.
TEST(CartMapperChr, NameTablesFromChrRom) {
    kit::board_rig rig(nrom(1, 1));
    cart_mapper& m = rig.board();
    rig.ppu().nametable_pages_changed = 0;
    m.set_nametable_chr_0(5);
    m.set_nametable_chr_3(8 + 2);  // wraps to 2
    m.set_nametable_chr_2(9);      // 9 & 7 = 1
    EXPECT_EQ(rig.nt(), "R5 N0 R1 R2");
    EXPECT_EQ(rig.ppu().nametable_pages_changed, 1);
}

// set_vram_page takes a slot from 0 to 11 and a VRAM bank. Pattern slots keep bank & 7, so 9
// becomes V1, and page_is_rom is cleared for that slot.
TEST(CartMapperVram, PatternAndNameTableBanks) {
    kit::board_rig rig(nrom(1, 1));
    cart_mapper& m = rig.board();
    NES_PPU& ppu = rig.ppu();
    ppu.pattern_pages_changed = 0;
    m.set_vram_page(2, 9);  // pattern-RAM bank 1 at $0800
    EXPECT_EQ(rig.chr(), "R0 R1 V1 R3 R4 R5 R6 R7");
    EXPECT_EQ(ppu.page_is_rom[2], 0);
    EXPECT_EQ(ppu.pattern_pages_changed, 1);
    ppu.nametable_pages_changed = 0;
    // Name-table slots keep the bank & 3, so 6 gives N2 and 3 stays N3.
    m.set_vram_page(9, 6);   // bank 2
    m.set_vram_page(11, 3);
    EXPECT_EQ(rig.nt(), "N0 N2 N1 N3");
    EXPECT_EQ(ppu.nametable_pages_changed, 1);
    // Slots outside 0–11 are ignored, as the unchanged lists below show.
    m.set_vram_page(12, 0);  // outside the twelve pages: ignored
    m.set_vram_page(-1, 0);
    EXPECT_EQ(rig.nt(), "N0 N2 N1 N3");
    EXPECT_EQ(rig.chr(), "R0 R1 V1 R3 R4 R5 R6 R7");
}

// The four-screen header bit 0x08 starts with all four name-table banks. Each layout then rewrites
// all four slots and sets nametable_pages_changed.
TEST(CartMapperVram, Layouts) {
    kit::board_rig rig(nrom(1, 1, 0x08));  // four-screen header
    const struct {
        cart_mapper::nt_layout layout;
        const char* banks;
    } cases[] = {{cart_mapper::layout_vertical, "N0 N1 N0 N1"},
                 {cart_mapper::layout_horizontal, "N0 N0 N1 N1"},
                 {cart_mapper::layout_one_screen_0, "N0 N0 N0 N0"},
                 {cart_mapper::layout_one_screen_1, "N1 N1 N1 N1"}};
    EXPECT_EQ(rig.nt(), "N0 N1 N2 N3");
    for (const auto& c : cases) {
        rig.ppu().nametable_pages_changed = 0;
        rig.board().set_layout(c.layout);
        EXPECT_EQ(rig.nt(), c.banks);
        EXPECT_EQ(rig.ppu().nametable_pages_changed, 1);
    }
}

TEST(CartMapperDefaults, OperationsWithoutOverride) {
    kit::board_rig rig(nrom(1, 1));
    cart_mapper& m = rig.board();
    // The default read of $4018–$5FFF returns the high byte of the address: 0x41FF gives 0x41.
    EXPECT_EQ(m.read_4018_5fff(0x41FF), 0x41);
    EXPECT_EQ(m.read_4018_5fff(0x5000), 0x50);
    EXPECT_EQ(m.read_4018_5fff(0x4018), 0x40);
    EXPECT_EQ(m.mmc5_ppu_query(1, 0x3FF), 0);
    EXPECT_EQ(m.reserved_2(), 0);
    EXPECT_EQ(m.reserved_7(), 0);
    m.on_scanline(0);
    m.on_vblank();
    m.on_pattern_fetch(0x0FD0);
    m.write_4000_4017_hook(0x4016, 1);
    m.write_4018_5fff(0x5000, 1);
    m.set_barcode(1, 2);
    uint8_t state[128];
    std::memset(state, 0xAB, sizeof state);
    // The default save writes nothing, and the default restore leaves mapper 0's pages. With 16 KB
    // of PRG those are P0 P1 repeated.
    m.save_state_bytes(state);
    EXPECT_EQ(state[0], 0xAB);
    m.restore_state_bytes(state, true);
    EXPECT_EQ(rig.prg(), "P0 P1 P0 P1");
    EXPECT_EQ(rig.chr(), R(0));
}

// A 6502 program in the bank at $8000 switches that very bank (mapper 2) and
// continues at the next address in the new bank.
TEST(CartMapperRebase, SwitchingTheRunningBankContinuesAtSameAddress) {
    kit::ines s;
    s.mapper = 2;
    s.prg_16k = 4;
    s.chr_8k = 0;
    kit::bytes prg = kit::tagged_prg(8);
    // STA $8000 ends at $8015. The next opcode fetch must come from the new bank's bytes at that
    // same offset.
    const uint8_t switcher[] = {0xA9, 0x01, 0x8D, 0x00, 0x80};  // $8010: LDA #1; STA $8000
    std::memcpy(&prg[0x10], switcher, sizeof switcher);
    // $8015 in bank 0 (never reached) and in bank 1 (16 KB bank 1 = page 2).
    const uint8_t old_bank[] = {0xA9, 0x99, 0x85, 0x00, 0x4C, 0x19, 0x80};  // LDA #$99; STA $00; JMP *
    // 16 KB bank 1 is 8 KB pages 2 and 3, at PRG offset 2 × 0x2000. JMP $8019 loops on itself, so
    // the pc ends at $8019.
    const uint8_t new_bank[] = {0xA9, 0x42, 0x85, 0x00, 0x4C, 0x19, 0x80};  // LDA #$42; STA $00; JMP *
    std::memcpy(&prg[0x15], old_bank, sizeof old_bank);
    std::memcpy(&prg[2 * 0x2000 + 0x15], new_bank, sizeof new_bank);
    kit::board_rig rig(kit::build_ines(s, &prg));
    g_cpu_context.pc = 0x8010;
    rig.run(60);
    // Zero page 0 holding $42 rather than $99 proves the fetch after the switch came from page 2.
    // The last 16 KB stays fixed at P6 P7.
    EXPECT_EQ(rig.ram()[0], 0x42);
    EXPECT_EQ(rig.prg(), "P2 P3 P6 P7");
    EXPECT_EQ(g_cpu_context.pc, 0x8019u);
}

// Outside a run nothing is re-based and the stored pc stays as it is.
TEST(CartMapperRebase, OutsideARunOnlyPagesChange) {
    kit::board_rig rig(nrom(2, 1));
    g_cpu_context.pc = 0x9000;
    // With no live pc pointer, the page change cannot reach the stored pc.
    ASSERT_EQ(g_cpu_live_pc, nullptr);
    rig.board().set_prg_pages_8000(2, 3, 0, 1);
    EXPECT_EQ(g_cpu_context.pc, 0x9000u);
    EXPECT_EQ(rig.prg(), "P2 P3 P0 P1");
}

}  // namespace

// ---- What the pages show: a pointer goes back to the number it was mapped by, and
// ---- anything that is not the start of such a page gives no number.
TEST(CartMapperPagesShown, PointerToPageNumber) {
    // A page-shown query maps a slot's pointer back to a page number only when it is exactly the
    // start of a page inside the right area.
    kit::board_rig rig(nrom(3, 3));  // 6 PRG pages, 24 CHR pages
    cart_mapper& m = rig.board();
    NES_PPU& ppu = rig.ppu();
    uint8_t* prg = rig.rom().prg;
    uint8_t* chr = rig.rom().chr;
    const std::optional<uint32_t> none;
    const struct {
        const char* label;
        int slot;
        uint8_t* pointer;
        std::optional<uint32_t> prg, chr, vram;
    } cases[] = {
        {"prg first page", 4, prg, 0, none, none},
        {"prg last page", 7, prg + 5 * 0x2000, 5, none, none},
        {"prg page 3 at $6000", 3, prg + 3 * 0x2000, 3, none, none},
        {"prg past the end", 5, prg + 6 * 0x2000, none, none, none},
        {"prg inside a page", 6, prg + 0x2000 + 0x10, none, none, none},
        {"battery ram", 3, rig.sram(), none, none, none},
        {"dummy page", 5, g_cpu_dummy_page, none, none, none},
        {"unmapped", 6, nullptr, none, none, none},
        {"chr first page", 0, chr, none, 0, none},
        {"chr last page", 7, chr + 23 * 0x400, none, 23, none},
        {"chr past the end", 2, chr + 24 * 0x400, none, none, none},
        {"chr inside a page", 1, chr + 0x401, none, none, none},
        {"chr as name table", 9, chr + 7 * 0x400, none, 7, none},
        {"pattern ram bank", 3, ppu.vram + 5 * 0x400, none, none, 5},
        {"pattern ram last bank", 7, ppu.vram + 7 * 0x400, none, none, 7},
        {"name-table ram bank", 10, ppu.vram + 0x2000 + 3 * 0x400, none, none, 3},
        {"name table on pattern ram", 8, ppu.vram, none, none, none},
        {"pattern page on name-table ram", 2, ppu.vram + 0x2000, none, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The CPU table has 8 slots, so slot & 7 keeps the save and restore in bounds for
        // name-table slots 8–11. Only slots below 8 are actually written.
        uint8_t* saved_cpu = g_cpu_context.page[c.slot & 7];
        uint8_t* saved_ppu = ppu.page[c.slot];
        if (c.slot < 8) g_cpu_context.page[c.slot] = c.pointer;
        ppu.page[c.slot] = c.pointer;
        // prg_page_shown answers only for CPU slots, so slots 8–11 expect none whatever PRG
        // pointer the case names.
        EXPECT_EQ(m.prg_page_shown(c.slot), c.slot < 8 ? c.prg : none);
        EXPECT_EQ(m.chr_page_shown(c.slot), c.chr);
        // Pattern RAM banks start at vram in slots 0–7, and name-table RAM banks start at vram +
        // 0x2000 in slots 8–11. Each kind placed in the other's slots gives no bank.
        EXPECT_EQ(m.vram_bank_shown(c.slot), c.vram);
        g_cpu_context.page[c.slot & 7] = saved_cpu;
        ppu.page[c.slot] = saved_ppu;
    }
    // Slots outside the page tables show nothing.
    EXPECT_EQ(m.prg_page_shown(8), none);
    EXPECT_EQ(m.chr_page_shown(12), none);
    EXPECT_EQ(m.vram_bank_shown(-1), none);
}

// A CHR-RAM cartridge has no CHR ROM page to show.
TEST(CartMapperPagesShown, ChrRamCartShowsNoChrPage) {
    kit::board_rig rig(nrom(2, 0));
    // Slot 4 still holds pattern RAM bank 4 from the default CHR-RAM layout, so the VRAM query
    // finds 4.
    for (int slot = 0; slot < 12; ++slot) EXPECT_EQ(rig.board().chr_page_shown(slot), std::nullopt) << slot;
    EXPECT_EQ(rig.board().vram_bank_shown(4), 4u);
}

// Counters of rendered lines step on lines up to their last one while background or
// sprites are shown.
TEST(CartMapperLines, RenderedLines) {
    // A line counts as rendered when 0 ≤ line ≤ last and PPU mask bit 0x08 or 0x10 is set. Bits
    // 0x02 and 0x04 alone are not enough, and -1 or 261 fall outside the range.
    kit::board_rig rig(nrom(2, 1));
    const struct {
        int line, last;
        uint8_t mask;
        bool rendered;
    } cases[] = {
        {0, 239, 0x08, true},  {0, 239, 0x10, true},  {239, 239, 0x18, true}, {240, 239, 0x18, false},
        {240, 240, 0x18, true}, {241, 240, 0x18, false}, {100, 239, 0x00, false}, {100, 239, 0x06, false},
        {-1, 239, 0x18, false}, {261, 239, 0x18, false},
    };
    for (const auto& c : cases) {
        rig.ppu().regs[1] = c.mask;
        EXPECT_EQ(rig.board().line_is_rendered(c.line, c.last), c.rendered)
            << c.line << " " << c.last << " " << int(c.mask);
    }
}
