// Scanline-exact renderer: each visible line is drawn right after the CPU ran
// it, so every scroll or bank change shows from the next line on. It is also
// the only renderer that feeds the board's pattern-fetch latch and that keeps
// to eight sprites a line.
#include <algorithm>
#include <cstring>

#include "core/cart_mapper.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/ppu_render_common.h"
#include "core/settings.h"

namespace {

constexpr uint32_t kLineBytes = 272;

// Opaque flags (0 or 1) of the four pixels of one decoded byte, as four bytes.
struct opaque_table {
    uint32_t v[256];
    constexpr opaque_table() : v{} {
        for (int b = 0; b < 256; ++b) {
            uint32_t w = 0;
            for (int k = 0; k < 4; ++k) {
                const int p = (b >> (6 - 2 * k)) & 3;
                // Byte k of the word is frame column k, whatever the host order.
                w |= static_cast<uint32_t>(p != 0) << (8 * k);
            }
            v[b] = w;
        }
    }
};
constexpr opaque_table kOpaque;

}  // namespace

using namespace ppu_render;

void NES_PPU::refresh_bg_lut(const uint8_t* colours) {
    for (int g = 0; g < 4; ++g) {
        const uint8_t* c = colours + g * 4;
        if (bg_lut_valid && std::memcmp(c, bg_lut_colours + g * 4, 4) == 0) continue;
        std::memcpy(bg_lut_colours + g * 4, c, 4);
        // Two pixels (a nibble) as two frame bytes, then a byte as two nibbles.
        uint32_t pair[16];
        for (int n = 0; n < 16; ++n) pair[n] = c[n >> 2] | (static_cast<uint32_t>(c[n & 3]) << 8);
        uint32_t* lut = bg_lut[g];
        for (int b = 0; b < 256; ++b) lut[b] = pair[b >> 4] | (pair[b & 15] << 16);
    }
    bg_lut_valid = 1;
}

bool NES_PPU::sprite0_on_line() const {
    return sprite_on_line(sprite_ram, line, sprite_height());
}

void NES_PPU::count_overflow_lines() {
    const uint32_t h = sprite_height();
    uint8_t count[240] = {};
    for (uint32_t j = 0; j < 64; ++j) {
        // The console evaluates a sprite on the line before each one it is drawn
        // on: lines Y to Y + h - 1, so Y = 239 counts on line 239.
        const uint32_t first = sprite_ram[j * 4];
        const uint32_t end = std::min<uint32_t>(first + h, 240);
        for (uint32_t y = first; y < end; ++y) ++count[y];
    }
    std::memset(overflow_lines, 0, sizeof overflow_lines);
    for (uint32_t y = 0; y < 240; ++y)
        if (count[y] > 8) overflow_lines[y >> 5] |= 1u << (y & 31);
    overflow_height = h;
    overflow_stale = 0;
}

void NES_PPU::render_line(uint8_t* out) {
    note_sprite_overflow();
    const uint8_t mask = regs[1];
    if (!(mask & 0x08)) std::memset(out, bg_palette[0], kLineBytes);
    if (mask & 0x18) {
        vram_addr = copy_horizontal(vram_addr, temp_addr);
        if (mask & 0x08)
            render_bg_line(out);
        else
            std::memset(line_flags, 0, sizeof line_flags);
        if (mask & 0x10) render_sprites_line(out);
        vram_addr = step_vertical(vram_addr);
    }
    ++line;
}

void NES_PPU::skip_line() {
    if (!(regs[2] & 0x40) && sprite0_on_line()) {
        render_line(probe_line);
        return;
    }
    note_sprite_overflow();
    if (regs[1] & 0x18) {
        vram_addr = copy_horizontal(vram_addr, temp_addr);
        vram_addr = step_vertical(vram_addr);
    }
    ++line;
}

void NES_PPU::render_bg_line(uint8_t* out) {
    // A pixel value of 0 shows entry 0 in every palette group.
    uint8_t colours[16];
    backdrop_palette(colours, bg_palette);
    refresh_bg_lut(colours);

    cart_mapper* board = board_of(nes);
    const bool mmc5 = mapper_number == 5 && board;
    uint8_t* const* nametables = page + 8;
    const uint32_t fine_y = (vram_addr >> 12) & 7;
    uint32_t n = 0x2000 | (vram_addr & 0x0FFF);
    uint32_t group = attribute_bits(nametables, n);

    uint8_t* dst = out + 8 - fine_x;
    uint8_t* flags = line_flags + 8 - fine_x;
    for (int t = 0; t < 33; ++t) {
        const uint32_t tile = nametables[(n >> 10) & 3][n & 0x3FF];
        if (mmc5) group = mmc5_tile_group(board, n, group);
        const uint32_t h = bg_row_address(bg_pattern_base, tile, fine_y);
        const uint8_t* row = bg_row(decoded_page, h, fine_y);
        const uint8_t left = row[0];
        const uint8_t right = row[1];
        if (board && ((h & 0xFF0) == 0xFD0 || (h & 0xFF0) == 0xFE0))
            board->on_pattern_fetch(static_cast<uint16_t>(h));

        const uint32_t* lut = bg_lut[group >> 2];
        store4(dst, lut[left]);
        store4(dst + 4, lut[right]);
        store4(flags, kOpaque.v[left]);
        store4(flags + 4, kOpaque.v[right]);
        dst += 8;
        flags += 8;

        n = next_tile(n);
        if ((n & 1) == 0) group = attribute_bits(nametables, n);
    }
    if (bg_clipped_left()) {
        std::memset(out + 8, bg_palette[0], 8);
        std::memset(line_flags + 8, 0, 8);
    }
}

void NES_PPU::render_sprites_line(uint8_t* out) {
    cart_mapper* board = board_of(nes);
    if (board) board->mmc5_ppu_query(0, 0);

    const uint32_t h = sprite_height();
    const bool clip = sprites_clipped_left();
    const bool limit = !g_settings.MoreThan8Sprites;
    uint32_t count = 0;

    for (uint32_t j = 0; j < 64; ++j) {
        const uint8_t* s = sprite_ram + j * 4;
        if (!sprite_on_line(s, line, h)) continue;
        ++count;
        if (count > 8 && limit) break;

        const uint32_t tile = s[1];
        const uint8_t attr = s[2];
        const uint32_t x = s[3];
        uint32_t first, bound;
        if (!sprite_columns(x, clip, first, bound)) continue;
        if (board && (tile == 0xFD || tile == 0xFE)) board->on_pattern_fetch(static_cast<uint16_t>(tile * 16));

        const uint32_t r = sprite_row(s, line, h);
        const uint32_t bits = sprite_row_bits(decoded_page, sprite_pattern_base, tile, r, h);
        if (bits == 0) continue;

        const uint8_t* colours = sprite_palette + ((attr & 3) << 2);
        const bool behind = attr & 0x20;
        const bool flip = attr & 0x40;
        for (uint32_t k = first; k < bound; ++k) {
            const uint32_t p = sprite_pixel(bits, k, flip);
            if (!p) continue;
            const uint32_t col = x + k + 8;
            const uint8_t f = line_flags[col];
            if (f & 2) continue;
            if (j == 0 && (f & 1)) regs[2] |= 0x40;
            line_flags[col] = static_cast<uint8_t>(f | 2);
            if (!behind || !(f & 1)) out[col] = colours[p];
        }
    }
}
