// Both PPU renderers on small synthetic scenes: PPU memory and registers are
// set directly, a frame is rendered line by line, and lines are compared with
// what the scene must show. Scenes without mid-frame changes must come out
// the same from both renderers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/nes_ppu.h"
#include "core/settings.h"
#include "nes_fixture.h"

namespace {

// 8 margin bytes on each side of the 256 picture pixels: picture_line skips the left 8, and bytes
// 264-271 are the right margin.
constexpr int kPitch = 272;
constexpr int kLines = 240;
// Palette entry 0 for both layers; it differs from every bg() value (0-15) and spr() value
// (0x10-0x1F).
constexpr uint8_t kBackdrop = 0x3F;

// Background colour of palette group g, pixel p (p != 0); sprite colour likewise.
constexpr uint8_t bg(int g, int p) { return uint8_t(g * 4 + p); }
// Sprite slot i holds 0x10 + i, so spr(1, 1) is 0x15.
constexpr uint8_t spr(int g, int p) { return uint8_t(0x10 + g * 4 + p); }

enum class renderer { exact, batched };

std::string name_of(renderer r) { return r == renderer::exact ? "exact" : "batched"; }

using frame = std::vector<uint8_t>;
using line_hook = std::function<void(NES_PPU&, uint32_t line)>;

// Renders one frame the way the frame loop does. The hook runs where the CPU
// would have run the line, before it is rendered.
frame render(NES_PPU& ppu, renderer r, const line_hook& hook = {}, uint8_t fill = 0xEE) {
    frame f(kPitch * kLines, fill);  // exactly 240 lines: a line too many is an overflow
    if (r == renderer::exact) {
        // The exact renderer draws straight into f, one line per call at its pitch offset.
        ppu.start_frame(ppu.mapper_number);
        for (uint32_t line = 0; line < kLines; ++line) {
            if (hook) hook(ppu, line);
            ppu.render_line(f.data() + line * kPitch);
        }
    } else {
        // The batched renderer is given the buffer and pitch up front; batch_line may defer
        // drawing, so pending layers are flushed after the last line.
        ppu.begin_frame(f.data(), kPitch);
        for (uint32_t line = 0; line < kLines; ++line) {
            if (hook) hook(ppu, line);
            ppu.batch_line();
        }
        if (ppu.snap_bg_on) ppu.flush_bg();
        if (ppu.snap_sprites_on) ppu.flush_sprites();
        // Cleared so the PPU holds no pointer into f once f is returned.
        ppu.out_pixels = nullptr;
    }
    return f;
}

// Runs a frame that is not drawn.
void skip_frame(NES_PPU& ppu, renderer r) {
    // Both paths start with start_frame and get no buffer, so nothing is drawn while lines still
    // advance.
    ppu.start_frame(ppu.mapper_number);
    for (uint32_t line = 0; line < kLines; ++line) {
        if (r == renderer::exact)
            ppu.skip_line();
        else
            ppu.batch_skip_line();
    }
}

// The overflow flag after one frame, drawn or not.
bool overflow_after_frame(NES_PPU& ppu, renderer r, bool drawn) {
    if (drawn)
        render(ppu, r);
    else
        skip_frame(ppu, r);
    // Bit 5 of the status register is the sprite overflow flag.
    return ppu.regs[2] & 0x20;
}

std::vector<uint8_t> picture_line(const frame& f, int line) {
    // Skips the 8-byte left margin and returns the 256 visible pixels.
    const uint8_t* p = f.data() + line * kPitch + 8;
    return std::vector<uint8_t>(p, p + 256);
}

// A PPU with a known palette and a few tiles, mirroring chosen per scene.
struct scene {
    // Created even when an outside PPU is used, in which case it simply goes unused.
    std::unique_ptr<NES_PPU> owned = std::make_unique<NES_PPU>();
    NES_PPU& ppu;

    explicit scene(int mirroring = 1, NES_PPU* use = nullptr) : ppu(use ? *use : *owned) {
        // An outside PPU belongs to a machine and is not reset; an owned one gets the power-on
        // state first.
        if (!use) ppu.reset();
        ppu.set_mirroring(mirroring);
        // The scene writes pattern bytes itself, into RAM pages.
        ppu.chr_is_rom = 0;
        for (int i = 0; i < 16; ++i) {
            // Slots 4, 8 and 12 get 0x2D-0x2F, values no test expects, so reading them instead of
            // the backdrop shows up as a mismatch.
            ppu.bg_palette[i] = (i & 3) ? uint8_t(i) : uint8_t(0x2C + i / 4);  // 4, 8, 12 must never show
            ppu.sprite_palette[i] = (i & 3) ? uint8_t(0x10 + i) : uint8_t(0x28 + i / 4);
        }
        ppu.bg_palette[0] = ppu.sprite_palette[0] = kBackdrop;

        // Background tiles ($0000).
        tile(0x0000, 1, rows_of("11111111"));
        tile(0x0000, 2, rows_of("22222222"));
        tile(0x0000, 3, rows_of("33333333"));
        // The ramp gives each of the eight columns a known value, so a shift by fine X is visible.
        tile(0x0000, 4, rows_of("12312312"));  // a ramp to see fine X
        tile(0x0000, 5, {"11111111", "22222222", "33333333", "11111111", "22222222", "33333333", "11111111",
                         "22222222"});  // rows tell fine Y
        // Sprite tiles ($1000).
        tile(0x1000, 1, rows_of("11111111"));
        tile(0x1000, 2, rows_of("10000002"));  // ends tell horizontal flips
        tile(0x1000, 3, {"11111111", "11111111", "11111111", "11111111", "22222222", "22222222", "22222222",
                         "22222222"});  // halves tell vertical flips
        tile(0x1000, 4, {"22222222", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111",
                         "11111111"});  // 8x16 pair $04/$05 from $1000: top
        tile(0x1000, 5, rows_of("33333333"));  // and bottom
        tile(0x1000, 6, rows_of("00000000"));  // transparent

        // $2000 0x08 and $2001 0x1E are the base state that tests change; Y 0xFF keeps every
        // sprite off every line.
        reg(0x2000, 0x08);  // sprites at $1000, background at $0000, 8x8
        reg(0x2001, 0x1E);  // both layers, no left clip
        scroll(0, 0);
        for (int j = 0; j < 64; ++j) sprite(j, 0xFF, 0, 0, 0);  // all below the picture
    }

    // Eight identical rows, for tiles that look the same on every line.
    static std::vector<std::string> rows_of(const std::string& r) { return std::vector<std::string>(8, r); }

    // Each character is a pixel value 0-3, leftmost at bit 7: bit 0 goes to the low plane at base
    // + r and bit 1 to the high plane at base + r + 8; "10000002" gives lo 0x80, hi 0x01.
    void tile(uint16_t table, int number, const std::vector<std::string>& rows) {
        const uint16_t base = uint16_t(table + number * 16);
        for (int r = 0; r < 8; ++r) {
            uint8_t lo = 0, hi = 0;
            for (int k = 0; k < 8; ++k) {
                const int p = rows[r][k] - '0';
                lo |= uint8_t((p & 1) << (7 - k));
                hi |= uint8_t(((p >> 1) & 1) << (7 - k));
            }
            put_pattern(uint16_t(base + r), lo);
            put_pattern(uint16_t(base + r + 8), hi);
        }
    }
    // Writes through the current page pointer and updates the decoded cache, without going through
    // $2007, so neither the address register nor the read buffer changes.
    void put_pattern(uint16_t a, uint8_t v) {
        ppu.page[a >> 10][a & 0x3FF] = v;
        ppu.update_tile_cache(a, v);
    }
    // Name-table byte at $2000-$2FFF.
    void nt(uint16_t a, uint8_t v) { ppu.page[8 + ((a >> 10) & 3)][a & 0x3FF] = v; }
    // 960 tile bytes, then 64 attribute bytes set to 0, so the whole table uses palette group 0.
    void fill_table(int table, uint8_t t) {
        for (int i = 0; i < 960; ++i) nt(uint16_t(0x2000 + table * 0x400 + i), t);
        for (int i = 960; i < 1024; ++i) nt(uint16_t(0x2000 + table * 0x400 + i), 0);
    }
    void reg(uint16_t a, uint8_t v) { ppu.write_register(a, v); }
    // The $2002 read resets the write toggle, so the two $2005 writes always land as X then Y.
    void scroll(uint8_t x, uint8_t y) {
        ppu.read_register(0x2002);
        reg(0x2005, x);
        reg(0x2005, y);
    }
    // The four OAM bytes are Y, tile, attributes and X; the sprite's first drawn line is Y + 1.
    void sprite(int j, uint8_t y, uint8_t t, uint8_t attr, uint8_t x) {
        ppu.sprite_ram[j * 4 + 0] = y;
        ppu.sprite_ram[j * 4 + 1] = t;
        ppu.sprite_ram[j * 4 + 2] = attr;
        ppu.sprite_ram[j * 4 + 3] = x;
    }
};

class RendererGolden : public testing::TestWithParam<renderer> {};

INSTANTIATE_TEST_SUITE_P(Both, RendererGolden, testing::Values(renderer::exact, renderer::batched),
                         [](const testing::TestParamInfo<renderer>& i) { return name_of(i.param); });

// Fine X 3 drops three pixels of the first tile from the picture; they land in margin bytes 5-7
// and picture column c shows ramp[(c + 3) & 7].
TEST_P(RendererGolden, FineXShiftsTheFirstTileIntoTheMargin) {
    scene s;
    s.fill_table(0, 4);
    s.fill_table(1, 4);
    s.scroll(3, 0);
    const frame f = render(s.ppu, GetParam());
    const uint8_t ramp[8] = {1, 2, 3, 1, 2, 3, 1, 2};
    for (int line : {0, 100, 239}) {
        const uint8_t* l = f.data() + line * kPitch;
        EXPECT_EQ(l[5], bg(0, 1)) << "frame bytes 5-7 hold the first three pixels";
        EXPECT_EQ(l[6], bg(0, 2));
        EXPECT_EQ(l[7], bg(0, 3));
        for (int c = 0; c < 256; ++c) ASSERT_EQ(l[8 + c], bg(0, ramp[(c + 3) & 7])) << "line " << line << " col " << c;
    }
}

// Scroll Y 232 puts coarse Y at 29, the last tile row; stepping past it wraps to row 0 and moves
// to the table below, $2800.
TEST_P(RendererGolden, CoarseY29StepsIntoTheOtherVerticalTable) {
    scene s(2);  // four screens: every table distinct
    s.fill_table(0, 3);
    s.fill_table(2, 2);
    for (int c = 0; c < 32; ++c) s.nt(uint16_t(0x2000 + 29 * 32 + c), 1);
    s.scroll(0, 29 * 8);
    const frame f = render(s.ppu, GetParam());
    for (int line = 0; line < 8; ++line)
        EXPECT_EQ(picture_line(f, line), std::vector<uint8_t>(256, bg(0, 1))) << "line " << line;
    for (int line = 8; line < 16; ++line)
        EXPECT_EQ(picture_line(f, line), std::vector<uint8_t>(256, bg(0, 2))) << "row 0 of $2800, line " << line;
}

TEST_P(RendererGolden, CoarseY31WrapsWithinTheSameTable) {
    scene s(2);
    s.fill_table(0, 3);
    s.fill_table(2, 2);
    for (int c = 0; c < 32; ++c) s.nt(uint16_t(0x23E0 + c), 1);  // row 31: attribute bytes read as tiles
    s.scroll(0, 31 * 8);
    const frame f = render(s.ppu, GetParam());
    for (int line = 0; line < 8; ++line)
        EXPECT_EQ(picture_line(f, line), std::vector<uint8_t>(256, bg(0, 1))) << "line " << line;
    for (int line = 8; line < 16; ++line)
        EXPECT_EQ(picture_line(f, line), std::vector<uint8_t>(256, bg(0, 3))) << "row 0 of $2000, line " << line;
}

// In the last table with coarse Y 31 the horizontal wrap must stay inside
// $2000-$2FFF: it toggles only the horizontal table bit.
TEST_P(RendererGolden, HorizontalWrapOnCoarseY31StaysInTheNameTables) {
    scene s(2);
    for (int c = 0; c < 32; ++c) {
        s.nt(uint16_t(0x2FE0 + c), 1);  // table 3, row 31
        s.nt(uint16_t(0x2BE0 + c), 2);  // table 2, row 31
    }
    // 0x0B selects table 3 ($2C00) and keeps the sprite table at $1000.
    s.reg(0x2000, 0x0B);  // table 3
    // X 128 starts at coarse X 16; after 16 tiles coarse X wraps and only bit 10 flips, so columns
    // 128-255 come from table 2's row 31.
    s.scroll(128, 31 * 8);
    const frame f = render(s.ppu, GetParam());
    for (int line = 0; line < 8; ++line) {
        const std::vector<uint8_t> l = picture_line(f, line);
        for (int c = 0; c < 256; ++c) ASSERT_EQ(l[c], c < 128 ? bg(0, 1) : bg(0, 2)) << "line " << line << " col " << c;
    }
}

TEST_P(RendererGolden, AttributeQuadrantsChooseThePaletteGroup) {
    scene s;
    s.fill_table(0, 1);
    s.fill_table(1, 1);
    // 0xE4 is binary 11 10 01 00: bits 1-0 for the top-left 16x16 quadrant, 3-2 top right, 5-4
    // bottom left, 7-6 bottom right.
    s.nt(0x23C0, 0xE4);  // top left 0, top right 1, bottom left 2, bottom right 3
    s.nt(0x27C0, 0xE4);
    // Each scroll call resets the toggle, so the same scene is rendered three times at different
    // X.
    for (uint8_t x : {0, 8, 12}) {
        SCOPED_TRACE(testing::Message() << "scroll x " << int(x));
        s.scroll(x, 0);
        const frame f = render(s.ppu, GetParam());
        for (int line : {0, 15, 16, 31, 32}) {
            const std::vector<uint8_t> l = picture_line(f, line);
            for (int c = 0; c < 256; ++c) {
                // Tile column 32 wraps to column 0 of table 1 through & 31, and table 1 holds the
                // same attribute byte at $27C0.
                const int tx = ((c + x) >> 3) & 31;
                int g = 0;
                if (line < 32 && tx < 4) g = (tx >= 2 ? 1 : 0) + (line >= 16 ? 2 : 0);
                ASSERT_EQ(l[c], bg(g, 1)) << "line " << line << " col " << c;
            }
        }
    }
}

TEST_P(RendererGolden, PixelValueZeroShowsTheBackdropInEveryGroup) {
    scene s;
    s.fill_table(0, 0);
    // Tile 0 was never given pattern bytes, so every pixel is 0 in all four groups.
    for (int i = 0; i < 64; ++i) s.nt(uint16_t(0x23C0 + i), 0xE4);
    const frame f = render(s.ppu, GetParam());
    for (int line : {0, 17, 100, 239})
        EXPECT_EQ(picture_line(f, line), std::vector<uint8_t>(256, kBackdrop)) << "line " << line;
}

TEST_P(RendererGolden, SpritesFlipAndUseTheirPalette) {
    scene s;
    s.fill_table(0, 0);
    // Attribute bits 1-0 pick the palette, bit 6 flips horizontally and bit 7 vertically.
    s.sprite(0, 19, 2, 0x01, 40);  // top line 20, palette 1
    s.sprite(1, 19, 2, 0x42, 80);  // horizontal flip, palette 2
    s.sprite(2, 39, 3, 0x00, 40);  // halves
    s.sprite(3, 39, 3, 0x80, 80);  // vertical flip
    const frame f = render(s.ppu, GetParam());
    const std::vector<uint8_t> l = picture_line(f, 20);
    EXPECT_EQ(l[40], spr(1, 1));
    EXPECT_EQ(l[41], kBackdrop);
    EXPECT_EQ(l[47], spr(1, 2));
    EXPECT_EQ(l[80], spr(2, 2)) << "flipped: the right end first";
    EXPECT_EQ(l[87], spr(2, 1));
    for (int line = 40; line < 48; ++line) {
        const std::vector<uint8_t> m = picture_line(f, line);
        EXPECT_EQ(m[40], spr(0, line < 44 ? 1 : 2)) << "line " << line;
        EXPECT_EQ(m[80], spr(0, line < 44 ? 2 : 1)) << "line " << line;
    }
    EXPECT_EQ(picture_line(f, 48)[40], kBackdrop);
    EXPECT_EQ(picture_line(f, 19)[40], kBackdrop) << "the top line is Y + 1";
}

TEST_P(RendererGolden, TallSpritesTakeTheirTableFromTheTileNumber) {
    scene s;
    s.fill_table(0, 0);
    // In 8x16 mode bit 0 of the tile number picks the table and the pair is that number with bit 0
    // cleared, then plus one.
    s.reg(0x2000, 0x20);  // 8x16; the sprite table bit no longer matters
    s.sprite(0, 9, 0x05, 0x00, 20);  // odd: $1000 tiles 4 and 5
    s.sprite(1, 9, 0x05, 0xC0, 60);  // both flips
    s.sprite(2, 9, 0x04, 0x00, 100); // even: $0000 tiles 4 and 5 (ramp, then rows)
    const frame f = render(s.ppu, GetParam());
    for (int row = 0; row < 16; ++row) {
        const int line = 10 + row;
        const std::vector<uint8_t> l = picture_line(f, line);
        // Unflipped: sprite tile 4 has row 0 of 2 and rows 1-7 of 1, and tile 5 is all 3; the
        // vertical flip reverses all 16 rows, so row 15 shows the 2.
        const int plain = row == 0 ? 2 : (row < 8 ? 1 : 3);
        const int flipped = row == 15 ? 2 : (row >= 8 ? 1 : 3);
        EXPECT_EQ(l[20], spr(0, plain)) << "row " << row;
        EXPECT_EQ(l[60], spr(0, flipped)) << "row " << row;
        const int even = row < 8 ? 1 : (row - 8) % 3 + 1;  // ramp starts with 1; tile 5 row r is r % 3 + 1
        EXPECT_EQ(l[100], spr(0, even)) << "row " << row;
    }
    EXPECT_EQ(picture_line(f, 26)[20], kBackdrop);
}

TEST_P(RendererGolden, PriorityBehindTheBackground) {
    scene s;
    s.fill_table(0, 0);
    for (int c = 0; c < 16; ++c) s.nt(uint16_t(0x2000 + 4 * 32 + c), 1);  // opaque left half of tile row 4
    // Sprite 0 comes first in OAM, so its behind-priority pixels win over sprite 1 and the
    // background shows through at columns 8-15.
    s.sprite(0, 31, 1, 0x20, 8);   // behind, over opaque background
    s.sprite(1, 31, 2, 0x01, 8);   // in front, same place: sprite 0 owns those pixels
    s.sprite(2, 31, 1, 0x22, 200); // behind, over transparent background
    const frame f = render(s.ppu, GetParam());
    const std::vector<uint8_t> l = picture_line(f, 32);
    for (int c = 8; c < 16; ++c) EXPECT_EQ(l[c], bg(0, 1)) << "col " << c;
    for (int c = 200; c < 208; ++c) EXPECT_EQ(l[c], spr(2, 1)) << "col " << c;
    EXPECT_TRUE(s.ppu.regs[2] & 0x40) << "a hidden sprite 0 still hits";
}

TEST_P(RendererGolden, LeftColumnClipping) {
    scene s;
    s.fill_table(0, 1);
    // Bits 1 and 2 are clear, so both layers are clipped.
    s.reg(0x2001, 0x18);  // both layers, both clipped in the left 8 columns
    s.sprite(0, 49, 1, 0x00, 0);  // X = 0: nothing at all, and no hit
    s.sprite(1, 99, 1, 0x01, 4);  // X = 4: only its last four pixels
    const frame f = render(s.ppu, GetParam());
    const std::vector<uint8_t> a = picture_line(f, 50);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(a[c], kBackdrop) << "col " << c;
    EXPECT_EQ(a[8], bg(0, 1));
    EXPECT_FALSE(s.ppu.regs[2] & 0x40);
    const std::vector<uint8_t> b = picture_line(f, 100);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(b[c], kBackdrop) << "col " << c;
    for (int c = 8; c < 12; ++c) EXPECT_EQ(b[c], spr(1, 1)) << "col " << c;
    EXPECT_EQ(b[12], bg(0, 1));
}

TEST_P(RendererGolden, SpritesStopAtColumn255) {
    scene s;
    s.fill_table(0, 0);
    // X 250 covers columns 250-257; the last two would fall in the right margin.
    s.sprite(5, 59, 1, 0x00, 250);
    const frame with = render(s.ppu, GetParam());
    const uint8_t* l = with.data() + 60 * kPitch;
    for (int c = 250; c < 256; ++c) EXPECT_EQ(l[8 + c], spr(0, 1)) << "col " << c;
    // Byte 264 is column 256, the first byte after the picture.
    for (int b = 264; b < 272; ++b) EXPECT_NE(l[b], spr(0, 1)) << "margin byte " << b;
}

TEST_P(RendererGolden, SpriteZeroHitsOnlyOverOpaqueBackground) {
    struct row {
        const char* what;
        uint8_t mask;  // $2001
        uint8_t x;
        uint8_t tile;
        bool hit;
    } rows[] = {
        {"overlapping", 0x1E, 100, 1, true},
        {"transparent sprite", 0x1E, 100, 6, false},
        {"background off", 0x10, 100, 1, false},
        {"over clipped columns only", 0x1C, 0, 1, false},  // background clipped, sprites not
        {"partly past the clip", 0x1C, 4, 1, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        scene s;
        s.fill_table(0, 0);
        for (int c = 0; c < 32; ++c) s.nt(uint16_t(0x2000 + 10 * 32 + c), 1);
        s.reg(0x2001, r.mask);
        // Mask 0x1C clears only bit 1: at X 0 every opaque sprite pixel lies in the clipped
        // background columns, while at X 4 columns 8-11 overlap drawn background.
        s.sprite(0, 79, r.tile, 0, r.x);
        render(s.ppu, GetParam());
        EXPECT_EQ((s.ppu.regs[2] & 0x40) != 0, r.hit);
    }
}

TEST_P(RendererGolden, SpriteZeroHitInAFrameThatIsNotDrawn) {
    scene s;
    s.fill_table(0, 1);
    s.sprite(0, 119, 1, 0, 30);
    skip_frame(s.ppu, GetParam());
    EXPECT_TRUE(s.ppu.regs[2] & 0x40);
}

// Sprites are evaluated one line ahead of drawing: the overflow flag comes on
// the line before the ninth sprite's first drawn line and stays for the rest
// of the frame; eight sprites never set it.
TEST_P(RendererGolden, OverflowFromTheNinthSpritesLineOnAndKept) {
    for (int sprites : {8, 9}) {
        SCOPED_TRACE(testing::Message() << sprites << " sprites");
        scene s;
        s.fill_table(0, 0);
        // Each sprite gets its own 16-pixel column, so only the count per line matters.
        for (int j = 0; j < sprites; ++j) s.sprite(j, 49, 1, 0, uint8_t(j * 16));  // drawn on 50-57
        bool before = false, after = true;
        render(s.ppu, GetParam(), [&](NES_PPU& p, uint32_t line) {
            // The hook runs before its line is rendered, so this is the flag left by the lines
            // already done.
            const bool on = p.regs[2] & 0x20;  // the flag the CPU sees during this line
            // No line up to 49 may see the flag; every later line must see it with nine sprites,
            // and some later line must lack it with eight.
            if (line <= 49) before |= on;
            if (line > 49) after &= on;
        });
        EXPECT_FALSE(before);
        EXPECT_EQ(after, sprites == 9);
    }
}

// Nine sprites with Y = 239 are never drawn, but line 239 evaluates them and
// sets the flag; Y = 240 and beyond are in range of no line.
TEST_P(RendererGolden, OverflowForSpritesEvaluatedOnTheLastLine) {
    struct row {
        uint8_t y;
        bool drawn;
        bool overflow;
    } rows[] = {{239, true, true}, {239, false, true}, {238, true, true}, {240, true, false}, {255, false, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "Y " << int(r.y) << (r.drawn ? " drawn" : " not drawn"));
        scene s;
        s.fill_table(0, 0);
        for (int j = 0; j < 9; ++j) s.sprite(j, r.y, 1, 0, uint8_t(j * 16));
        EXPECT_EQ(overflow_after_frame(s.ppu, GetParam(), r.drawn), r.overflow);
    }
}

// Rendering must be on, background or sprites; frames not drawn count too.
TEST_P(RendererGolden, OverflowNeedsRenderingAndCountsInFramesNotDrawn) {
    struct row {
        uint8_t mask;
        bool drawn;
        bool overflow;
    } rows[] = {{0x1E, true, true}, {0x0A, true, true}, {0x14, true, true},
                {0x00, true, false}, {0x1E, false, true}, {0x00, false, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mask " << int(r.mask) << (r.drawn ? " drawn" : " not drawn"));
        scene s;
        s.fill_table(0, 0);
        s.reg(0x2001, r.mask);
        // OAM is filled through $2003/$2004 rather than directly, overwriting the first ten of the
        // scene's parked sprites.
        s.reg(0x2003, 0);
        for (int j = 0; j < 10; ++j)  // through $2004, ten sprites on lines 200-207
            for (uint8_t b : {uint8_t(199), uint8_t(1), uint8_t(0), uint8_t(j * 20)}) s.reg(0x2004, b);
        EXPECT_EQ(overflow_after_frame(s.ppu, GetParam(), r.drawn), r.overflow);
    }
}

// Tall sprites: nine 16-line sprites overlap on lines 58-65 only.
TEST_P(RendererGolden, OverflowFollowsTheSpriteHeight) {
    for (uint8_t ctrl : {uint8_t(0x08), uint8_t(0x28)}) {
        scene s;
        s.reg(0x2000, ctrl);
        for (int j = 0; j < 9; ++j) s.sprite(j, uint8_t(j == 8 ? 57 : 49), 1, 0, uint8_t(j * 16));
        render(s.ppu, GetParam());
        EXPECT_EQ((s.ppu.regs[2] & 0x20) != 0, ctrl == 0x28) << "control " << int(ctrl);
    }
}

TEST_P(RendererGolden, MidFrameScrollSplit) {
    scene s;
    s.fill_table(0, 4);
    s.fill_table(1, 4);
    const frame f = render(s.ppu, GetParam(), [](NES_PPU& p, uint32_t line) {
        if (line == 100) {
            p.read_register(0x2002);
            p.write_register(0x2005, 5);
            p.write_register(0x2005, 0);
        }
    });
    const uint8_t ramp[8] = {1, 2, 3, 1, 2, 3, 1, 2};
    for (int line : {0, 99, 100, 239}) {
        const int x = line < 100 ? 0 : 5;
        const std::vector<uint8_t> l = picture_line(f, line);
        for (int c = 0; c < 256; ++c) ASSERT_EQ(l[c], bg(0, ramp[(c + x) & 7])) << "line " << line << " col " << c;
    }
}

TEST_P(RendererGolden, BackgroundSwitchedOffMidFrameShowsTheBackdrop) {
    scene s;
    s.fill_table(0, 1);
    const frame f = render(s.ppu, GetParam(), [](NES_PPU& p, uint32_t line) {
        // 0x16 clears bit 3, turning the background off while sprites and both left-column bits
        // stay on.
        if (line == 120) p.write_register(0x2001, 0x16);  // sprites only
    });
    EXPECT_EQ(picture_line(f, 119), std::vector<uint8_t>(256, bg(0, 1)));
    for (int line : {120, 121, 239})
        EXPECT_EQ(picture_line(f, line), std::vector<uint8_t>(256, kBackdrop)) << "line " << line;
}

// Every golden scene, and a few busier ones, must come out identical from the
// two renderers when nothing changes during the frame.
TEST(RendererAgreement, StaticScenesMatch) {
    struct row {
        const char* what;
        // Each build runs on two separate scenes, since rendering changes PPU state.
        std::function<void(scene&)> build;
    } rows[] = {
        {"scrolled ramp", [](scene& s) { s.fill_table(0, 4); s.fill_table(1, 5); s.scroll(77, 35); }},
        {"rows and attributes", [](scene& s) {
             for (int i = 0; i < 960; ++i) s.nt(uint16_t(0x2000 + i), uint8_t(i % 6));
             // i * 37 spreads all four groups over the attribute bytes.
             for (int i = 0; i < 64; ++i) s.nt(uint16_t(0x23C0 + i), uint8_t(i * 37));
             s.scroll(13, 201);
         }},
        {"sprites of every kind", [](scene& s) {
             s.fill_table(0, 5);
             for (int j = 0; j < 64; ++j)
                 s.sprite(j, uint8_t(j * 3 + 10), uint8_t(1 + j % 5), uint8_t((j & 3) | ((j & 4) ? 0x40 : 0) | ((j & 8) ? 0x80 : 0)),
                          uint8_t(j * 29));
         }},
        {"tall sprites, clipped", [](scene& s) {
             s.fill_table(0, 4);
             s.reg(0x2000, 0x20);
             s.reg(0x2001, 0x18);
             for (int j = 0; j < 20; ++j) s.sprite(j, uint8_t(j * 11), uint8_t(j), uint8_t(j & 0xC3), uint8_t(j * 13));
         }},
        {"sprites only", [](scene& s) {
             s.reg(0x2001, 0x14);
             for (int j = 0; j < 12; ++j) s.sprite(j, 200, 1, uint8_t(j & 3), uint8_t(j * 20));
         }},
        {"background only", [](scene& s) { s.fill_table(0, 4); s.reg(0x2001, 0x0A); s.sprite(0, 10, 1, 0, 10); }},
        {"nothing shown", [](scene& s) { s.reg(0x2001, 0x00); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // a goes to the exact renderer and b to the batched one; only the picture columns and the
        // sprite-0 hit bit are compared.
        scene a, b;
        r.build(a);
        r.build(b);
        const frame exact = render(a.ppu, renderer::exact);
        const frame batched = render(b.ppu, renderer::batched);
        for (int line = 0; line < kLines; ++line)
            ASSERT_EQ(picture_line(batched, line), picture_line(exact, line)) << "line " << line;
        EXPECT_EQ(a.ppu.regs[2] & 0x40, b.ppu.regs[2] & 0x40) << "sprite-0 hit";
    }
}

// --- scanline-exact renderer only ---

TEST(RendererExact, EightSpriteLimitAndOverflow) {
    struct row {
        int sprites;
        uint32_t more_than_8;
        int shown;
        bool overflow;
    } rows[] = {{7, 0, 7, false}, {8, 0, 8, false}, {9, 0, 8, true}, {9, 1, 9, true}, {7, 1, 7, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.sprites << " sprites, MoreThan8Sprites " << r.more_than_8);
        nes_test::setting_scope<uint32_t> limit(g_settings.MoreThan8Sprites, r.more_than_8);
        scene s;
        s.fill_table(0, 0);
        for (int j = 0; j < r.sprites; ++j) s.sprite(j, 49, 1, 0, uint8_t(j * 16));
        frame f(kPitch * kLines);
        s.ppu.start_frame(0);
        for (int line = 0; line <= 50; ++line) s.ppu.render_line(f.data() + line * kPitch);
        const std::vector<uint8_t> l = picture_line(f, 50);
        for (int j = 0; j < r.sprites; ++j)
            EXPECT_EQ(l[j * 16], j < r.shown ? spr(0, 1) : kBackdrop) << "sprite " << j;
        EXPECT_EQ((s.ppu.regs[2] & 0x20) != 0, r.overflow);
    }
}

TEST(RendererExact, SkipLineDecidesSpriteZeroWithoutDrawing) {
    scene s;
    s.fill_table(0, 1);
    s.sprite(0, 59, 1, 0, 30);
    s.ppu.start_frame(0);
    for (int line = 0; line < 60; ++line) s.ppu.skip_line();
    EXPECT_FALSE(s.ppu.regs[2] & 0x40);
    s.ppu.skip_line();  // line 60: sprite 0's first line
    EXPECT_TRUE(s.ppu.regs[2] & 0x40);
    EXPECT_EQ(s.ppu.line, 61u);
}

// A board that records the two PPU hooks; the palette override is configurable.
class hook_board : public cart_mapper {
public:
    std::vector<uint16_t> fetches;
    std::vector<std::pair<int, int>> queries;
    int override_bits = 0;

    void reset() override {}
    // Records each address the renderer reports, in call order.
    void on_pattern_fetch(uint16_t a) override { fetches.push_back(a); }
    int mmc5_ppu_query(int mode, int offset) override {
        queries.emplace_back(mode, offset);
        // Only mode 1 returns override_bits; mode 0, asked once per line, gets 0.
        return mode == 1 ? override_bits : 0;
    }
};

struct hooked_machine {
    nes_test::machine m;
    hook_board* board;

    static nes_test::ines image() {
        nes_test::ines i;
        i.chr_units = 0;  // pattern RAM, so the scene can write tiles
        i.prg = nes_test::idle_program().bytes;
        return i;
    }
    // The machine's board is replaced by a hook_board, and the pointer keeps access to its
    // records.
    hooked_machine() : m(image()) { board = nes_test::swap_board<hook_board>(*m.nes); }
};

TEST(RendererExact, PatternFetchLatchAddresses) {
    hooked_machine h;
    ASSERT_TRUE(h.m.nes);
    scene s(1, h.m.nes->ppu);
    s.fill_table(0, 0);
    s.nt(0x2000 + 3 * 32 + 5, 0xFD);  // tile row 3, column 5
    s.reg(0x2000, 0x10);              // background from $1000, sprites from $0000
    s.sprite(0, 9, 0xFE, 0, 50);
    s.scroll(0, 0);
    s.ppu.start_frame(0);
    frame f(kPitch * kLines);
    for (uint32_t line = 0; line < 32; ++line) {
        h.board->fetches.clear();
        s.ppu.render_line(f.data() + line * kPitch);
        std::vector<uint16_t> want;
        // Lines that show only tile 0 and no sprite expect no call at all.
        if (line >= 10 && line < 18) want.push_back(0x0FE0);  // sprites come after the background
        // Tile $FD from $1000 on tile row 3 is fetched at $1FD0 plus the fine Y of the line, ahead
        // of the sprite's address.
        if (line >= 24) want.insert(want.begin(), uint16_t(0x1FD0 + (line - 24)));
        EXPECT_EQ(h.board->fetches, want) << "line " << line;
    }
}

TEST(RendererExact, Mmc5QueriesAndPaletteOverride) {
    hooked_machine h;
    ASSERT_TRUE(h.m.nes);
    scene s(1, h.m.nes->ppu);
    s.fill_table(0, 1);
    s.fill_table(1, 1);
    // 0x0A has bits 3-2 equal to 2, so the line must use group 2, and bits 1-0 are expected to be
    // ignored.
    h.board->override_bits = 0x0A;  // group 2 (bits 3-2 only)
    s.ppu.mapper_number = 5;
    frame f(kPitch * kLines);
    // Set directly with no start_frame, so only this one line is rendered.
    s.ppu.line = 0;
    s.ppu.render_line(f.data());
    // Fine X can need part of a 33rd tile, so one query per tile plus one for sprites.
    ASSERT_EQ(h.board->queries.size(), 34u) << "33 tiles and one sprite query";
    EXPECT_EQ(h.board->queries[0], std::make_pair(1, 0));
    EXPECT_EQ(h.board->queries[32], std::make_pair(1, 0)) << "the 33rd tile is column 0 of the next table";
    EXPECT_EQ(h.board->queries[33], std::make_pair(0, 0));
    EXPECT_EQ(picture_line(f, 0), std::vector<uint8_t>(256, bg(2, 1)));

    // Other boards see only the sprite query.
    h.board->queries.clear();
    s.ppu.mapper_number = 0;
    s.ppu.render_line(f.data() + kPitch);
    EXPECT_EQ(h.board->queries, (std::vector<std::pair<int, int>>{{0, 0}}));
}

// --- batched renderer only ---

TEST(RendererBatched, NoLimitOfEightButTheOverflowFlag) {
    nes_test::setting_scope<uint32_t> limit(g_settings.MoreThan8Sprites, 0u);
    scene s;
    s.fill_table(0, 0);
    for (int j = 0; j < 12; ++j) s.sprite(j, 49, 1, 0, uint8_t(j * 16));
    const frame f = render(s.ppu, renderer::batched);
    const std::vector<uint8_t> l = picture_line(f, 50);
    for (int j = 0; j < 12; ++j) EXPECT_EQ(l[j * 16], spr(0, 1)) << "sprite " << j;
    EXPECT_TRUE(s.ppu.regs[2] & 0x20);
}

TEST(RendererBatched, NeverCallsThePatternFetchLatch) {
    hooked_machine h;
    ASSERT_TRUE(h.m.nes);
    scene s(1, h.m.nes->ppu);
    // Every tile is $FD and the sprite uses $FE, the numbers that made the exact renderer report
    // fetches.
    s.fill_table(0, 0xFD);
    s.sprite(0, 9, 0xFE, 0, 50);
    render(s.ppu, renderer::batched);
    EXPECT_TRUE(h.board->fetches.empty());
}

TEST(RendererBatched, BankSwitchedBackWithinALineCausesNoFlush) {
    scene a, b;
    for (scene* s : {&a, &b}) {
        s->fill_table(0, 4);
        s->sprite(0, 40, 1, 0, 40);
    }
    uint8_t other[1024] = {};
    uint32_t done_after_50 = 99;
    const line_hook hook = [&](NES_PPU& p, uint32_t line) {
        if (line == 50) {
            uint8_t* keep = p.decoded_page[0];
            p.decoded_page[0] = other;
            p.pattern_pages_changed = 1;
            p.decoded_page[0] = keep;
            p.pattern_pages_changed = 1;
        }
        // bg_done_line is read one line later; 0 means no background lines were flushed.
        if (line == 51) done_after_50 = p.bg_done_line;
    };
    const frame batched = render(a.ppu, renderer::batched, hook);
    EXPECT_EQ(done_after_50, 0u) << "nothing was flushed";
    const frame exact = render(b.ppu, renderer::exact, hook);
    // Whole frames are compared, margins included, so even the unused bytes must match.
    EXPECT_EQ(batched, exact);
}

TEST(RendererBatched, BankSwitchMidFrameMatchesTheExactRenderer) {
    scene a, b;
    for (scene* s : {&a, &b}) {
        s->fill_table(0, 4);
        s->sprite(0, 45, 1, 0, 40);  // straddles the switch
        s->sprite(1, 235, 3, 0, 90); // its last rows would be past line 239
    }
    // 0xFF in every byte decodes as pixel value 3 throughout.
    std::vector<uint8_t> other(1024, 0xFF);  // every pixel value 3
    const line_hook hook = [&](NES_PPU& p, uint32_t line) {
        if (line == 50) {
            // Only the decoded pointers of pages 0 and 4 are swapped; the tests' renderers draw
            // from those.
            p.decoded_page[0] = other.data();
            p.decoded_page[4] = other.data();
            p.pattern_pages_changed = 1;
        }
    };
    const frame batched = render(a.ppu, renderer::batched, hook);
    const frame exact = render(b.ppu, renderer::exact, hook);
    for (int line = 0; line < kLines; ++line)
        ASSERT_EQ(picture_line(batched, line), picture_line(exact, line)) << "line " << line;
    EXPECT_EQ(picture_line(exact, 60), std::vector<uint8_t>(256, bg(0, 3)));
}

TEST(RendererBatched, SpriteStraddlingAFlushIsDrawnOnce) {
    scene a, b;
    for (scene* s : {&a, &b}) {
        s->fill_table(0, 0);
        s->sprite(0, 99, 3, 0x01, 60);
        s->sprite(1, 99, 1, 0x20, 60);  // behind sprite 0: must stay hidden in both parts
    }
    const line_hook hook = [](NES_PPU& p, uint32_t line) {
        // Slot 9 belongs to sprite palette 2, which no sprite here uses.
        if (line == 104) {  // a sprite colour nobody uses changes: both layers flush
            p.sprite_palette[9] = 0x33;
            p.sprites_dirty = 1;
        }
    };
    const frame batched = render(a.ppu, renderer::batched, hook);
    const frame exact = render(b.ppu, renderer::exact, hook);
    for (int line = 100; line < 108; ++line) {
        ASSERT_EQ(picture_line(batched, line), picture_line(exact, line)) << "line " << line;
        // Tile 3 has value 1 in its top four rows and 2 below, both drawn from sprite palette 1.
        EXPECT_EQ(picture_line(batched, line)[60], spr(1, line < 104 ? 1 : 2)) << "line " << line;
    }
}

// Priority by colour: a sprite behind the background shows wherever the
// background drew the backdrop colour, also from a non-zero pixel.
TEST(RendererBatched, BehindSpriteShowsThroughBackdropColouredPixels) {
    scene a, b;
    for (scene* s : {&a, &b}) {
        s->fill_table(0, 1);
        // Tile 1's value-1 pixels now have the backdrop colour.
        s->ppu.bg_palette[1] = kBackdrop;
        s->sprite(1, 59, 1, 0x21, 100);
    }
    EXPECT_EQ(picture_line(render(a.ppu, renderer::batched), 60)[100], spr(1, 1));
    // The batched renderer lets the behind sprite show through a backdrop-coloured pixel, while
    // the exact renderer keeps the background because the pixel value is 1.
    EXPECT_EQ(picture_line(render(b.ppu, renderer::exact), 60)[100], kBackdrop);
}

TEST(RendererBatched, FrameNotDrawnLeavesTheDirtyFlags) {
    scene s;
    s.fill_table(0, 1);
    s.ppu.bg_dirty = 1;
    s.ppu.sprites_dirty = 0;
    // A frame that is not drawn must keep both flags as they were.
    skip_frame(s.ppu, renderer::batched);
    EXPECT_EQ(s.ppu.bg_dirty, 1);
    EXPECT_EQ(s.ppu.sprites_dirty, 0);
    frame f(kPitch * kLines);
    s.ppu.begin_frame(f.data(), kPitch);
    // begin_frame clears bg_dirty when drawing starts.
    EXPECT_EQ(s.ppu.bg_dirty, 0);
    // Cleared so the PPU keeps no pointer into f after this scope.
    s.ppu.out_pixels = nullptr;
}

// Programs of random bytes laced with PPU register writes throw every scroll,
// address and mask value at both renderers; under the sanitizers any access
// outside the PPU's memory fails the run.
TEST(RendererRobustness, RandomProgramsStayInBounds) {
    uint32_t seed = 12345;
    auto next = [&seed]() {
        // A linear congruential step; next() returns bits 16-23 of the new state.
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    const uint16_t registers[] = {0x2000, 0x2001, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x4014};
    for (int rom = 0; rom < 6; ++rom) {
        nes_test::ines image;
        image.prg_units = 1;
        // Odd images carry one CHR unit as ROM, even ones none, which gives pattern RAM.
        image.chr_units = rom & 1;  // CHR ROM and pattern RAM
        // In the iNES header bit 3 of flags6 asks for four screens and bit 0 picks the mirroring;
        // images 2 and 5 get four screens.
        image.flags6 = uint8_t((rom % 3 == 2) ? 0x08 : (rom & 1));
        image.prg.resize(16384);
        for (auto& b : image.prg) b = next();
        for (int k = 0; k < 600; ++k) {
            // at stays below 16370, so the five-byte instruction pair always fits inside the 16 KB
            // image.
            const size_t at = (size_t(next()) << 6 | next()) % 16370;
            const uint16_t r = registers[next() & 7];
            const uint8_t code[5] = {0xA9, next(), 0x8D, uint8_t(r), uint8_t(r >> 8)};  // LDA #v; STA reg
            std::memcpy(&image.prg[at], code, 5);
        }
        const uint8_t vectors[6] = {0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0};
        // The 6502 reads its NMI, reset and IRQ vectors from the last six bytes; all three hold
        // $C000.
        std::memcpy(&image.prg[16384 - 6], vectors, 6);
        image.chr.resize(8192);
        for (auto& b : image.chr) b = next();

        for (int exact = 0; exact < 2; ++exact) {
            SCOPED_TRACE(testing::Message() << "rom " << rom << (exact ? " exact" : " batched"));
            nes_test::machine m(image);
            ASSERT_TRUE(m.nes);
            m.nes->exact_render = uint8_t(exact);
            // The argument is 0 on every third frame, so both drawn and undrawn frames run.
            for (int f = 0; f < 20; ++f) m.nes->emulate_frame(uint8_t(f % 3 != 2));
            for (int line = 0; line < kLines; ++line)
                for (int c = 8; c < 264; ++c)
                    ASSERT_LT(m.screen.buffer[line * kPitch + c], 64) << "line " << line << " col " << c;
        }
    }
}

}  // namespace
