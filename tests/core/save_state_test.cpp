// Save states on a running machine: a saved state brought back after the
// machine ran on, what each kind of cartridge writes, and untrusted files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/battery_ram.h"
#include "core/board_state.h"
#include "core/cart_mapper.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "core/save_state.h"
#include "core/snss.h"
#include "save_test_kit.h"
#include "support/board_kit.h"
#include "support/machine_look.h"

namespace {

using save_test::bytes;

// A board that keeps three bytes in states, like the boards with IRQ counters
// and shift registers do: `shift` must stay 0-4 whatever a file says.
class stand_in_board : public cart_mapper {
public:
    uint8_t reg_a = 0, reg_b = 0;
    uint32_t shift = 0;
    int restores = 0;
    // Own RAM that $6000 can show, of which the board keeps NES::sram a mirror.
    uint8_t own_ram[0x4000] = {};
    bool declare_mirror = true;

    void reset() override {
        set_prg_pages_8000(0, 1, 2, 3);
        if (chr_page_count) set_chr_pages(0, 1, 2, 3, 4, 5, 6, 7);
        std::memcpy(own_ram, nes->sram, sizeof own_ram);
        if (declare_mirror) battery_mirror_region(nes, own_ram, sizeof own_ram, 0);
    }
    void state_fields(board_state& s) override {
        s.u8(reg_a);
        s.u8(reg_b);
        s.upto(shift, 1, 4, 4);
    }
    void state_restored(bool) override { ++restores; }
    void map_page3(uint8_t* p) {
        cpu_context c;
        cpu_get_context(&c);
        c.page[3] = p;
        cpu_set_context(&c);
    }
};

// 64 KB PRG (two copies of the idle program, so any bank pair runs), CHR ROM
// of 16 KB or CHR RAM.
kit::ines cart(bool chr_rom, bool battery = true) {
    const bytes program = nes_test::idle_program().bytes;
    bytes prg = program;
    prg.insert(prg.end(), program.begin(), program.end());
    kit::ines img;
    img.prg = prg;
    img.prg_16k = 4;
    img.chr_8k = chr_rom ? 2 : 0;
    img.chr.emplace();
    if (chr_rom)
        for (size_t i = 0; i < 0x4000; ++i) img.chr->push_back(uint8_t(i * 5 + (i >> 10)));
    img.flags6 = battery ? 0x02 : 0x00;
    return img;
}

// The machine with the stand-in board, reset like a power-on.
struct board_machine {
    save_test::program_folder_scope folder;
    nes_test::machine m;
    stand_in_board* board;
    explicit board_machine(bool chr_rom, uint8_t mapper_number = 99, bool battery = true)
        : m(cart(chr_rom, battery)) {
        board = nes_test::swap_board<stand_in_board>(*m.nes);
        m.nes->rom->mapper_number = mapper_number;  // the number decides whether MPRD is written
        m.nes->reset();
    }
    NES& nes() { return *m.nes; }
    std::string state(const char* name = "game.ss0") const { return folder.dir().file(name); }
};

void poke(NES& n, uint16_t a, uint8_t v) { n.write_memory(a, v); }

void ppu_write(NES& n, uint16_t addr, std::initializer_list<uint8_t> values) {
    poke(n, 0x2006, uint8_t(addr >> 8));
    poke(n, 0x2006, uint8_t(addr));
    for (uint8_t v : values) poke(n, 0x2007, v);
}

// Puts the machine into a state that differs per seed in every part a state keeps.
void scramble(board_machine& bm, uint8_t seed) {
    NES& n = bm.nes();
    for (uint16_t r = 0x4000; r <= 0x4013; ++r)
        if (r != 0x4011) poke(n, r, uint8_t(seed + r));
    poke(n, 0x4011, uint8_t(seed & 0x7F));
    poke(n, 0x4015, 0x0F);
    // The frames also bring the sound writes to the render side, as between any two frames.
    for (int i = 0; i < 3; ++i) n.emulate_frame(1);
    for (uint16_t i = 0x20; i < 0x800; i += 3) n.ram[i] = uint8_t(seed + i);
    poke(n, 0x2000, uint8_t(0x80 | (seed & 0x1F)));
    poke(n, 0x2001, uint8_t(0x1E ^ (seed & 0xE0)));
    ppu_write(n, 0x3F00, {uint8_t(seed & 0x3F), 1, 2, 3, uint8_t((seed + 4) & 0x3F)});
    ppu_write(n, 0x3F11, {uint8_t((seed * 3) & 0x3F)});
    ppu_write(n, 0x2000 + seed, {seed, uint8_t(seed + 1), uint8_t(seed + 2)});
    ppu_write(n, 0x2C10, {uint8_t(~seed)});
    if (n.rom->header[5] == 0) ppu_write(n, 0x0100 + seed, {uint8_t(seed ^ 0x55), uint8_t(seed ^ 0xAA)});
    poke(n, 0x2003, uint8_t(seed));
    for (int i = 0; i < 8; ++i) poke(n, 0x2004, uint8_t(seed * 7 + i));
    poke(n, 0x2005, uint8_t(seed | 3));
    poke(n, 0x2005, uint8_t(seed * 5));
    for (uint16_t a = 0x6000; a < 0x8000; a += 251) poke(n, a, uint8_t(seed ^ a));

    stand_in_board& b = *bm.board;
    b.set_prg_pages_8000(seed & 7, (seed + 1) & 7, (seed + 2) & 7, 7);
    if (b.chr_page_count) {
        b.set_chr_pages(seed & 15, 1, 2, 3, 4, 5, 6, (seed + 7) & 15);
    } else {
        b.set_vram_page(0, seed);
        b.set_vram_page(1, seed + 1);
    }
    b.set_vram_page(8, 0);
    b.set_vram_page(9, seed & 3);
    b.reg_a = seed;
    b.reg_b = uint8_t(~seed);
    b.shift = seed % 5;

    cpu_context c;
    cpu_get_context(&c);
    c.a = seed, c.x = uint8_t(seed + 1), c.y = uint8_t(seed + 2), c.s = uint8_t(0xF0 - (seed & 0x0F));
    c.p = uint8_t(0x24 | (seed & 0xC3));
    c.pc = 0x8001;  // inside the idle loop of every bank
    c.stall_cycles = seed;
    cpu_set_context(&c);
}

// Everything a state is meant to bring back.
struct snapshot {
    uint8_t a, x, y, p, s;
    uint16_t pc;
    bytes ram, sprite_ram, nt_ram, bg_pal, sp_pal, pattern, decoded, page3, sound;
    uint8_t reg0, reg1, oam_addr, fine_x;
    uint16_t temp_addr;
    const uint8_t* nt_pages[4];
    const uint8_t* pattern_pages[8];
    const uint8_t* decoded_pages[8];
    const uint8_t* prg_pages[4];
    uint8_t board_a, board_b;
    uint32_t board_shift;
    uint8_t dmc_regs[4];

    static snapshot of(board_machine& bm) {
        NES& n = bm.nes();
        NES_PPU& ppu = *n.ppu;
        snapshot s{};
        cpu_context c;
        cpu_get_context(&c);
        s.a = c.a, s.x = c.x, s.y = c.y, s.p = c.p, s.s = c.s, s.pc = uint16_t(c.pc);
        s.ram.assign(n.ram, n.ram + 0x800);
        s.sprite_ram.assign(ppu.sprite_ram, ppu.sprite_ram + 256);
        s.nt_ram.assign(ppu.vram + 0x2000, ppu.vram + 0x3000);
        s.bg_pal.assign(ppu.bg_palette, ppu.bg_palette + 16);
        s.sp_pal.assign(ppu.sprite_palette, ppu.sprite_palette + 16);
        for (int i = 0; i < 8; ++i) {
            s.pattern.insert(s.pattern.end(), ppu.page[i], ppu.page[i] + 0x400);
            s.decoded.insert(s.decoded.end(), ppu.decoded_page[i], ppu.decoded_page[i] + 0x400);
            s.pattern_pages[i] = ppu.page[i];
            s.decoded_pages[i] = ppu.decoded_page[i];
        }
        for (int i = 0; i < 4; ++i) s.nt_pages[i] = ppu.page[8 + i];
        for (int k = 0; k < 4; ++k) s.prg_pages[k] = c.page[4 + k];
        s.page3.assign(c.page[3], c.page[3] + 0x2000);
        s.reg0 = ppu.regs[0], s.reg1 = ppu.regs[1];
        s.oam_addr = ppu.oam_addr, s.fine_x = ppu.fine_x, s.temp_addr = ppu.temp_addr;
        s.board_a = bm.board->reg_a, s.board_b = bm.board->reg_b, s.board_shift = bm.board->shift;
        s.sound.assign(n.apu->reg_shadow, n.apu->reg_shadow + 22);
        std::memcpy(s.dmc_regs, n.apu->core->dmc.reg, 4);
        return s;
    }
};

void expect_same(const snapshot& want, const snapshot& got) {
    EXPECT_EQ(got.a, want.a);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.p, want.p);
    EXPECT_EQ(got.s, want.s);
    EXPECT_EQ(got.pc, want.pc);
    EXPECT_EQ(got.ram, want.ram);
    EXPECT_EQ(got.sprite_ram, want.sprite_ram);
    EXPECT_EQ(got.nt_ram, want.nt_ram);
    EXPECT_EQ(got.bg_pal, want.bg_pal);
    EXPECT_EQ(got.sp_pal, want.sp_pal);
    EXPECT_EQ(got.pattern, want.pattern);
    EXPECT_EQ(got.decoded, want.decoded);
    EXPECT_EQ(got.page3, want.page3);
    EXPECT_EQ(got.reg0, want.reg0);
    EXPECT_EQ(got.reg1, want.reg1);
    EXPECT_EQ(got.oam_addr, want.oam_addr);
    EXPECT_EQ(got.fine_x, want.fine_x);
    EXPECT_EQ(got.temp_addr, want.temp_addr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got.nt_pages[i], want.nt_pages[i]) << "name table " << i;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got.prg_pages[k], want.prg_pages[k]) << "PRG window " << k;
    EXPECT_EQ(got.board_a, want.board_a);
    EXPECT_EQ(got.board_b, want.board_b);
    EXPECT_EQ(got.board_shift, want.board_shift);
    EXPECT_EQ(got.sound, want.sound);
    EXPECT_EQ(0, std::memcmp(got.dmc_regs, want.dmc_regs, 4));
}

class SaveStateRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(SaveStateRoundTrip, StateComesBackAfterTheMachineRanOn) {
    const bool chr_rom = GetParam();
    board_machine bm(chr_rom);
    scramble(bm, 0x21);
    ASSERT_EQ(state_save_file(bm.state().c_str(), &bm.nes()), 1);
    const snapshot saved = snapshot::of(bm);
    const std::string look = kit::machine_look(bm.nes());

    scramble(bm, 0x5E);
    for (int i = 0; i < 5; ++i) bm.nes().emulate_frame(1);
    const snapshot moved = snapshot::of(bm);
    ASSERT_NE(moved.ram, saved.ram);
    ASSERT_NE(moved.prg_pages[0], saved.prg_pages[0]);

    ASSERT_EQ(state_load_file(bm.state().c_str(), &bm.nes()), 1);
    EXPECT_EQ(g_cpu_context.stall_cycles, 0x21);  // where the CPU stood comes back too
    EXPECT_EQ(bm.board->restores, 1);
    EXPECT_EQ(kit::machine_look(bm.nes()), look);
    const snapshot loaded = snapshot::of(bm);
    // Pattern pages: CHR ROM comes back as the same ROM pages; pattern RAM comes back
    // with its banks' bytes and the banks the pages showed.
    if (chr_rom)
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(loaded.pattern_pages[i], saved.pattern_pages[i]) << i;
            EXPECT_EQ(loaded.decoded_pages[i], saved.decoded_pages[i]) << i;
            EXPECT_EQ(bm.nes().ppu->page_is_rom[i], 1);
        }
    expect_same(saved, loaded);

    // The sound registers were queued again: after a frame the render side shows them too.
    bm.nes().emulate_frame(0);
    bm.nes().apu->snapshot_regs();
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14, 15, 16, 18, 19})
        EXPECT_EQ(bm.nes().apu->reg_shadow[i], saved.sound[i]) << "$40" << std::hex << i;

    // Saving again right away gives the same file.
    const std::string again = bm.state("again.ss0");
    ASSERT_EQ(state_save_file(again.c_str(), &bm.nes()), 1);
    ASSERT_EQ(state_load_file(again.c_str(), &bm.nes()), 1);
    ASSERT_EQ(state_save_file(bm.state("third.ss0").c_str(), &bm.nes()), 1);
    EXPECT_EQ(save_test::read_file(again), save_test::read_file(bm.state("third.ss0")));
}

INSTANTIATE_TEST_SUITE_P(ChrKinds, SaveStateRoundTrip, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ChrRom" : "ChrRam"; });

// The block types of a state file, in order.
std::vector<int> blocks_of(const std::string& path) {
    std::vector<int> types;
    snss_file* c = nullptr;
    if (snss_open(&c, path.c_str(), SNSS_READ) != SNSS_OK) return types;
    if (snss_read_file_header(c) == SNSS_OK) {
        for (uint32_t i = 0; i < c->block_count; ++i) {
            int t = -1;
            if (snss_peek_block_type(&t, c) || snss_read_block(c, t)) break;
            types.push_back(t);
        }
    }
    snss_discard(&c);
    return types;
}

TEST(SaveStateBlocks, WhatEachCartridgeWrites) {
    struct block_case {
        const char* what;
        bool chr_rom;
        uint8_t mapper;
        bool battery_ram_used;
        std::vector<int> blocks;
    };
    const block_case cases[] = {
        {"CHR RAM board with RAM", false, 2, true, {SNSS_BASR, SNSS_VRAM, SNSS_SRAM, SNSS_MPRD, SNSS_SOUN}},
        {"CHR ROM mapper 0, RAM all zero", true, 0, false, {SNSS_BASR, SNSS_SOUN}},
        {"CHR ROM board, RAM all zero", true, 3, false, {SNSS_BASR, SNSS_MPRD, SNSS_SOUN}},
        {"CHR RAM mapper 0 with RAM", false, 0, true, {SNSS_BASR, SNSS_VRAM, SNSS_SRAM, SNSS_SOUN}},
    };
    for (const block_case& c : cases) {
        board_machine bm(c.chr_rom, c.mapper);
        // Any byte of the 64 KB area counts, also outside what $6000 shows.
        if (c.battery_ram_used) bm.nes().sram[0xF000] = 1;
        ASSERT_EQ(state_save_file(bm.state().c_str(), &bm.nes()), 1) << c.what;
        EXPECT_EQ(blocks_of(bm.state()), c.blocks) << c.what;
    }
}

// Writes a state file block by block from images the test fills.
struct state_writer {
    snss_file* c = nullptr;
    std::string path;
    explicit state_writer(const std::string& p) : path(p) {
        EXPECT_EQ(snss_open(&c, p.c_str(), SNSS_WRITE), SNSS_OK);
        EXPECT_EQ(snss_write_file_header(c), SNSS_OK);
    }
    ~state_writer() { snss_discard(&c); }
    void close() { EXPECT_EQ(snss_close(&c), SNSS_OK); }
};

TEST(SaveStateLoad, UntrustedNumbersStayInsideWhatTheyAddress) {
    board_machine bm(true);
    NES& n = bm.nes();
    const bytes chr_before(n.rom->chr, n.rom->chr + n.rom->chr_size());
    const bytes prg_before(n.rom->prg, n.rom->prg + n.rom->prg_size());
    cpu_context before;
    cpu_get_context(&before);
    const uint8_t* chr_page5 = n.ppu->page[5];
    {
        state_writer w(bm.state());
        snss_base_block& b = w.c->base_block;
        std::memset(&b, 0xFF, sizeof b);
        EXPECT_EQ(snss_write_base_block(w.c), SNSS_OK);
        w.c->vram_block.length = 0x2000;
        std::memset(w.c->vram_block.data, 0xAA, 0x2000);  // a CHR ROM game keeps its ROM
        EXPECT_EQ(snss_write_vram_block(w.c), SNSS_OK);
        snss_mapper_block& m = w.c->mapper_block;
        m.prg_page[0] = 0xFFFF;
        m.prg_page[1] = 8;  // one past the last page
        m.prg_page[2] = 200;
        m.prg_page[3] = 6;
        for (uint16_t& q : m.chr_page) q = 3;
        m.chr_page[5] = 16;  // past the end
        m.mapper_data[2] = 200;
        m.mapper_data[kTailFlags] = kTailBoardComplete;
        EXPECT_EQ(snss_write_mapper_block(w.c), SNSS_OK);
        w.close();
    }
    ASSERT_EQ(state_load_file(bm.state().c_str(), &n), 1);
    NES_PPU& ppu = *n.ppu;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ppu.bg_palette[i], 0x3F);
        EXPECT_EQ(ppu.sprite_palette[i], 0x3F);
    }
    EXPECT_EQ(ppu.fine_x, 7);
    EXPECT_EQ(ppu.temp_addr, 0x7FFF);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ppu.page[8 + i], ppu.vram + 0x2000 + 3 * 0x400);
    EXPECT_EQ(bytes(n.rom->chr, n.rom->chr + n.rom->chr_size()), chr_before);
    EXPECT_EQ(bytes(n.rom->prg, n.rom->prg + n.rom->prg_size()), prg_before);

    cpu_context now;
    cpu_get_context(&now);
    EXPECT_EQ(now.page[4], before.page[4]);
    EXPECT_EQ(now.page[5], before.page[5]);
    EXPECT_EQ(now.page[6], before.page[6]);
    EXPECT_EQ(now.page[7], n.rom->prg + 6 * 0x2000);
    EXPECT_EQ(ppu.page[0], n.rom->chr + 3 * 0x400);
    EXPECT_EQ(ppu.decoded_page[0], n.rom->chr_decoded + 3 * 0x400);
    EXPECT_EQ(ppu.page[5], chr_page5);
    EXPECT_EQ(bm.board->shift, 4u);  // the board clamps its own bytes
}

// A board that switches pattern-RAM banks: after a reset the pages show other banks, and
// a load brings back both the mapping and the bytes of every bank, shown or not.
TEST(SaveStateLoad, SwitchedPatternRamBanksComeBack) {
    board_machine bm(false);
    NES& n = bm.nes();
    NES_PPU& ppu = *n.ppu;
    for (int b = 0; b < 8; ++b) std::memset(ppu.vram + b * 0x400, 0x10 + b, 0x400);
    for (int i = 0; i < 8; ++i) bm.board->set_vram_page(i, (i * 3 + 1) & 7);
    bm.board->set_vram_page(2, 1);  // bank 7 is shown by no page
    ASSERT_EQ(state_save_file(bm.state().c_str(), &n), 1);
    n.reset();
    std::memset(ppu.vram, 0, 0x2000);
    ASSERT_EQ(state_load_file(bm.state().c_str(), &n), 1);
    const int want[8] = {1, 4, 1, 2, 5, 0, 3, 6};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ppu.page[i], ppu.vram + want[i] * 0x400) << i;
        EXPECT_EQ(ppu.decoded_page[i], ppu.decoded_vram + want[i] * 0x400) << i;
        EXPECT_EQ(ppu.page_is_rom[i], 0) << i;
    }
    for (int b = 0; b < 8; ++b) {
        EXPECT_EQ(ppu.vram[b * 0x400 + 0x3FF], 0x10 + b) << b;
        uint8_t decoded[16];
        decode_chr_tiles(1, ppu.vram + b * 0x400, decoded);
        EXPECT_EQ(0, std::memcmp(decoded, ppu.decoded_vram + b * 0x400, 16)) << b;
    }
}

// Beside CHR ROM, a pattern page on pattern RAM comes back on its bank.
TEST(SaveStateLoad, PatternRamPageBesideChrRomComesBack) {
    board_machine bm(true);
    NES& n = bm.nes();
    bm.board->set_chr_page(0, 9);
    bm.board->set_vram_page(3, 6);
    ASSERT_EQ(state_save_file(bm.state().c_str(), &n), 1);
    n.reset();
    ASSERT_EQ(state_load_file(bm.state().c_str(), &n), 1);
    NES_PPU& ppu = *n.ppu;
    EXPECT_EQ(ppu.page[0], n.rom->chr + 9 * 0x400);
    EXPECT_EQ(ppu.page[3], ppu.vram + 6 * 0x400);
    EXPECT_EQ(ppu.decoded_page[3], ppu.decoded_vram + 6 * 0x400);
    EXPECT_EQ(ppu.page_is_rom[3], 0);
    EXPECT_EQ(ppu.page[4], n.rom->chr + 4 * 0x400);
}

// Pattern RAM that a board maps beside CHR ROM is part of the state: the tile drawn
// from it after the load is the one saved. A state saved while it was all zero clears it.
TEST(SaveStateLoad, PatternRamBesideChrRomKeepsItsTiles) {
    board_machine bm(true);
    NES& n = bm.nes();
    NES_PPU& ppu = *n.ppu;
    poke(n, 0x2000, 0);  // $2007 steps by one
    bm.board->set_vram_page(3, 6);
    ppu.chr_is_rom = 0;  // as a board that maps its RAM beside CHR ROM lets $2007 reach it
    ppu_write(n, 0x0C10, {0x81, 0x42, 0x24, 0x18, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(ppu.vram[0x1810], 0x81);
    const bytes ram(ppu.vram, ppu.vram + NES_PPU::kPatternRamBytes);
    const bytes decoded(ppu.decoded_vram, ppu.decoded_vram + sizeof ppu.decoded_vram);
    ASSERT_EQ(state_save_file(bm.state().c_str(), &n), 1);
    EXPECT_EQ(blocks_of(bm.state()), (std::vector<int>{SNSS_BASR, SNSS_VRAM, SNSS_MPRD, SNSS_SOUN}));
    n.reset();
    std::memset(ppu.vram, 0x33, NES_PPU::kPatternRamBytes);
    ASSERT_EQ(state_load_file(bm.state().c_str(), &n), 1);
    EXPECT_EQ(bytes(ppu.vram, ppu.vram + NES_PPU::kPatternRamBytes), ram);
    EXPECT_EQ(bytes(ppu.decoded_vram, ppu.decoded_vram + sizeof ppu.decoded_vram), decoded);
    EXPECT_EQ(ppu.page[3], ppu.vram + 6 * 0x400);

    // All zero when saved: no block, and the load leaves no tile of the later game behind.
    std::memset(ppu.vram, 0, NES_PPU::kPatternRamBytes);
    ASSERT_EQ(state_save_file(bm.state("blank.ss0").c_str(), &n), 1);
    ppu.chr_is_rom = 0;
    ppu_write(n, 0x0C10, {0x81});
    ASSERT_EQ(ppu.vram[0x1810], 0x81);
    ASSERT_EQ(state_load_file(bm.state("blank.ss0").c_str(), &n), 1);
    EXPECT_EQ(ppu.vram[0x1810], 0);
    EXPECT_EQ(ppu.decoded_vram[0x1810], 0);
}

// A file written before boards kept their whole field list: the board's fields keep
// what the machine has, and nothing of the file's zeros is taken as a register.
TEST(SaveStateLoad, OlderFileLeavesTheFieldsItDidNotHold) {
    board_machine bm(true);
    NES& n = bm.nes();
    bm.board->reg_a = 7;
    bm.board->shift = 3;
    ASSERT_EQ(state_save_file(bm.state().c_str(), &n), 1);
    ASSERT_TRUE(kit::make_state_older(bm.state(), *bm.board));
    bm.board->reg_a = 9;
    bm.board->shift = 1;
    ASSERT_EQ(state_load_file(bm.state().c_str(), &n), 1);
    EXPECT_EQ(bm.board->reg_a, 9);
    EXPECT_EQ(bm.board->shift, 1u);
    EXPECT_EQ(bm.board->restores, 1);
}

TEST(SaveStateLoad, NameTableThatShowedChrRomComesBack) {
    board_machine bm(true);
    bm.board->set_nametable_chr_1(9);
    ASSERT_EQ(state_save_file(bm.state().c_str(), &bm.nes()), 1);
    bm.nes().reset();
    ASSERT_EQ(state_load_file(bm.state().c_str(), &bm.nes()), 1);
    NES_PPU& ppu = *bm.nes().ppu;
    EXPECT_EQ(ppu.page[9], bm.nes().rom->chr + 9 * 0x400);
    // Horizontal mirroring by the header: the others stay on name-table RAM.
    EXPECT_EQ(ppu.page[8], ppu.vram + 0x2000);
    EXPECT_EQ(ppu.page[11], ppu.vram + 0x2400);
    EXPECT_EQ(ppu.nametable_pages_changed, 1);
}

// A ROM page at $6000 comes back, and the block holds the battery RAM behind it,
// never ROM bytes: the ".sav" after the load keeps the game's save.
TEST(SaveStateLoad, RomPageAt6000ComesBackOverTheBatteryRam) {
    board_machine bm(false);
    NES& n = bm.nes();
    std::memset(n.sram, 0x5A, 0x2000);
    bm.board->map_page3(n.rom->prg + 0x2000);
    ASSERT_EQ(state_save_file(bm.state().c_str(), &n), 1);
    std::memset(n.sram, 0, 0x2000);
    n.reset();
    ASSERT_EQ(g_cpu_context.page[3], n.sram);
    ASSERT_EQ(state_load_file(bm.state().c_str(), &n), 1);
    EXPECT_EQ(g_cpu_context.page[3], n.rom->prg + 0x2000);
    EXPECT_TRUE(std::all_of(n.sram, n.sram + 0x2000, [](uint8_t b) { return b == 0x5A; }));

    // And battery RAM mapped back over it by the state.
    bm.board->map_page3(n.sram);
    ASSERT_EQ(state_save_file(bm.state().c_str(), &n), 1);
    bm.board->map_page3(n.rom->prg);
    ASSERT_EQ(state_load_file(bm.state().c_str(), &n), 1);
    EXPECT_EQ(g_cpu_context.page[3], n.sram);
}

// The 8 KB window of an SRAM block goes into whatever $6000 shows, in a file that does
// not say what that was (and, as states before they kept the whole battery area, holds
// nothing else of it).
TEST(SaveStateLoad, SramBlockNeverWritesRomOrTheSharedZeroPage) {
    board_machine bm(false);
    NES& n = bm.nes();
    std::memset(n.sram, 0x42, 0x2000);  // so the state has an SRAM block
    ASSERT_EQ(state_save_file(bm.state().c_str(), &n), 1);
    ASSERT_TRUE(kit::strip_state_extensions(bm.state()));
    ASSERT_TRUE(kit::edit_state_board_bytes(bm.state(), [](uint8_t* data) { data[kTailFlags] &= ~kTailPage3Kept; }));
    std::memset(n.sram, 0, 0x2000);

    bm.board->map_page3(nullptr);  // $6000 unmapped
    ASSERT_EQ(state_load_file(bm.state().c_str(), &n), 1);
    EXPECT_TRUE(std::all_of(g_cpu_dummy_page, g_cpu_dummy_page + kCpuPageSize, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(n.sram[0], 0);

    const bytes prg_before(n.rom->prg, n.rom->prg + n.rom->prg_size());
    bm.board->map_page3(n.rom->prg + 0x2000);  // $6000 shows PRG ROM
    ASSERT_EQ(state_load_file(bm.state().c_str(), &n), 1);
    EXPECT_EQ(bytes(n.rom->prg, n.rom->prg + n.rom->prg_size()), prg_before);
}

TEST(SaveStateLoad, SramLengthZeroReadsNothing) {
    board_machine bm(false);
    NES& n = bm.nes();
    std::memset(n.sram, 0x33, 0x2000);
    {
        state_writer w(bm.state());
        state_build_basr(w.c, &n);
        EXPECT_EQ(snss_write_base_block(w.c), SNSS_OK);
        w.c->sram_block.length = 0;
        // A block of length 0, written by hand: the writer always adds the enabled byte.
        snss_block_header h{{'S', 'R', 'A', 'M', 0}, 1, 0};
        EXPECT_EQ(snss_write_header_block(&h, w.c), SNSS_OK);
        ++w.c->block_count;
        w.close();
    }
    ASSERT_EQ(state_load_file(bm.state().c_str(), &n), 1);
    EXPECT_TRUE(std::all_of(n.sram, n.sram + 0x2000, [](uint8_t b) { return b == 0x33; }));
}

// RAM of the board's own that $6000 shows comes back, and reaches the battery RAM
// the ".sav" is made from. A state holds the whole battery area; one written before
// that holds the window only, which reaches the battery RAM through the board's mirror.
TEST(SaveStateLoad, RamKeptByTheBoardAlsoReachesTheBatteryFile) {
    for (bool older : {false, true})
    for (bool declared : {true, false}) {
        SCOPED_TRACE(testing::Message() << (older ? "older file" : "this format") << ", mirror "
                                        << (declared ? "declared" : "not declared"));
        board_machine bm(false);
        NES& n = bm.nes();
        n.rom->sram_size = 0x4000;
        bm.board->declare_mirror = declared;
        n.reset();
        // $6000 shows the board's second 8 KB bank, as MMC1's two-bank game does.
        bm.board->map_page3(bm.board->own_ram + 0x2000);
        std::memset(bm.board->own_ram + 0x2000, 0x6B, 0x2000);
        std::memset(n.sram + 0x2000, 0x6B, 0x2000);  // the board's mirror
        ASSERT_EQ(state_save_file(bm.state().c_str(), &n), 1);
        if (older) {
            ASSERT_TRUE(kit::strip_state_extensions(bm.state()));
        }

        std::memset(bm.board->own_ram + 0x2000, 0x01, 0x2000);
        std::memset(n.sram + 0x2000, 0x01, 0x2000);
        n.sram[0x0000] = 0x02;
        ASSERT_EQ(state_load_file(bm.state().c_str(), &n), 1);
        EXPECT_EQ(bm.board->own_ram[0x2000], 0x6B);
        const uint8_t want = !older || declared ? 0x6B : 0x01;
        EXPECT_EQ(n.sram[0x3FFF], want);
        // The bank $6000 did not show: as saved, or left alone by an older file.
        EXPECT_EQ(n.sram[0x0000], older ? 0x02 : 0x00);

        n.reset();  // writes the ".sav" from NES::sram
        auto sav = save_test::read_file(bm.folder.save_file("game.sav"));
        ASSERT_TRUE(sav);
        EXPECT_EQ((*sav)[0x2000], want);
    }
}

TEST(SaveStateLoad, FileThatFailsInItsHeaderLeavesTheMachineAlone) {
    board_machine bm(false);
    NES& n = bm.nes();
    scramble(bm, 0x44);
    const snapshot before = snapshot::of(bm);
    for (const bytes& junk : {bytes{'S', 'N', 'S', 'X', 0, 0, 0, 1}, bytes{'S', 'N'}, bytes{}}) {
        save_test::write_file(bm.state(), junk);
        EXPECT_EQ(state_load_file(bm.state().c_str(), &n), 0);
    }
    EXPECT_EQ(state_load_file(bm.state("missing.ss0").c_str(), &n), 0);
    expect_same(before, snapshot::of(bm));
}

// Where each block of a state file starts, and how long it is.
struct block_at {
    size_t offset;  // of its 12-byte header
    uint32_t length;
};
std::vector<block_at> blocks_at(const bytes& file) {
    std::vector<block_at> out;
    const auto be32 = [&](size_t at) {
        return uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 | uint32_t{file[at + 2]} << 8 | file[at + 3];
    };
    for (size_t at = 8; at + 12 <= file.size(); at += 12 + be32(at + 8)) out.push_back({at, be32(at + 8)});
    return out;
}

void put_be32(bytes& file, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (24 - 8 * i));
}

// Every way a file can fail to be a usable state: cut inside any block or its header,
// an unknown block, no blocks, blocks it does not count, bytes after them, no machine
// block, values no machine holds. Each is refused with its reason, and the game goes
// on exactly as it was: its whole machine is unchanged, and the frames after the
// failed load are those after a load of the state saved just before it.
TEST(SaveStateLoad, FileThatFailsAnywhereLeavesTheGameAsItWas) {
    board_machine bm(false);
    NES& n = bm.nes();
    scramble(bm, 0x30);
    const std::string good = bm.state("good.ss0");
    ASSERT_EQ(state_save_file(good.c_str(), &n), 1);
    const bytes file = *save_test::read_file(good);
    const std::vector<block_at> blocks = blocks_at(file);
    ASSERT_EQ(blocks.size(), 5u);  // BASR, VRAM, SRAM, MPRD, SOUN
    ASSERT_EQ(blocks.back().offset + 12 + blocks.back().length, file.size());

    struct bad_file {
        std::string what;
        bytes data;
    };
    std::vector<bad_file> cases;
    const char* names[] = {"BASR", "VRAM", "SRAM", "MPRD", "SOUN"};
    for (size_t k = 0; k < blocks.size(); ++k) {
        cases.push_back({std::string("cut in the header of ") + names[k],
                         bytes(file.begin(), file.begin() + blocks[k].offset + 6)});
        cases.push_back({std::string("cut in the data of ") + names[k],
                         bytes(file.begin(), file.begin() + blocks[k].offset + 12 + blocks[k].length / 2)});
        if (k + 1 < blocks.size())
            cases.push_back({std::string("cut after ") + names[k],
                             bytes(file.begin(), file.begin() + blocks[k + 1].offset)});
    }
    bytes unknown = file;
    std::memcpy(&unknown[blocks[2].offset], "ABCD", 4);
    cases.push_back({"a block this program does not know", unknown});
    cases.push_back({"no blocks", bytes{'S', 'N', 'S', 'S', 0, 0, 0, 0}});
    bytes junk = {'S', 'N', 'S', 'S', 0, 0, 0, 0};
    junk.insert(junk.end(), file.begin() + 8, file.end());
    cases.push_back({"no blocks counted, then blocks", junk});
    for (uint32_t count : {1u, 3u, 4u}) {
        bytes fewer = file;
        put_be32(fewer, 4, count);
        cases.push_back({"a count of " + std::to_string(count) + " of 5 blocks", fewer});
    }
    bytes more = file;
    put_be32(more, 4, 6);
    cases.push_back({"a count of 6 of 5 blocks", more});
    bytes trailing = file;
    trailing.insert(trailing.end(), {1, 2, 3});
    cases.push_back({"bytes after the last block", trailing});
    bytes no_machine(file.begin(), file.begin() + 8);
    no_machine.insert(no_machine.end(), file.begin() + blocks[1].offset, file.end());
    put_be32(no_machine, 4, 4);
    cases.push_back({"no machine block", no_machine});
    // The machine's own values past the standard BASR data (after the extension's marker
    // and version): its cycle count, the float after the game, CPU and pad fields, made NaN.
    bytes nan = file;
    const size_t ideal_cycles = blocks[0].offset + 12 + kSnssBaseLength + 5 + 19;
    for (size_t i = 0; i < 4; ++i) nan[ideal_cycles + i] = 0xFF;
    cases.push_back({"a cycle count that is not a number", nan});

    for (const bad_file& c : cases) {
        SCOPED_TRACE(c.what);
        scramble(bm, 0x55);
        const std::string before = bm.state("before.ss0");
        ASSERT_EQ(state_save_file(before.c_str(), &n), 1);
        const std::string look = kit::machine_look(n);
        save_test::write_file(bm.state("bad.ss0"), c.data);
        std::string why;
        EXPECT_EQ(state_load_file(bm.state("bad.ss0").c_str(), &n, &why), 0);
        EXPECT_NE(why.find("not a usable save state"), std::string::npos) << why;
        EXPECT_EQ(kit::machine_look(n), look);

        for (int i = 0; i < 3; ++i) n.emulate_frame(1);
        const std::string went_on = kit::machine_look(n);
        ASSERT_EQ(state_load_file(before.c_str(), &n), 1);
        for (int i = 0; i < 3; ++i) n.emulate_frame(1);
        EXPECT_EQ(went_on, kit::machine_look(n));
    }
}

TEST(SaveStateSave, FailedSavesLeaveThePreviousFile) {
    board_machine bm(false);
    NES& n = bm.nes();
    const std::string path = bm.state();
    save_test::write_file(path, {'o', 'l', 'd'});

    EXPECT_EQ(state_save_file(bm.state("no/such/folder.ss0").c_str(), &n), 0);
    {
        save_test::file_size_limit_scope full(4096);
        EXPECT_EQ(state_save_file(path.c_str(), &n), 0);
    }
    EXPECT_EQ(save_test::read_file(path), bytes({'o', 'l', 'd'}));
    {
        save_test::read_only_folder_scope ro(bm.folder.dir().path());
        if (ro.ok()) {
            EXPECT_EQ(state_save_file(path.c_str(), &n), 0);
        }
    }
    EXPECT_EQ(save_test::read_file(path), bytes({'o', 'l', 'd'}));
    // Only the old file and the program folder: no temporary file left behind.
    auto names = save_test::list_dir(bm.folder.dir().path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"App", "AppSave", "game.ss0"}));
}

}  // namespace
