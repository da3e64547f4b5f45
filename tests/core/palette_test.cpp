// The machine's 64 colours: the built-in table, the computed form, clamping
// and the grey form.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/palette.h"
#include "core/settings.h"
#include "nes_fixture.h"

namespace {

using rgb_table = uint32_t[64];

// The built-in colours, 0xRRGGBB, row by row.
const rgb_table kBuiltin = {
    0x757575, 0x271B8F, 0x0000AB, 0x47009F, 0x8F0077, 0xAB0013, 0xA70000, 0x7F0B00,
    0x432F00, 0x004700, 0x005100, 0x003F17, 0x1B3F5F, 0x000000, 0x050505, 0x050505,
    0xBCBCBC, 0x0073EF, 0x233BEF, 0x8300F3, 0xBF00BF, 0xE7005B, 0xDB2B00, 0xCB4F0F,
    0x8B7300, 0x009700, 0x00AB00, 0x00933B, 0x00838B, 0x111111, 0x090909, 0x090909,
    0xFFFFFF, 0x3FBFFF, 0x5F97FF, 0xA78BFD, 0xF77BFF, 0xFF77B7, 0xFF7763, 0xFF9B3B,
    0xF3BF3F, 0x83D313, 0x4FDF4B, 0x58F898, 0x00EBDB, 0x666666, 0x0D0D0D, 0x0D0D0D,
    0xFFFFFF, 0xABE7FF, 0xC7D7FF, 0xD7CBFF, 0xFFC7FF, 0xFFC7DB, 0xFFBFB3, 0xFFDBAB,
    0xFFE7A3, 0xE3FFA3, 0xABF3BF, 0xB3FFCF, 0x9FFFF3, 0xDDDDDD, 0x111111, 0x111111,
};

// Computed with single-precision arithmetic by an independent model.
const rgb_table kComputedDefault = {  // Tint 134, Hue 157 (the defaults)
    0x808080, 0x005BB8, 0x4036CF, 0x8415C2, 0xB80395, 0xCF0454, 0xC21710, 0x953800,
    0x545E00, 0x107E00, 0x009000, 0x009040, 0x007C84, 0x000000, 0x000000, 0x000000,
    0xC0C0C0, 0x2784E1, 0x695FF8, 0xAD3EEB, 0xE12CBE, 0xF82D7D, 0xEB4039, 0xBE6104,
    0x7D8700, 0x39A700, 0x04B927, 0x00B969, 0x00A5AD, 0x3D3D3D, 0x000000, 0x000000,
    0xFFFFFF, 0x6FCCFF, 0xB0A6FF, 0xF586FF, 0xFF74FF, 0xFF74C4, 0xFF8880, 0xFFA94C,
    0xC4CF35, 0x80EF42, 0x4CFF6F, 0x35FFB0, 0x42EDF5, 0x787878, 0x000000, 0x000000,
    0xFFFFFF, 0x9AF7FF, 0xDCD2FF, 0xFFB1FF, 0xFF9FFF, 0xFFA0F0, 0xFFB3AC, 0xFFD477,
    0xF0FA60, 0xACFF6D, 0x77FF9A, 0x60FFDC, 0x6DFFFF, 0xC5C5C5, 0x000000, 0x000000,
};
const rgb_table kComputedSaturated = {  // Tint 255, Hue 0: most channels clamp
    0x808080, 0x004EFF, 0x6D08FF, 0xE700FF, 0xFF00A9, 0xFF0026, 0xFF0100, 0xA94600,
    0x268B00, 0x00C000, 0x00D400, 0x00C46D, 0x0092E7, 0x000000, 0x000000, 0x000000,
    0xC0C0C0, 0x1377FF, 0x9631FF, 0xFF00FF, 0xFF00D2, 0xFF004F, 0xFF2A00, 0xD26F00,
    0x4FB400, 0x00E900, 0x00FD13, 0x00ED96, 0x00BBFF, 0x3D3D3D, 0x000000, 0x000000,
    0xFFFFFF, 0x5BBEFF, 0xDE79FF, 0xFF44FF, 0xFF30FF, 0xFF4097, 0xFF721D, 0xFFB600,
    0x97FC00, 0x1DFF00, 0x00FF5B, 0x00FFDE, 0x00FFFF, 0x787878, 0x000000, 0x000000,
    0xFFFFFF, 0x86EAFF, 0xFFA4FF, 0xFF70FF, 0xFF5BFF, 0xFF6CC2, 0xFF9D49, 0xFFE200,
    0xC2FF00, 0x49FF1D, 0x00FF86, 0x00FFFF, 0x1DFFFF, 0xC5C5C5, 0x000000, 0x000000,
};

// Packs one red, green, blue triple into 0xRRGGBB, the form the tables above use.
uint32_t packed(const uint8_t* c) { return (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2]; }

// Compares all 64 entries and reports each mismatch by its colour index in hex, rather than
// stopping at the first.
void expect_table(const uint8_t (&got)[64][3], const rgb_table& want) {
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(packed(got[i]), want[i]) << "colour $" << std::hex << i;
}

// Weighted luma of a packed colour, summed blue, green, then red and truncated toward zero; for
// 0x3FBFFF it is 29.07 + 112.12 + 18.84 = 160.02, so 160.
uint8_t grey_of(uint32_t rgb) {
    const double g = ((rgb & 0xFF) * 0.114 + ((rgb >> 8) & 0xFF) * 0.587) + (rgb >> 16) * 0.299;
    return static_cast<uint8_t>(static_cast<unsigned>(g));
}

// Starts from a default NES_settings and sets only the four fields these palette tests vary.
NES_settings settings_with(uint32_t calculate, uint8_t tint, uint8_t hue, uint32_t grey) {
    NES_settings s;
    s.CalculatePalette = calculate;
    s.Tint = tint;
    s.Hue = hue;
    s.BlackAndWhite = grey;
    return s;
}

// With CalculatePalette 0, the output must equal the fixed table byte for byte.
TEST(PaletteTable, BuiltInIsByteExact) {
    uint8_t out[64][3];
    compute_palette(settings_with(0, 134, 157, 0), out);
    expect_table(out, kBuiltin);
}

// Tint 0 and Hue 255 would change a computed palette, so equality here shows that the built-in
// path does not depend on them.
TEST(PaletteTable, BuiltInIgnoresTintAndHue) {
    uint8_t out[64][3];
    compute_palette(settings_with(0, 0, 255, 0), out);
    expect_table(out, kBuiltin);
}

// Each row computes with CalculatePalette 1 and must match its table exactly; SCOPED_TRACE tags
// each failure with that row's tint and hue.
TEST(PaletteComputed, MatchesTheSinglePrecisionModel) {
    struct row {
        uint8_t tint, hue;
        const rgb_table* want;
    } rows[] = {{134, 157, &kComputedDefault}, {255, 0, &kComputedSaturated}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "Tint " << int(r.tint) << " Hue " << int(r.hue));
        uint8_t out[64][3];
        compute_palette(settings_with(1, r.tint, r.hue, 0), out);
        expect_table(out, *r.want);
    }
}

// Over sixteen tint and hue pairs, columns 0, 13, 14 and 15 of all four rows must have equal
// channels, with 14 and 15 black, $0D black, and $20 and $30 pure white.
TEST(PaletteComputed, GreyColumnsWhateverTintAndHue) {
    for (int tint : {0, 77, 134, 255}) {
        for (int hue : {0, 128, 157, 255}) {
            uint8_t out[64][3];
            compute_palette(settings_with(1, uint8_t(tint), uint8_t(hue), 0), out);
            for (int row = 0; row < 4; ++row) {
                for (int col : {0, 13, 14, 15}) {
                    const uint8_t* c = out[row * 16 + col];
                    EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]) << "row " << row << " col " << col;
                }
                EXPECT_EQ(packed(out[row * 16 + 14]), 0u);
                EXPECT_EQ(packed(out[row * 16 + 15]), 0u);
            }
            EXPECT_EQ(packed(out[13]), 0u) << "row 0 column 13 has no brightness";
            // Brightness 1.0 gives 256, which clamps.
            EXPECT_EQ(packed(out[0x30]), 0xFFFFFFu);
            EXPECT_EQ(packed(out[0x20]), 0xFFFFFFu);
        }
    }
}

// With tint 0, colour columns 1 to 12 keep only their row's brightness, so each channel equals the
// row's level: 0.29 × 256 = 74.24 truncates to 74, and 0.45 × 256 = 115.2 truncates to 115.
TEST(PaletteComputed, ZeroTintIsAGreyRamp) {
    uint8_t out[64][3];
    compute_palette(settings_with(1, 0, 157, 0), out);
    const uint8_t luma[4] = {74, 115, 186, 230};  // 0.29, 0.45, 0.73, 0.9 of 256
    for (int row = 0; row < 4; ++row)
        for (int col = 1; col <= 12; ++col) {
            const uint8_t* c = out[row * 16 + col];
            EXPECT_EQ(c[0], luma[row]) << "row " << row << " col " << col;
            EXPECT_EQ(c[1], luma[row]);
            EXPECT_EQ(c[2], luma[row]);
        }
}

// For both the built-in and the computed source, the grey form must equal grey_of applied to the
// colour form, entry by entry, with all three channels set to that one value.
TEST(PaletteGrey, TurnsEveryEntryGrey) {
    struct row {
        uint32_t calculate;
        const rgb_table* source;
    } rows[] = {{0, &kBuiltin}, {1, &kComputedDefault}};
    for (const auto& r : rows) {
        uint8_t out[64][3];
        compute_palette(settings_with(r.calculate, 134, 157, 1), out);
        for (int i = 0; i < 64; ++i) {
            const uint8_t g = grey_of((*r.source)[i]);
            EXPECT_EQ(packed(out[i]), (uint32_t(g) << 16) | (uint32_t(g) << 8) | g) << "colour $" << std::hex << i;
        }
    }
    // A single spot check of the built-in $21 entry, whose arithmetic is traced at grey_of.
    uint8_t out[64][3];
    compute_palette(settings_with(0, 134, 157, 1), out);
    EXPECT_EQ(packed(out[0x21]), 0xA0A0A0u) << "3F BF FF becomes 160";
}

// NES::calculate_palette is the computation on g_settings, into NES::palette.
TEST(PaletteMachine, CalculatePaletteFollowsTheSettings) {
    // A full machine running the default idle program; only its palette array is examined.
    nes_test::machine m(nes_test::program_image());
    ASSERT_TRUE(m.nes);
    // Each scope restores its g_settings field when the test returns, in reverse order, so the
    // direct write to CalculatePalette below is undone as well.
    nes_test::setting_scope<uint32_t> calculate(g_settings.CalculatePalette, 1);
    nes_test::setting_scope<uint8_t> tint(g_settings.Tint, 255);
    nes_test::setting_scope<uint8_t> hue(g_settings.Hue, 0);
    // calculate_palette reads g_settings at call time, so the saturated table appears without
    // rebuilding the machine.
    m.nes->calculate_palette();
    expect_table(m.nes->palette, kComputedSaturated);
    // Switching back to the fixed table needs only another call; the earlier computed entries are
    // overwritten in all 64 places.
    g_settings.CalculatePalette = 0;
    m.nes->calculate_palette();
    expect_table(m.nes->palette, kBuiltin);
}

}  // namespace
