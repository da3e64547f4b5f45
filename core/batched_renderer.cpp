// Batched renderer: keeps a snapshot of everything that shapes the picture and
// draws nothing until the CPU or the board changes part of it (or the frame
// ends). The background is then drawn in bands of tile rows, column by column,
// and the sprites sprite by sprite over the whole pending range. Sprite-0 hits
// are still decided line by line, without drawing.
#include <algorithm>
#include <cstring>

#include "core/cart_mapper.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/ppu_render_common.h"
#include "core/rom_image.h"

// One bit per frame pixel: a sprite already claimed it in this frame's sprite flushes.
uint32_t g_sprite_coverage[240 * 8];

namespace {

constexpr uint32_t kLineBytes = 272;
constexpr uint32_t kLines = 240;

// For a decoded byte (four pixels, leftmost in the top bits): bit k set when
// pixel k is opaque.
struct opaque_columns {
    uint8_t v[256];
    constexpr opaque_columns() : v{} {
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 4; ++k)
                if ((b >> (6 - 2 * k)) & 3) v[b] = static_cast<uint8_t>(v[b] | (1 << k));
    }
};
constexpr opaque_columns kOpaqueColumns;

// Eight bits in reverse order, for horizontally flipped sprites.
struct reversed_bits {
    uint8_t v[256];
    constexpr reversed_bits() : v{} {
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k)
                if (b & (1 << k)) v[b] = static_cast<uint8_t>(v[b] | (0x80 >> k));
    }
};
constexpr reversed_bits kReversed;

}  // namespace

using namespace ppu_render;

void NES_PPU::snapshot_pages() {
    if (pattern_pages_changed) {
        std::memcpy(snap_decoded, decoded_page, sizeof snap_decoded);
        pattern_pages_changed = 0;
    }
    if (nametable_pages_changed) {
        std::memcpy(snap_nametables, page + 8, sizeof snap_nametables);
        nametable_pages_changed = 0;
    }
}

void NES_PPU::begin_frame(uint8_t* pixels, uint32_t pitch) {
    out_pixels = pixels;
    out_pitch = pitch;
    line = 0;
    bg_done_line = 0;
    sprites_done_line = 0;
    bg_dirty = 0;
    sprites_dirty = 0;

    snapshot_pages();

    snap_vram_addr = vram_addr;
    snap_temp_addr = temp_addr;
    snap_fine_x = fine_x;
    snap_bg_base = bg_pattern_base;
    snap_sprite_base = sprite_pattern_base;
    backdrop_palette(snap_bg_palette, bg_palette);
    backdrop_palette(snap_sprite_palette, sprite_palette);
    snap_sprites_on = regs[1] & 0x10;
    snap_bg_on = regs[1] & 0x08;

    if (regs[1] & 0x18) {
        vram_addr = temp_addr;
        snap_vram_addr = temp_addr;
    }
    if (nes && nes->rom) mapper_number = nes->rom->mapper_number;
    sprite_ram_changed();
}

void NES_PPU::batch_line() {
    if (pattern_pages_changed) {
        // A page switched and switched back within the line changes nothing.
        if (std::memcmp(snap_decoded, decoded_page, sizeof snap_decoded) != 0)
            bg_dirty = sprites_dirty = 1;
        else
            pattern_pages_changed = 0;
    }
    if (nametable_pages_changed && std::memcmp(snap_nametables, page + 8, sizeof snap_nametables) != 0)
        bg_dirty = 1;

    if (bg_dirty || sprites_dirty) {
        if (snap_bg_on) flush_bg();
        bg_done_line = line;
        snap_bg_on = regs[1] & 0x08;
        snap_bg_base = bg_pattern_base;
        bg_dirty = 0;
        snap_vram_addr = vram_addr;
        snap_temp_addr = temp_addr;
        snap_fine_x = fine_x;
        backdrop_palette(snap_bg_palette, bg_palette);
    }
    // After the snapshot, so that the line on which the background goes off
    // shows the backdrop rather than the previous frame's pixels.
    if (!snap_bg_on && out_pixels && line < kLines)
        std::memset(out_pixels + line * out_pitch, snap_bg_palette[0], kLineBytes);

    if (sprites_dirty) {
        if (snap_sprites_on) flush_sprites();
        sprites_done_line = line;
        snap_sprites_on = regs[1] & 0x10;
        snap_sprite_base = sprite_pattern_base;
        sprites_dirty = 0;
        backdrop_palette(snap_sprite_palette, sprite_palette);
    }

    snapshot_pages();

    batch_skip_line();
}

void NES_PPU::batch_skip_line() {
    note_sprite_overflow();
    if (regs[1] & 0x18) {
        vram_addr = copy_horizontal(vram_addr, temp_addr);
        if (!(regs[2] & 0x40) && (regs[1] & 0x10) && sprite0_on_line()) test_sprite0_line();
        vram_addr = step_vertical(vram_addr);
    }
    ++line;
}

void NES_PPU::flush_bg() {
    snap_vram_addr = copy_horizontal(snap_vram_addr, snap_temp_addr);
    const uint32_t end = std::min<uint32_t>(line, kLines);
    if (bg_done_line >= end) return;
    if (!out_pixels) {
        bg_done_line = end;
        return;
    }

    refresh_bg_lut(snap_bg_palette);
    cart_mapper* board = board_of(nes);
    const bool mmc5 = mapper_number == 5 && board;
    uint8_t* const* nametables = snap_nametables;
    uint8_t* const* patterns = mmc5 ? decoded_page : snap_decoded;

    while (bg_done_line < end) {
        const uint32_t fine_y = (snap_vram_addr >> 12) & 7;
        const uint32_t rows = std::min<uint32_t>(8 - fine_y, end - bg_done_line);

        uint32_t n = 0x2000 | (snap_vram_addr & 0x0FFF);
        uint32_t group = attribute_bits(nametables, n);
        uint8_t* column = out_pixels + bg_done_line * out_pitch + 8 - snap_fine_x;
        // The band's row of each 1 KB pattern page of the background table:
        // tile T's two bytes are at row_of[T >> 6] + (T & 63) * 16.
        const uint8_t* row_of[4];
        for (uint32_t q = 0; q < 4; ++q) {
            const uint8_t* decoded = patterns[((snap_bg_base >> 10) + q) & 7];
            row_of[q] = decoded ? decoded + fine_y * 2 : nullptr;
        }
        const uint32_t pitch = out_pitch;
        for (int t = 0; t < 33; ++t) {
            const uint32_t tile = nametables[(n >> 10) & 3][n & 0x3FF];
            const uint8_t* row;
            if (mmc5) {
                // The query maps the tile's own pattern pages: look its row up after it.
                group = mmc5_tile_group(board, n, group);
                row = bg_row(patterns, bg_row_address(snap_bg_base, tile, fine_y), fine_y);
            } else {
                row = row_of[tile >> 6] + (tile & 63) * 16;
            }
            const uint32_t* lut = bg_lut[group >> 2];
            if (rows == 1) {
                store4(column, lut[row[0]]);
                store4(column + 4, lut[row[1]]);
            } else {
                uint8_t* dst = column;
                for (uint32_t i = 0; i < rows; ++i) {
                    store4(dst, lut[row[0]]);
                    store4(dst + 4, lut[row[1]]);
                    row += 2;
                    dst += pitch;
                }
            }
            column += 8;

            n = next_tile(n);
            if ((n & 1) == 0) group = attribute_bits(nametables, n);
        }

        for (uint32_t i = 0; i < rows; ++i) {
            if (bg_clipped_left()) std::memset(out_pixels + bg_done_line * out_pitch + 8, bg_palette[0], 8);
            ++bg_done_line;
            snap_vram_addr = step_vertical(snap_vram_addr);
        }
    }
}

void NES_PPU::flush_sprites() {
    const uint32_t start = sprites_done_line;
    const uint32_t end = std::min<uint32_t>(line, kLines);
    if (start >= end) return;
    std::memset(g_sprite_coverage + start * 8, 0, (end - start) * 8 * sizeof(uint32_t));

    cart_mapper* board = board_of(nes);
    if (mapper_number == 5 && board) {
        board->mmc5_ppu_query(0, 0);
        std::memcpy(snap_decoded, decoded_page, sizeof snap_decoded);
    }
    if (!out_pixels) return;

    const uint32_t h = sprite_height();
    const bool clip = sprites_clipped_left();
    for (uint32_t j = 0; j < 64; ++j) {
        const uint8_t* s = sprite_ram + j * 4;
        const uint32_t top = s[0] + 1u;
        if (top >= end || start >= top + h) continue;

        const uint32_t tile = s[1];
        const uint8_t attr = s[2];
        const uint32_t x = s[3];
        uint32_t first, bound;
        if (!sprite_columns(x, clip, first, bound)) continue;
        const uint32_t row_first = start > top ? start - top : 0;
        const uint32_t row_end = std::min(h, end - top);

        const uint8_t* colours = snap_sprite_palette + ((attr & 3) << 2);
        const uint8_t backdrop = colours[0];
        const bool behind = attr & 0x20;
        const bool flip = attr & 0x40;
        const uint32_t columns = (0xFFu >> (8 - bound)) & ~((1u << first) - 1);

        for (uint32_t row = row_first; row < row_end; ++row) {
            const uint32_t r = (attr & 0x80) ? h - 1 - row : row;
            const uint32_t bits = sprite_row_bits(snap_decoded, snap_sprite_base, tile, r, h);
            if (bits == 0) continue;

            const uint32_t y = top + row;
            uint8_t* dst = out_pixels + y * out_pitch + 8;
            uint32_t* cover = g_sprite_coverage + y * 8;
            // Bit k: column x + k, for the row's opaque pixels inside [first, bound)
            // that no earlier sprite claimed. Each column is its own pixel, so
            // they can be taken in any order.
            uint32_t opaque = kOpaqueColumns.v[bits >> 8] | (kOpaqueColumns.v[bits & 0xFF] << 4);
            if (flip) opaque = kReversed.v[opaque];
            opaque &= columns;
            if (opaque == 0) continue;
            const uint32_t w = x >> 5, shift = x & 31;
            uint64_t window = cover[w];
            if (w + 1 < 8) window |= static_cast<uint64_t>(cover[w + 1]) << 32;
            uint32_t fresh = opaque & ~static_cast<uint32_t>(window >> shift);
            if (fresh == 0) continue;
            const uint64_t claimed = static_cast<uint64_t>(fresh) << shift;
            cover[w] |= static_cast<uint32_t>(claimed);
            if (w + 1 < 8) cover[w + 1] |= static_cast<uint32_t>(claimed >> 32);
            do {
                const uint32_t k = static_cast<uint32_t>(__builtin_ctz(fresh));
                fresh &= fresh - 1;
                const uint32_t c = x + k;
                if (!behind || dst[c] == backdrop) dst[c] = colours[sprite_pixel(bits, k, flip)];
            } while (fresh);
        }
    }
}

void NES_PPU::test_sprite0_line() {
    const uint8_t* s = sprite_ram;
    const uint32_t h = sprite_height();
    if (!sprite_on_line(s, line, h)) return;
    const uint32_t tile = s[1];
    const uint8_t attr = s[2];
    const uint32_t x = s[3];
    uint32_t first, bound;
    if (!sprite_columns(x, sprites_clipped_left(), first, bound)) return;
    if (!(regs[1] & 0x08)) return;  // no opaque background anywhere

    const uint32_t bits = sprite_row_bits(decoded_page, sprite_pattern_base, tile, sprite_row(s, line, h), h);
    if (bits == 0) return;

    // The background pixel under each sprite column, straight from v: the same
    // values the line's 33 decoded tiles would hold there.
    uint8_t* const* nametables = page + 8;
    const uint32_t fine_y = (vram_addr >> 12) & 7;
    const uint32_t n0 = 0x2000 | (vram_addr & 0x0FFF);
    const bool clip_bg = bg_clipped_left();
    for (uint32_t k = first; k < bound; ++k) {
        if (sprite_pixel(bits, k, attr & 0x40) == 0) continue;
        const uint32_t c = x + k;
        if (clip_bg && c < 8) continue;
        const uint32_t sx = c + fine_x;  // 0-262: tile sx >> 3 of the line, pixel sx & 7
        uint32_t n = n0;
        const uint32_t steps = sx >> 3;
        const uint32_t cx = n & 0x1F;
        if (cx + steps > 31)
            n = ((n & ~0x1Fu) ^ 0x400u) + (cx + steps - 32);
        else
            n += steps;
        const uint32_t t = nametables[(n >> 10) & 3][n & 0x3FF];
        const uint8_t* row = bg_row(decoded_page, bg_row_address(bg_pattern_base, t, fine_y), fine_y);
        const uint32_t bw = (static_cast<uint32_t>(row[0]) << 8) | row[1];
        if ((bw >> (14 - 2 * (sx & 7))) & 3) {
            regs[2] |= 0x40;
            return;
        }
    }
}
