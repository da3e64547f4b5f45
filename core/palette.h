#pragma once
// The machine's 64 RGB colours: the built-in table, or one computed from the
// Tint/Hue settings, optionally turned grey.
#include <cstdint>

struct NES_settings;

// R, G, B of the built-in colours, entry n = NES colour n.
extern const uint8_t kBuiltinPalette[64][3];

// Fills out from the settings' CalculatePalette, Tint, Hue and BlackAndWhite.
// NES::calculate_palette is this applied to g_settings and NES::palette.
void compute_palette(const NES_settings& settings, uint8_t out[64][3]);
