// PPU registers $2000-$2007, palette RAM, the page pointers and the decoded
// tile cache, on a PPU without a machine (horizontal mirroring, CHR RAM).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/nes_ppu.h"

namespace {

// Allocates and resets a PPU, so each test starts from the state PpuReset.PowerOnState checks:
// cleared memory, page pointers on their own banks and an address increment of 0.
std::unique_ptr<NES_PPU> fresh_ppu() {
    auto p = std::make_unique<NES_PPU>();
    p->reset();
    return p;
}

// The high byte goes first, which holds only while the shared write toggle is 0; with the toggle
// at 1 the first byte would land in the low half of t, as the LatchRules steps show.
void set_address(NES_PPU& p, uint16_t a) {
    p.write_register(0x2006, static_cast<uint8_t>(a >> 8));
    p.write_register(0x2006, static_cast<uint8_t>(a));
}

// Reference decoding of one planar row, pixel by pixel.
void decode_row_reference(uint8_t lo, uint8_t hi, uint8_t out[2]) {
    // Both output bytes are cleared first because the loop only ORs bits in.
    out[0] = out[1] = 0;
    for (int px = 0; px < 8; ++px) {
        // Pixel px takes bit 7-px of each plane, with the high plane as bit 1; for lo 0x80, hi
        // 0x00 pixel 0 gets 1.
        const int v = (((hi >> (7 - px)) & 1) << 1) | ((lo >> (7 - px)) & 1);
        // Pixels 0-3 fill out[0] and pixels 4-7 fill out[1], two bits each, leftmost pixel in the
        // top bits; pixel 0 with value 1 gives 1 << 6 = 0x40.
        out[px / 4] |= static_cast<uint8_t>(v << (6 - 2 * (px % 4)));
    }
}

// Each case puts its planes in row 3 (bytes 3 and 11), so the decoded row is bytes 6 and 7; for
// 0x81/0x7E the pixels are 1,2,2,2,2,2,2,1, giving 0x6A and 0xA9.
TEST(PpuDecode, KnownRows) {
    struct {
        uint8_t lo, hi, d0, d1;
    } cases[] = {
        {0x00, 0x00, 0x00, 0x00}, {0x80, 0x00, 0x40, 0x00}, {0x00, 0x80, 0x80, 0x00},
        {0x01, 0x01, 0x00, 0x03}, {0xFF, 0x00, 0x55, 0x55}, {0x00, 0xFF, 0xAA, 0xAA},
        {0xF0, 0x0F, 0x55, 0xAA}, {0x81, 0x7E, 0x6A, 0xA9},
    };
    for (const auto& c : cases) {
        uint8_t tile[16] = {};
        tile[3] = c.lo;
        tile[11] = c.hi;
        uint8_t out[16];
        // Filling with 0xCC makes any output byte the decoder leaves unwritten fail the zero check
        // below, so all 16 bytes must be written.
        std::memset(out, 0xCC, sizeof out);
        decode_chr_tiles(1, tile, out);
        EXPECT_EQ(out[6], c.d0) << std::hex << int(c.lo) << "/" << int(c.hi);
        EXPECT_EQ(out[7], c.d1) << std::hex << int(c.lo) << "/" << int(c.hi);
        for (int i = 0; i < 16; ++i) {
            if (i != 6 && i != 7) {
                EXPECT_EQ(out[i], 0) << i;
            }
        }
    }
}

// A fixed seed keeps the 64 random tiles the same on every run; a decoded tile takes 16 bytes,
// like the planar one, with two bytes per row.
TEST(PpuDecode, MatchesReferenceOverManyTiles) {
    std::mt19937 rng(7);
    std::vector<uint8_t> planar(16 * 64), decoded(16 * 64);
    for (auto& b : planar) b = static_cast<uint8_t>(rng());
    decode_chr_tiles(64, planar.data(), decoded.data());
    for (int t = 0; t < 64; ++t)
        for (int r = 0; r < 8; ++r) {
            uint8_t ref[2];
            // Row r of tile t reads its low plane at t*16+r and its high plane eight bytes later.
            decode_row_reference(planar[t * 16 + r], planar[t * 16 + r + 8], ref);
            ASSERT_EQ(decoded[t * 16 + 2 * r], ref[0]) << t << " " << r;
            ASSERT_EQ(decoded[t * 16 + 2 * r + 1], ref[1]) << t << " " << r;
        }
}

TEST(PpuReset, PowerOnState) {
    auto p = std::make_unique<NES_PPU>();
    // Every field is set to a non-zero value first, so the checks below show that reset clears it
    // rather than that it was never written.
    p->regs[2] = 0xE0;
    p->sprite_ram[9] = 1;
    p->vram[100] = 1;
    p->decoded_vram[100] = 1;
    p->page_is_rom[3] = 1;
    p->read_buffer = 5;
    p->pattern_pages_changed = 1;
    // out_pixels is pointed at a buffer so the check at the end proves reset drops it to null.
    p->out_pixels = p->probe_line;
    p->reset();
    EXPECT_EQ(p->regs[2], 0);
    EXPECT_EQ(p->sprite_ram[9], 0);
    EXPECT_EQ(p->vram[100], 0);
    EXPECT_EQ(p->decoded_vram[100], 0);
    EXPECT_EQ(p->page_is_rom[3], 0);
    EXPECT_EQ(p->read_buffer, 0);
    // The increment stays 0 until $2000 is written; several tests write $2000 first for this
    // reason.
    EXPECT_EQ(p->addr_increment, 0);
    EXPECT_EQ(p->pattern_pages_changed, 0);
    EXPECT_EQ(p->nametable_pages_changed, 0);
    EXPECT_EQ(p->out_pixels, nullptr);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p->page[i], p->vram + i * 1024);
        EXPECT_EQ(p->decoded_page[i], p->decoded_vram + i * 1024);
        EXPECT_EQ(p->snap_decoded[i], p->decoded_page[i]);
    }
    // The name-table snapshot starts equal to pages 8-11, the four 1 KB windows at $2000-$2FFF.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p->snap_nametables[i], p->page[8 + i]);
}

// Each kind maps the four name tables onto 1 KB banks from vram + $2000: 0 gives 0,0,1,1, 1 gives
// 0,1,0,1, and 2 and 7 give four separate banks.
TEST(PpuMirroring, Layouts) {
    auto p = fresh_ppu();
    uint8_t* nt = p->vram + 0x2000;
    struct {
        int kind;
        int banks[4];
    } cases[] = {{0, {0, 0, 1, 1}}, {1, {0, 1, 0, 1}}, {2, {0, 1, 2, 3}}, {7, {0, 1, 2, 3}}};
    for (const auto& c : cases) {
        // The flag is cleared before each call, so every set_mirroring call must set it, even kind
        // 7 after kind 2, which leaves the layout unchanged.
        p->nametable_pages_changed = 0;
        p->set_mirroring(c.kind);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p->page[8 + i], nt + c.banks[i] * 1024) << c.kind << " " << i;
        EXPECT_EQ(p->nametable_pages_changed, 1);
    }
}

// One step of a register script: a write, or a read with its expected value.
struct step {
    bool read;
    uint16_t address;
    // For a write it is the byte stored; for a read it is the byte read_register must return.
    uint8_t value;  // written, or expected
};

struct script_case {
    // Also used as the generated test's name.
    const char* name;
    std::vector<step> steps;
};

class PpuScript : public ::testing::TestWithParam<script_case> {};

TEST_P(PpuScript, Runs) {
    auto p = fresh_ppu();
    // Palette entry 0 gets a value the reads can tell apart from the name-table bytes set below.
    p->bg_palette[0] = 0x0F;
    p->vram[0x2000] = 0xA1;  // name table $2000
    p->vram[0x2001] = 0xA2;
    p->vram[0x2400 + 5] = 0xB5;  // $2C05 with horizontal mirroring
    p->vram[0x2400 + 0x300] = 0xC3;  // $2F00, under the palette
    int i = 0;
    // Steps run in order and a wrong read is reported with its index without stopping the script.
    for (const step& s : GetParam().steps) {
        if (s.read)
            EXPECT_EQ(p->read_register(s.address), s.value) << "step " << i;
        else
            p->write_register(s.address, s.value);
        ++i;
    }
}

// W and R keep the scripts short; R(0x2007, 0x00) as the first read after setting an address
// expects the stale buffer, not the byte at that address.
constexpr step W(uint16_t a, uint8_t v) { return {false, a, v}; }
constexpr step R(uint16_t a, uint8_t v) { return {true, a, v}; }

// In the scripts, reading $3F00 returns 0x0F at once and loads $2F00's 0xC3 into the buffer, which
// the next read returns; $3F10 shares $3F00, $3FE4 and $3FF0 fold to $3F04 and $3F10, 0xFF reads
// back as 0x3F, and $2009 reads $2001's last write.
INSTANTIATE_TEST_SUITE_P(
    Registers, PpuScript,
    ::testing::Values(
        // Palette reads come at once and refill the buffer with the name-table
        // byte underneath ($3F00 -> $2F00).
        script_case{"palette_read_refills_buffer_from_below",
                    {W(0x2000, 0), W(0x2006, 0x20), W(0x2006, 0x00), R(0x2007, 0x00), W(0x2006, 0x3F),
                     W(0x2006, 0x00), R(0x2007, 0x0F), W(0x2006, 0x20), W(0x2006, 0x01), R(0x2007, 0xC3),
                     R(0x2007, 0xA2)}},
        script_case{"buffered_reads_lag_by_one",
                    {W(0x2000, 0), W(0x2006, 0x20), W(0x2006, 0x00), R(0x2007, 0x00), R(0x2007, 0xA1),
                     R(0x2007, 0xA2)}},
        // $3000-$3EFF reads $2000-$2EFF through the buffer.
        script_case{"mirror_3000", {W(0x2000, 0), W(0x2006, 0x30), W(0x2006, 0x00), R(0x2007, 0x00),
                                    R(0x2007, 0xA1)}},
        script_case{"mirror_3c05", {W(0x2000, 0), W(0x2006, 0x3C), W(0x2006, 0x05), R(0x2007, 0x00),
                                    R(0x2007, 0xB5)}},
        script_case{"increment_32", {W(0x2000, 0x04), W(0x2006, 0x20), W(0x2006, 0x00), W(0x2007, 0x11),
                                     W(0x2007, 0x22), W(0x2006, 0x20), W(0x2006, 0x20), R(0x2007, 0x00),
                                     R(0x2007, 0x22), W(0x2006, 0x20), W(0x2006, 0x00), R(0x2007, 0x00),
                                     R(0x2007, 0x11)}},
        // Before any $2000 write the increment is 0: writes pile up at one address.
        script_case{"no_increment_before_2000",
                    {W(0x2006, 0x20), W(0x2006, 0x10), W(0x2007, 0x01), W(0x2007, 0x02), W(0x2007, 0x03),
                     W(0x2000, 0), W(0x2006, 0x20), W(0x2006, 0x10), R(0x2007, 0x00), R(0x2007, 0x03),
                     R(0x2007, 0x00)}},
        // Palette: entry 0 shared, $3F04 and $3F14 separate, values masked.
        script_case{"palette_rules",
                    {W(0x2000, 0), W(0x2006, 0x3F), W(0x2006, 0x10), W(0x2007, 0x2A), W(0x2006, 0x3F),
                     W(0x2006, 0x00), R(0x2007, 0x2A), W(0x2006, 0x3F), W(0x2006, 0x04), W(0x2007, 0x15),
                     W(0x2006, 0x3F), W(0x2006, 0x14), R(0x2007, 0x00), W(0x2006, 0x3F), W(0x2006, 0x14),
                     W(0x2007, 0xFF), W(0x2006, 0x3F), W(0x2006, 0x04), R(0x2007, 0x15), R(0x2007, 0x00),
                     W(0x2006, 0x3F), W(0x2006, 0x14), R(0x2007, 0x3F), W(0x2006, 0x3F), W(0x2006, 0xE4),
                     R(0x2007, 0x15), W(0x2006, 0x3F), W(0x2006, 0xF0), W(0x2007, 0x01), W(0x2006, 0x3F),
                     W(0x2006, 0x10), R(0x2007, 0x01)}},
        // Other registers read back their last write; $2004 does not read sprite RAM.
        script_case{"read_back", {W(0x2003, 0x10), W(0x2004, 0x12), R(0x2004, 0x12), R(0x2003, 0x10),
                                  W(0x2001, 0x1E), R(0x2001, 0x1E), R(0x2009, 0x1E), W(0x2005, 0x7D),
                                  R(0x2005, 0x7D)}}),
    [](const auto& info) { return std::string(info.param.name); });

// A write to $2002 must not change the status, the first read clears the write toggle, and the
// second read through the mirror $200A returns 0xE0 without bit 7.
TEST(PpuStatus, WritesIgnoredVblankClearedByTheFirstRead) {
    auto p = fresh_ppu();
    p->regs[2] = 0xE0;
    p->write_toggle = 1;
    p->write_register(0x2002, 0x00);
    EXPECT_EQ(p->regs[2], 0xE0);
    EXPECT_EQ(p->read_register(0x2002), 0xE0);
    EXPECT_EQ(p->write_toggle, 0);
    EXPECT_EQ(p->read_register(0x200A), 0x60);
}

// Starting at $FE, three writes fill $FE, $FF and then $00, leaving oam_addr at 1.
TEST(PpuOam, WritesAdvanceAndWrap) {
    auto p = fresh_ppu();
    p->write_register(0x2003, 0xFE);
    p->write_register(0x2004, 0x12);
    p->write_register(0x2004, 0x34);
    p->write_register(0x2004, 0x56);
    EXPECT_EQ(p->sprite_ram[0xFE], 0x12);
    EXPECT_EQ(p->sprite_ram[0xFF], 0x34);
    EXPECT_EQ(p->sprite_ram[0x00], 0x56);
    EXPECT_EQ(p->oam_addr, 1);
    // sprite_ram[1] is still 0 from reset, so reading 0x56 shows $2004 returns the last byte
    // written, not sprite RAM.
    EXPECT_EQ(p->read_register(0x2004), 0x56);
}

// Scroll and address registers: t, v, fine X and the toggle after each write.
TEST(PpuScroll, LatchRules) {
    // Each step gives a register write and the t, v, fine X and toggle it must leave behind.
    struct {
        uint16_t address;
        uint8_t value;
        uint16_t t, v;
        uint8_t x, toggle;
    } steps[] = {
        {0x2000, 0x03, 0x0C00, 0x0000, 0, 0},  // name table bits
        {0x2005, 0x7D, 0x0C0F, 0x0000, 5, 1},  // coarse X 15, fine X 5
        {0x2005, 0x5E, 0x6D6F, 0x0000, 5, 0},  // coarse Y 11, fine Y 6
        {0x2000, 0x00, 0x616F, 0x0000, 5, 0},
        {0x2006, 0xFF, 0x3F6F, 0x0000, 5, 1},  // top two bits dropped, bit 14 cleared
        {0x2006, 0x21, 0x3F21, 0x3F21, 5, 0},  // v = t
        {0x2005, 0x00, 0x3F20, 0x3F21, 0, 1},
        {0x2006, 0x12, 0x3F12, 0x3F12, 0, 0},  // $2005 and $2006 share the toggle: a second write
        {0x2006, 0x23, 0x2312, 0x3F12, 0, 1},
        {0x2006, 0x45, 0x2345, 0x2345, 0, 0},
    };
    auto p = fresh_ppu();
    int i = 0;
    // Worked example: $2005 0x7D puts 0x7D >> 3 = 15 into coarse X and 5 into fine X; then 0x5E
    // puts 11 << 5 = 0x160 into coarse Y and 6 << 12 = 0x6000 into fine Y, so t = 0x0C0F | 0x160 |
    // 0x6000 = 0x6D6F.
    for (const auto& s : steps) {
        p->write_register(s.address, s.value);
        EXPECT_EQ(p->temp_addr, s.t) << "step " << i;
        EXPECT_EQ(p->vram_addr, s.v) << "step " << i;
        EXPECT_EQ(p->fine_x, s.x) << "step " << i;
        EXPECT_EQ(p->write_toggle, s.toggle) << "step " << i;
        ++i;
    }
}

// $2000 bit 4 moves the background table to $1000, bit 3 moves the sprite table, bit 2 picks an
// increment of 32, and the raw byte stays in regs[0]; 0xFF sets all three.
TEST(PpuScroll, BasesAndIncrementFrom2000) {
    auto p = fresh_ppu();
    struct {
        uint8_t value;
        uint16_t bg, spr, inc;
    } cases[] = {{0x00, 0, 0, 1}, {0x10, 0x1000, 0, 1}, {0x08, 0, 0x1000, 1}, {0x04, 0, 0, 32}, {0xFF, 0x1000, 0x1000, 32}};
    for (const auto& c : cases) {
        p->write_register(0x2000, c.value);
        EXPECT_EQ(p->bg_pattern_base, c.bg);
        EXPECT_EQ(p->sprite_pattern_base, c.spr);
        EXPECT_EQ(p->addr_increment, c.inc);
        EXPECT_EQ(p->regs[0], c.value);
    }
}

// 0xFFF0 + 32 = 0x10010 keeps only its low 16 bits, so the read leaves v at 0x0010 without masking
// it to 14 bits.
TEST(PpuScroll, ReadIncrementWrapsSixteenBits) {
    auto p = fresh_ppu();
    p->write_register(0x2000, 0x04);
    p->vram_addr = 0xFFF0;
    p->read_register(0x2007);
    EXPECT_EQ(p->vram_addr, 0x0010);
}

// Which writes mark the batched renderer's snapshot stale.
TEST(PpuDirty, FlagsFollowRealChanges) {
    // Setup writes run before the flags are cleared, so only the writes can set them.
    struct {
        const char* name;
        std::vector<step> setup;  // before the flags are cleared
        std::vector<step> writes;
        bool bg, sprites;
    } cases[] = {
        {"bg_on", {}, {W(0x2001, 0x08)}, true, false},
        {"sprites_on", {}, {W(0x2001, 0x10)}, false, true},
        {"clip_bits_only", {}, {W(0x2001, 0x06)}, false, false},
        {"bg_base", {}, {W(0x2000, 0x10)}, true, false},
        {"sprite_base", {}, {W(0x2000, 0x08)}, false, true},
        {"nmi_bit_only", {}, {W(0x2000, 0x80)}, false, false},
        {"nametable_bits", {}, {W(0x2000, 0x01)}, true, false},
        {"same_scroll", {W(0x2005, 0x00)}, {W(0x2005, 0x00)}, false, false},
        {"new_scroll_x", {}, {W(0x2005, 0x01)}, true, false},
        {"new_scroll_y", {W(0x2005, 0x00)}, {W(0x2005, 0x08)}, true, false},
        {"address_write", {}, {W(0x2006, 0x00)}, true, false},
        {"palette_entry_0", {W(0x2000, 0), W(0x2006, 0x3F), W(0x2006, 0x00)}, {W(0x2007, 0x00)}, true, true},
        {"palette_same_value", {W(0x2000, 0), W(0x2006, 0x3F), W(0x2006, 0x01)}, {W(0x2007, 0x00)}, false, false},
        {"palette_bg", {W(0x2000, 0), W(0x2006, 0x3F), W(0x2006, 0x01)}, {W(0x2007, 0x05)}, true, false},
        {"palette_sprite", {W(0x2000, 0), W(0x2006, 0x3F), W(0x2006, 0x11)}, {W(0x2007, 0x05)}, false, true},
        {"palette_masked_same", {W(0x2000, 0), W(0x2006, 0x3F), W(0x2006, 0x11)}, {W(0x2007, 0xC0)}, false, false},
    };
    // Every case gets a new PPU. Unchanged scroll and palette values and bits the renderer does
    // not use leave both flags clear, while a $2006 write marks the background even when t keeps
    // its value.
    for (const auto& c : cases) {
        auto p = fresh_ppu();
        for (const step& s : c.setup) p->write_register(s.address, s.value);
        p->bg_dirty = p->sprites_dirty = 0;
        for (const step& s : c.writes) p->write_register(s.address, s.value);
        EXPECT_EQ(p->bg_dirty, c.bg) << c.name;
        EXPECT_EQ(p->sprites_dirty, c.sprites) << c.name;
    }
}

// ---- pattern and name-table writes

void write_at(NES_PPU& p, uint16_t a, uint8_t v) {
    // Sets the address, then stores one byte there; the address moves on by the current increment
    // afterwards.
    set_address(p, a);
    p.write_register(0x2007, v);
}

TEST(PpuVram, PatternRamKeepsDecodedCopyInStep) {
    auto p = fresh_ppu();
    // Without this write the increment would be 0 and all sixteen bytes would land on $1230.
    p->write_register(0x2000, 0);
    const uint16_t tile = 0x1230;  // tile $23 of the $1000 table
    const uint8_t rows[16] = {0x81, 0x42, 0x24, 0x18, 0xFF, 0x00, 0xAA, 0x55,
                              0x0F, 0xF0, 0x3C, 0xC3, 0x01, 0x80, 0x7E, 0xE7};
    set_address(*p, tile);
    for (uint8_t b : rows) p->write_register(0x2007, b);
    EXPECT_EQ(std::memcmp(p->vram + tile, rows, 16), 0);
    uint8_t expected[16];
    decode_chr_tiles(1, rows, expected);
    // The decoded copy sits at the same offset as the planar bytes, since a decoded tile is also
    // 16 bytes.
    EXPECT_EQ(std::memcmp(p->decoded_vram + tile, expected, 16), 0);
}

TEST(PpuVram, ChrRomDropsPatternWrites) {
    auto p = fresh_ppu();
    p->write_register(0x2000, 0);
    // Set after reset, so no pattern byte is written while CHR ROM is flagged.
    p->chr_is_rom = 1;
    write_at(*p, 0x0010, 0xFF);
    write_at(*p, 0x1FFF, 0xFF);
    EXPECT_EQ(p->vram[0x0010], 0);
    EXPECT_EQ(p->vram[0x1FFF], 0);
    EXPECT_EQ(p->decoded_vram[0x0010], 0);
    // Planar $1FFF is the high plane of the last row of its tile, whose decoded row is
    // $1FFE-$1FFF; the check reads the first byte of that row.
    EXPECT_EQ(p->decoded_vram[0x1FFE], 0);
    write_at(*p, 0x2000, 0x77);  // name tables still take writes
    EXPECT_EQ(p->vram[0x2000], 0x77);
}

// Pages that point into the cartridge's CHR ROM keep their bytes even when
// the board cleared chr_is_rom to use pattern RAM elsewhere.
TEST(PpuVram, PagesOnChrRomAreNeverWritten) {
    auto p = fresh_ppu();
    p->write_register(0x2000, 0);
    std::vector<uint8_t> chr(0x2000, 0x5A), chr_decoded(0x2000, 0x66);
    // The begin and end pointers mark the cartridge ranges that the write path checks page
    // pointers against.
    p->chr_rom_begin = chr.data();
    p->chr_rom_end = chr.data() + chr.size();
    p->chr_decoded_begin = chr_decoded.data();
    p->chr_decoded_end = chr_decoded.data() + chr_decoded.size();
    p->chr_is_rom = 0;
    // Page 1 covers $0400-$07FF, so the writes at $0400 and $07FF below both go through it.
    p->page[1] = chr.data() + 0x400;  // $0400 on ROM, the rest pattern RAM
    p->decoded_page[1] = chr_decoded.data() + 0x400;
    // Page 9 is the name table at $2400; $37FF folds onto $27FF, which goes through the same page.
    p->page[9] = chr.data() + 0x1C00;  // $2400 shows CHR ROM as a name table
    write_at(*p, 0x0400, 0x00);
    write_at(*p, 0x07FF, 0x00);
    write_at(*p, 0x2400, 0x00);
    write_at(*p, 0x37FF, 0x00);  // folded to $27FF
    EXPECT_TRUE(std::all_of(chr.begin(), chr.end(), [](uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(std::all_of(chr_decoded.begin(), chr_decoded.end(), [](uint8_t b) { return b == 0x66; }));
    write_at(*p, 0x0800, 0x80);  // pattern RAM next to it still works
    EXPECT_EQ(p->vram[0x0800], 0x80);
    // Value 0x80 in the low plane makes pixel 0 equal 1, which decodes to 0x40, as in KnownRows.
    EXPECT_EQ(p->decoded_vram[0x0800], 0x40);
    write_at(*p, 0x2000, 0x31);
    EXPECT_EQ(p->vram[0x2000], 0x31);
    // A decoded page on ROM behind a pattern page on RAM is refused as well.
    p->page[2] = p->vram + 0x800;
    p->decoded_page[2] = chr_decoded.data();
    write_at(*p, 0x0801, 0xFF);
    EXPECT_TRUE(std::all_of(chr_decoded.begin(), chr_decoded.end(), [](uint8_t b) { return b == 0x66; }));
}

TEST(PpuVram, NameTableWritesFollowMirroring) {
    auto p = fresh_ppu();
    p->write_register(0x2000, 0);
    // Vertical mirroring maps tables 0,1,2,3 onto banks 0,1,0,1, so $2805 lands in bank 0 at vram
    // $2005.
    p->set_mirroring(1);  // vertical
    write_at(*p, 0x2805, 0x42);
    EXPECT_EQ(p->vram[0x2005], 0x42);
    set_address(*p, 0x2005);
    // This read returns the stale buffer and loads the byte at $2005; the next read returns it.
    p->read_register(0x2007);
    EXPECT_EQ(p->read_register(0x2007), 0x42);
    write_at(*p, 0x3C06, 0x43);  // $2C06 = bank 1
    EXPECT_EQ(p->vram[0x2406], 0x43);
}

// Any sequence of pattern writes, increments and bank remaps keeps every
// decoded bank equal to the decoding of its planar bank.
TEST(PpuVram, RandomWritesKeepDecodedBanksExact) {
    // Twenty rounds of 2000 random operations from a fixed seed, each on a new PPU.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        auto p = fresh_ppu();
        p->write_register(0x2000, 0);
        for (int op = 0; op < 2000; ++op) {
            const uint32_t r = rng();
            switch (r % 8) {
            case 0:
                // A full 14-bit address can point at name tables or the palette, so later bursts
                // may start outside the pattern tables.
                set_address(*p, static_cast<uint16_t>(rng() & 0x3FFF));
                break;
            case 1:
                // Bursts use both increments; with 32 they can walk past $1FFF into the name
                // tables.
                p->write_register(0x2000, (rng() & 1) ? 0x04 : 0x00);
                break;
            case 2: {
                // Remap a pattern page onto another RAM bank, the way boards do.
                const int page = rng() & 7, bank = rng() & 7;
                // The planar and decoded pointers of a page always move together to the same bank,
                // which keeps the decoded cache aligned with its planar bank.
                p->page[page] = p->vram + bank * 1024;
                p->decoded_page[page] = p->decoded_vram + bank * 1024;
                break;
            }
            case 3:
                // A read moves the address by the increment without writing.
                p->read_register(0x2007);
                break;
            default:
                set_address(*p, static_cast<uint16_t>(rng() & 0x1FFF));
                // One to sixteen random bytes at a pattern address, half of all operations.
                for (int k = 0, n = 1 + (rng() & 15); k < n; ++k) p->write_register(0x2007, static_cast<uint8_t>(rng()));
                break;
            }
        }
        std::vector<uint8_t> expected(8192);
        // 512 tiles of 16 bytes cover the whole 8 KB of pattern RAM.
        decode_chr_tiles(512, p->vram, expected.data());
        ASSERT_EQ(std::memcmp(expected.data(), p->decoded_vram, 8192), 0) << "round " << round;
    }
}

// $2001 bit 1 shows the background in the left 8 columns and bit 2 the sprites; a clear bit clips
// that layer.
TEST(PpuClip, LeftColumnQueries) {
    auto p = fresh_ppu();
    struct {
        uint8_t v;
        bool bg, spr;
    } cases[] = {{0x00, true, true}, {0x02, false, true}, {0x04, true, false}, {0x06, false, false}};
    for (const auto& c : cases) {
        p->write_register(0x2001, c.v);
        EXPECT_EQ(p->bg_clipped_left(), c.bg);
        EXPECT_EQ(p->sprites_clipped_left(), c.spr);
    }
}

TEST(PpuFrameStart, CopiesTOnlyWhileRendering) {
    auto p = fresh_ppu();
    p->temp_addr = 0x1234;
    p->vram_addr = 0x0042;
    p->line = 77;
    // With rendering off in regs[1], start_frame resets the line and stores the mapper number but
    // leaves v alone.
    p->start_frame(4);
    EXPECT_EQ(p->vram_addr, 0x0042);
    EXPECT_EQ(p->line, 0u);
    EXPECT_EQ(p->mapper_number, 4);
    // Either bit 3 or bit 4 of regs[1] alone is enough for t to be copied into v.
    for (uint8_t mask : {0x08, 0x10}) {
        p->regs[1] = mask;
        p->vram_addr = 0;
        p->start_frame(0);
        EXPECT_EQ(p->vram_addr, 0x1234);
    }
}

}  // namespace
