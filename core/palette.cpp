/*
 * Produces the 64-entry RGB table the machine draws with, either copied from kBuiltinPalette or
 * computed by compute_colours from the Tint and Hue settings, then optionally turned grey. Entry n
 * sits at row n/16 (brightness) and column n%16 (hue), a layout both sources share.
 * NES::calculate_palette runs compute_palette on g_settings into NES::palette, so changed settings
 * take effect only when it is called again.
 */
#include "core/palette.h"

#include <cmath>

#include "core/nes.h"
#include "core/settings.h"

// Rows are brightness levels and columns hues; columns 13 to 15 hold near-black greys.
const uint8_t kBuiltinPalette[64][3] = {
    {0x75, 0x75, 0x75}, {0x27, 0x1B, 0x8F}, {0x00, 0x00, 0xAB}, {0x47, 0x00, 0x9F},
    {0x8F, 0x00, 0x77}, {0xAB, 0x00, 0x13}, {0xA7, 0x00, 0x00}, {0x7F, 0x0B, 0x00},
    {0x43, 0x2F, 0x00}, {0x00, 0x47, 0x00}, {0x00, 0x51, 0x00}, {0x00, 0x3F, 0x17},
    {0x1B, 0x3F, 0x5F}, {0x00, 0x00, 0x00}, {0x05, 0x05, 0x05}, {0x05, 0x05, 0x05},

    {0xBC, 0xBC, 0xBC}, {0x00, 0x73, 0xEF}, {0x23, 0x3B, 0xEF}, {0x83, 0x00, 0xF3},
    {0xBF, 0x00, 0xBF}, {0xE7, 0x00, 0x5B}, {0xDB, 0x2B, 0x00}, {0xCB, 0x4F, 0x0F},
    {0x8B, 0x73, 0x00}, {0x00, 0x97, 0x00}, {0x00, 0xAB, 0x00}, {0x00, 0x93, 0x3B},
    {0x00, 0x83, 0x8B}, {0x11, 0x11, 0x11}, {0x09, 0x09, 0x09}, {0x09, 0x09, 0x09},

    {0xFF, 0xFF, 0xFF}, {0x3F, 0xBF, 0xFF}, {0x5F, 0x97, 0xFF}, {0xA7, 0x8B, 0xFD},
    {0xF7, 0x7B, 0xFF}, {0xFF, 0x77, 0xB7}, {0xFF, 0x77, 0x63}, {0xFF, 0x9B, 0x3B},
    {0xF3, 0xBF, 0x3F}, {0x83, 0xD3, 0x13}, {0x4F, 0xDF, 0x4B}, {0x58, 0xF8, 0x98},
    {0x00, 0xEB, 0xDB}, {0x66, 0x66, 0x66}, {0x0D, 0x0D, 0x0D}, {0x0D, 0x0D, 0x0D},

    {0xFF, 0xFF, 0xFF}, {0xAB, 0xE7, 0xFF}, {0xC7, 0xD7, 0xFF}, {0xD7, 0xCB, 0xFF},
    {0xFF, 0xC7, 0xFF}, {0xFF, 0xC7, 0xDB}, {0xFF, 0xBF, 0xB3}, {0xFF, 0xDB, 0xAB},
    {0xFF, 0xE7, 0xA3}, {0xE3, 0xFF, 0xA3}, {0xAB, 0xF3, 0xBF}, {0xB3, 0xFF, 0xCF},
    {0x9F, 0xFF, 0xF3}, {0xDD, 0xDD, 0xDD}, {0x11, 0x11, 0x11}, {0x11, 0x11, 0x11},
};

namespace {

// Single-precision throughout (the unit is built without FP contraction), so
// every machine computes the same bytes.
uint8_t clamp_channel(float v) {
    // The value is clipped before the cast, because a float outside 0 to 255 has no defined
    // uint8_t value; the fraction is then dropped, so 200.9 gives 200.
    if (v > 255.0f) v = 255.0f;
    if (v < 0.0f) v = 0.0f;
    return static_cast<uint8_t>(v);
}

void compute_colours(uint8_t tint, uint8_t hue, uint8_t out[64][3]) {
    static const float kAngle[16] = {0,   240, 210, 180, 150, 120, 90, 60,
                                     30,  0,   330, 300, 270, 0,   0,  0};
    static const float kLumaCol0[4] = {0.5f, 0.75f, 1.0f, 1.0f};
    static const float kLumaCol13[4] = {0.0f, 0.24f, 0.47f, 0.77f};
    static const float kLumaOther[4] = {0.29f, 0.45f, 0.73f, 0.9f};

    // Tint 128 gives saturation 0.5, and 255 gives about 0.996.
    const float sat = static_cast<float>(tint) * (1.0f / 256.0f);
    // Hue 128 means 332 degrees, and each step adds 0.078125: hue 0 gives 322, and 255 gives about
    // 341.9.
    const float hue_deg = static_cast<float>(static_cast<int>(hue) - 128) * 0.078125f + 332.0f;

    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 16; ++col) {
            float y;
            if (col == 0)
                y = kLumaCol0[row];
            else if (col == 13)
                y = kLumaCol13[row];
            else if (col >= 14)
                y = 0.0f;
            else
                y = kLumaOther[row];
            // Columns 0 and 13 to 15 get no saturation, so their angle has no effect and r, g and
            // b all equal y*256; row 2 of column 0 gives 256, which is clamped to 255.
            const float s = (col >= 1 && col <= 12) ? sat : 0.0f;

            // Degrees become radians in float; sin and cos run in double and are narrowed back to
            // float.
            const float theta = (kAngle[col] + hue_deg) * 0.0055555557f * 3.1415927f;
            const float sn = static_cast<float>(std::sin(static_cast<double>(theta)));
            const float cs = static_cast<float>(std::cos(static_cast<double>(theta)));

            const float r = (y + s * sn) * 256.0f;
            const float g = ((y - s * sn * 0.50943398f) + s * cs * 0.18867925f) * 256.0f;
            const float b = (y - s * cs) * 256.0f;

            uint8_t* e = out[row * 16 + col];
            e[0] = clamp_channel(r);
            e[1] = clamp_channel(g);
            e[2] = clamp_channel(b);
        }
    }
}

}  // namespace

void compute_palette(const NES_settings& settings, uint8_t out[64][3]) {
    if (settings.CalculatePalette) {
        compute_colours(settings.Tint, settings.Hue, out);
    } else {
        for (int i = 0; i < 64; ++i)
            for (int c = 0; c < 3; ++c) out[i][c] = kBuiltinPalette[i][c];
    }
    if (settings.BlackAndWhite) {
        for (int i = 0; i < 64; ++i) {
            // These are the Rec. 601 weights, summed in double and truncated: (0x00, 0x73, 0xEF)
            // gives 27.246 + 67.505 = 94.751, so 94.
            const double grey = (out[i][2] * 0.114 + out[i][1] * 0.587) + out[i][0] * 0.299;
            const auto g = static_cast<uint8_t>(static_cast<unsigned>(grey));
            out[i][0] = out[i][1] = out[i][2] = g;
        }
    }
}

void NES::calculate_palette() { compute_palette(g_settings, palette); }
