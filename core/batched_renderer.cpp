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
#include "core/rom_image.h"

// One bit per frame pixel: a sprite already claimed it in this frame's sprite flushes.
uint32_t g_sprite_coverage[240 * 8];

namespace {

constexpr uint32_t kLineBytes = 272;
constexpr uint32_t kLines = 240;

inline void store4(uint8_t* dst, uint32_t bytes_le) {
    uint8_t b[4] = {static_cast<uint8_t>(bytes_le), static_cast<uint8_t>(bytes_le >> 8),
                    static_cast<uint8_t>(bytes_le >> 16), static_cast<uint8_t>(bytes_le >> 24)};
    std::memcpy(dst, b, 4);
}

// Entries 4, 8 and 12 replaced by entry 0, so pixel value 0 needs no test.
inline void snapshot_palette(uint8_t* dst, const uint8_t* src) {
    std::memcpy(dst, src, 16);
    dst[4] = dst[8] = dst[12] = src[0];
}

inline cart_mapper* board_of(const NES* nes) { return nes ? nes->mapper : nullptr; }

}  // namespace

void NES_PPU::begin_frame(uint8_t* pixels, uint32_t pitch) {
    out_pixels = pixels;
    out_pitch = pitch;
    line = 0;
    bg_done_line = 0;
    sprites_done_line = 0;
    bg_dirty = 0;
    sprites_dirty = 0;

    if (pattern_pages_changed) {
        std::memcpy(snap_decoded, decoded_page, sizeof snap_decoded);
        pattern_pages_changed = 0;
    }
    if (nametable_pages_changed) {
        std::memcpy(snap_nametables, page + 8, sizeof snap_nametables);
        nametable_pages_changed = 0;
    }

    snap_vram_addr = vram_addr;
    snap_temp_addr = temp_addr;
    snap_fine_x = fine_x;
    snap_bg_base = bg_pattern_base;
    snap_sprite_base = sprite_pattern_base;
    snapshot_palette(snap_bg_palette, bg_palette);
    snapshot_palette(snap_sprite_palette, sprite_palette);
    snap_sprites_on = regs[1] & 0x10;
    snap_bg_on = regs[1] & 0x08;

    if (regs[1] & 0x18) {
        vram_addr = temp_addr;
        snap_vram_addr = temp_addr;
    }
    if (nes && nes->rom) mapper_number = nes->rom->mapper_number;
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
        snapshot_palette(snap_bg_palette, bg_palette);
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
        snapshot_palette(snap_sprite_palette, sprite_palette);
    }

    if (pattern_pages_changed) {
        std::memcpy(snap_decoded, decoded_page, sizeof snap_decoded);
        pattern_pages_changed = 0;
    }
    if (nametable_pages_changed) {
        std::memcpy(snap_nametables, page + 8, sizeof snap_nametables);
        nametable_pages_changed = 0;
    }

    batch_skip_line();
}

void NES_PPU::batch_skip_line() {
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
        for (int t = 0; t < 33; ++t) {
            const uint32_t tile = nametables[(n >> 10) & 3][n & 0x3FF];
            if (mmc5) {
                const int r = board->mmc5_ppu_query(1, static_cast<int>(n & 0x3FF));
                if (r != 0) group = static_cast<uint32_t>(r) & 0xC;
            }
            const uint32_t h = snap_bg_base + tile * 16 + fine_y;
            const uint8_t* row = patterns[(h >> 10) & 7] + ((h >> 4) & 0x3F) * 16 + fine_y * 2;
            const uint32_t* lut = bg_lut[group >> 2];
            uint8_t* dst = column;
            for (uint32_t i = 0; i < rows; ++i) {
                store4(dst, lut[row[0]]);
                store4(dst + 4, lut[row[1]]);
                row += 2;
                dst += out_pitch;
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

    const uint32_t h = (regs[0] & 0x20) ? 16 : 8;
    const bool clip = sprites_clipped_left();
    for (uint32_t j = 0; j < 64; ++j) {
        const uint8_t* s = sprite_ram + j * 4;
        const uint32_t top = s[0] + 1u;
        if (top >= end || start >= top + h) continue;

        const uint32_t tile = s[1];
        const uint8_t attr = s[2];
        const uint32_t x = s[3];
        uint32_t first = 0;
        if (x < 8 && clip) {
            if (x == 0) continue;
            first = 8 - x;
        }
        const uint32_t bound = x > 248 ? 256 - x : 8;
        const uint32_t row_first = start > top ? start - top : 0;
        const uint32_t row_end = std::min(h, end - top);

        const uint8_t* colours = snap_sprite_palette + ((attr & 3) << 2);
        const uint8_t backdrop = colours[0];
        const bool behind = attr & 0x20;
        const bool flip = attr & 0x40;

        for (uint32_t row = row_first; row < row_end; ++row) {
            const uint32_t r = (attr & 0x80) ? h - 1 - row : row;
            uint32_t m;
            if (h == 8)
                m = snap_sprite_base + tile * 16;
            else
                m = (tile & 0xFE) * 16 + ((tile & 1) ? 0x1000 : 0) + (r >= 8 ? 16 : 0);
            const uint8_t* src = snap_decoded[(m >> 10) & 7] + (m & 0x3F0) + (r & 7) * 2;
            const uint32_t bits = (static_cast<uint32_t>(src[0]) << 8) | src[1];
            if (bits == 0) continue;

            const uint32_t y = top + row;
            uint8_t* dst = out_pixels + y * out_pitch + 8;
            uint32_t* cover = g_sprite_coverage + y * 8;
            for (uint32_t k = first; k < bound; ++k) {
                const uint32_t px = flip ? 7 - k : k;
                const uint32_t p = (bits >> (14 - 2 * px)) & 3;
                if (!p) continue;
                const uint32_t c = x + k;
                const uint32_t bit = 1u << (c & 31);
                if (cover[c >> 5] & bit) continue;
                cover[c >> 5] |= bit;
                if (!behind || dst[c] == backdrop) dst[c] = colours[p];
            }
        }
    }
}

void NES_PPU::test_sprite0_line() {
    const uint8_t* s = sprite_ram;
    const uint32_t top = s[0] + 1u;
    const uint32_t h = (regs[0] & 0x20) ? 16 : 8;
    if (line < top || line >= top + h) return;
    const uint32_t tile = s[1];
    const uint8_t attr = s[2];
    const uint32_t x = s[3];
    uint32_t first = 0;
    if (x < 8 && sprites_clipped_left()) {
        if (x == 0) return;
        first = 8 - x;
    }
    if (!(regs[1] & 0x08)) return;  // no opaque background anywhere

    const uint32_t bound = x > 248 ? 256 - x : 8;
    uint32_t r = line - top;
    if (attr & 0x80) r = h - 1 - r;
    uint32_t m;
    if (h == 8)
        m = sprite_pattern_base + tile * 16;
    else
        m = (tile & 0xFE) * 16 + ((tile & 1) ? 0x1000 : 0) + (r >= 8 ? 16 : 0);
    const uint8_t* src = decoded_page[(m >> 10) & 7] + (m & 0x3F0) + (r & 7) * 2;
    const uint32_t bits = (static_cast<uint32_t>(src[0]) << 8) | src[1];
    if (bits == 0) return;

    // The background pixel under each sprite column, straight from v: the same
    // values the line's 33 decoded tiles would hold there.
    uint8_t* const* nametables = page + 8;
    const uint32_t fine_y = (vram_addr >> 12) & 7;
    const uint32_t n0 = 0x2000 | (vram_addr & 0x0FFF);
    const bool clip_bg = bg_clipped_left();
    for (uint32_t k = first; k < bound; ++k) {
        const uint32_t px = (attr & 0x40) ? 7 - k : k;
        if (((bits >> (14 - 2 * px)) & 3) == 0) continue;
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
        const uint32_t a = bg_pattern_base + t * 16 + fine_y;
        const uint8_t* row = decoded_page[(a >> 10) & 7] + ((a >> 4) & 0x3F) * 16 + fine_y * 2;
        const uint32_t bw = (static_cast<uint32_t>(row[0]) << 8) | row[1];
        if ((bw >> (14 - 2 * (sx & 7))) & 3) {
            regs[2] |= 0x40;
            return;
        }
    }
}
