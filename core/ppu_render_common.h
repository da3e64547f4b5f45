#pragma once
// Small pieces both renderers draw with: the byte store, the pattern fetches
// of a background tile and of a sprite row, and a sprite's visible columns.
#include <cstdint>
#include <cstring>

#include "core/cart_mapper.h"
#include "core/nes.h"

namespace ppu_render {

// Four frame bytes, byte 0 of `bytes_le` leftmost, whatever the host order.
inline void store4(uint8_t* dst, uint32_t bytes_le) {
    uint8_t b[4] = {static_cast<uint8_t>(bytes_le), static_cast<uint8_t>(bytes_le >> 8),
                    static_cast<uint8_t>(bytes_le >> 16), static_cast<uint8_t>(bytes_le >> 24)};
    std::memcpy(dst, b, 4);
}

inline cart_mapper* board_of(const NES* nes) { return nes ? nes->mapper : nullptr; }

// Palette bits of the tile at name-table address n: the extended-attribute
// board may give its own (a non-zero answer), else the attribute group stands.
inline uint32_t mmc5_tile_group(cart_mapper* board, uint32_t n, uint32_t group) {
    const int r = board->mmc5_ppu_query(1, static_cast<int>(n & 0x3FF));
    return r != 0 ? static_cast<uint32_t>(r) & 0xC : group;
}

// PPU address of row `fine_y` of background tile `tile`.
inline uint32_t bg_row_address(uint32_t pattern_base, uint32_t tile, uint32_t fine_y) {
    return pattern_base + tile * 16 + fine_y;
}

// The two decoded bytes of the row at PPU address `h` (from bg_row_address).
inline const uint8_t* bg_row(uint8_t* const* decoded, uint32_t h, uint32_t fine_y) {
    return decoded[(h >> 10) & 7] + ((h >> 4) & 0x3F) * 16 + fine_y * 2;
}

// Entries 4, 8 and 12 replaced by entry 0, so pixel value 0 needs no test.
inline void backdrop_palette(uint8_t* dst, const uint8_t* src) {
    std::memcpy(dst, src, 16);
    dst[4] = dst[8] = dst[12] = src[0];
}

// True when `line` lies within the rows of the sprite whose four bytes are at s.
inline bool sprite_on_line(const uint8_t* s, uint32_t line, uint32_t height) {
    const uint32_t top = s[0] + 1u;
    return line >= top && line < top + height;
}

// The sprite's pattern row shown on `line` (which sprite_on_line accepted),
// after the vertical flip.
inline uint32_t sprite_row(const uint8_t* s, uint32_t line, uint32_t height) {
    const uint32_t r = line - (s[0] + 1u);
    return (s[2] & 0x80) ? height - 1 - r : r;
}

// Row r (already flipped) of a sprite `height` lines tall as 16 bits, the
// leftmost pixel in the top two. Tall sprites take their table from tile bit 0.
inline uint32_t sprite_row_bits(uint8_t* const* decoded, uint32_t pattern_base, uint32_t tile, uint32_t r,
                                uint32_t height) {
    uint32_t m;
    if (height == 8)
        m = pattern_base + tile * 16;
    else
        m = (tile & 0xFE) * 16 + ((tile & 1) ? 0x1000 : 0) + (r >= 8 ? 16 : 0);
    const uint8_t* row = decoded[(m >> 10) & 7] + (m & 0x3F0) + (r & 7) * 2;
    return (static_cast<uint32_t>(row[0]) << 8) | row[1];
}

// Columns [first, bound) of a sprite at x that land on the picture; false
// when the left clip hides it entirely.
inline bool sprite_columns(uint32_t x, bool clip, uint32_t& first, uint32_t& bound) {
    first = 0;
    if (x < 8 && clip) {
        if (x == 0) return false;
        first = 8 - x;
    }
    bound = x > 248 ? 256 - x : 8;
    return true;
}

// Pixel k (0 leftmost) of a sprite row from sprite_row_bits.
inline uint32_t sprite_pixel(uint32_t bits, uint32_t k, bool flip) {
    const uint32_t px = flip ? 7 - k : k;
    return (bits >> (14 - 2 * px)) & 3;
}

}  // namespace ppu_render
