#pragma once
// The picture processing unit as the CPU and the boards see it: registers
// $2000-$2007, the PPU address space in twelve 1 KB pages, pattern and
// name-table RAM, palettes, sprite RAM, and the decoded copy of every
// pattern page that the renderers read.
#include <cstdint>

class NES;

// Converts `count` 16-byte planar tiles into the decoded form: per row two
// bytes of four 2-bit pixels, leftmost pixel in the top bits, each pixel
// (high-plane bit << 1) | low-plane bit.
void decode_chr_tiles(uint32_t count, const uint8_t* planar, uint8_t* decoded);

class NES_PPU {
public:
    // Layout of vram: eight 1 KB pattern-RAM banks, then four 1 KB name-table RAM banks.
    static constexpr uint32_t kPatternRamBytes = 0x2000;
    static constexpr uint32_t kNametableRamOffset = kPatternRamBytes;
    static constexpr uint32_t kNametableRamBytes = 0x1000;

    // Power-on state; the machine calls it on every reset, before the board's.
    void reset();
    // 0 horizontal, 1 vertical, anything else four-screen.
    void set_mirroring(int kind);
    // CPU access of $2000-$3FFF; only address & 7 matters.
    uint8_t read_register(uint16_t address);
    void write_register(uint16_t address, uint8_t value);
    // The $2007 write.
    void write_vram(uint8_t value);
    // Re-decodes one planar byte of a pattern page.
    void update_tile_cache(uint16_t address, uint8_t value);
    // Frame start for the frame loop: line 0, v = t while rendering is on,
    // the ROM's mapper number.
    void start_frame(uint8_t rom_mapper_number);

    bool bg_clipped_left() const { return (regs[1] & 0x02) == 0; }
    bool sprites_clipped_left() const { return (regs[1] & 0x04) == 0; }

    // Members in this order; all zero when the PPU is made.
    uint8_t* page[12] = {};  // 0-7 pattern pages, 8-11 name tables $2000/$2400/$2800/$2C00
    uint8_t bg_palette[16] = {};
    uint8_t sprite_palette[16] = {};
    uint8_t sprite_ram[256] = {};
    uint8_t chr_is_rom = 0;  // 1: $2007 writes to the pattern space are dropped
    NES* nes = nullptr;
    uint8_t regs[8] = {};  // regs[2] is the status byte; the rest the last CPU writes
    uint8_t dma_page = 0;
    uint8_t page_is_rom[8] = {};
    uint8_t vram[kPatternRamBytes + kNametableRamBytes] = {};
    uint16_t bg_pattern_base = 0;
    uint16_t sprite_pattern_base = 0;
    uint16_t addr_increment = 0;  // 0 until the first $2000 write
    uint16_t vram_addr = 0;       // v
    uint16_t temp_addr = 0;       // t
    uint8_t fine_x = 0;
    uint8_t write_toggle = 0;
    uint8_t oam_addr = 0;
    uint8_t read_buffer = 0;
    uint32_t line = 0;
    uint8_t* decoded_page[8] = {};
    uint8_t decoded_vram[8192] = {};

    // --- renderer state and entry points ---
    // Scanline-exact renderer (core/scanline_renderer.cpp).
    void render_line(uint8_t* out);  // out: the frame-buffer line (272 bytes)
    void skip_line();
    void render_bg_line(uint8_t* out);
    void render_sprites_line(uint8_t* out);

    // Batched renderer (core/batched_renderer.cpp).
    void begin_frame(uint8_t* pixels, uint32_t pitch);
    void batch_line();
    void batch_skip_line();
    void flush_bg();
    void flush_sprites();
    void test_sprite0_line();
    // Takes the page pointers that changed since the last snapshot.
    void snapshot_pages();

    uint8_t* snap_nametables[4] = {};
    uint8_t* snap_decoded[8] = {};
    uint32_t bg_done_line = 0;
    uint32_t sprites_done_line = 0;
    uint32_t snap_bg_base = 0;
    uint32_t snap_sprite_base = 0;
    uint16_t snap_vram_addr = 0;
    uint16_t snap_temp_addr = 0;
    uint8_t snap_fine_x = 0;
    // The next six are also used by the register code and the boards.
    uint8_t mapper_number = 0;
    uint8_t snap_bg_on = 0;
    uint8_t snap_sprites_on = 0;
    uint8_t pattern_pages_changed = 0;
    uint8_t nametable_pages_changed = 0;
    uint8_t bg_dirty = 0;
    uint8_t sprites_dirty = 0;
    uint8_t snap_bg_palette[16] = {};
    uint8_t snap_sprite_palette[16] = {};
    uint8_t* out_pixels = nullptr;
    uint32_t out_pitch = 0;
    uint8_t line_flags[272] = {};
    uint8_t probe_line[272] = {};

    // Shared by both renderers (core/scanline_renderer.cpp).
    // Vertical step of v at the end of a rendered line.
    static uint16_t step_vertical(uint16_t v) {
        if ((v & 0x7000) != 0x7000) return static_cast<uint16_t>(v + 0x1000);
        v &= static_cast<uint16_t>(~0x7000);
        uint32_t coarse_y = (v >> 5) & 0x1F;
        if (coarse_y == 29) {
            coarse_y = 0;
            v ^= 0x0800;
        } else if (coarse_y == 31) {
            coarse_y = 0;
        } else {
            ++coarse_y;
        }
        return static_cast<uint16_t>((v & ~0x03E0u) | (coarse_y << 5));
    }
    // Horizontal copy of t into v at the start of a rendered line.
    static uint16_t copy_horizontal(uint16_t v, uint16_t t) {
        return static_cast<uint16_t>((v & ~0x041Fu) | (t & 0x041Fu));
    }
    // Palette bits (0, 4, 8 or 12) of the tile at name-table address n.
    static uint32_t attribute_bits(uint8_t* const* nametables, uint32_t n) {
        const uint32_t a = 0x23C0 | (n & 0x0C00) | ((n >> 4) & 0x38) | ((n >> 2) & 0x07);
        const uint8_t byte = nametables[(a >> 10) & 3][a & 0x3FF];
        const uint32_t shift = ((n >> 4) & 4) | (n & 2);
        return ((byte >> shift) & 3u) << 2;
    }
    // Name-table address of the next tile to the right, staying in $2000-$2FFF.
    static uint32_t next_tile(uint32_t n) {
        return (n & 0x1F) == 0x1F ? ((n & ~0x1Fu) ^ 0x400u) : n + 1;
    }
    // Rebuilds bg_lut when the 16 colours (entries 4, 8 and 12 equal to 0) changed.
    void refresh_bg_lut(const uint8_t* colours);
    uint32_t sprite_height() const { return (regs[0] & 0x20) ? 16 : 8; }
    // True when the current line lies within sprite 0's rows.
    bool sprite0_on_line() const;

    // Sprite overflow: status bit 5 is set from the first line, drawn or not,
    // with rendering on and more than eight sprites evaluated on it (those
    // drawn on the next line); the frame loop clears it at the end of
    // vertical blank. The lines come from a count of OAM (one bit a line),
    // rebuilt when OAM or the sprite height changes and at every frame start,
    // so the per-line cost is one bit test.
    void note_sprite_overflow() {
        if (!(regs[1] & 0x18) || line >= 240) return;
        if (overflow_stale || overflow_height != sprite_height()) count_overflow_lines();
        if ((overflow_lines[line >> 5] >> (line & 31)) & 1u) regs[2] |= 0x20;
    }
    // Whoever writes sprite_ram says so ($2004, sprite DMA, state restore).
    void sprite_ram_changed() { overflow_stale = 1; }
    void count_overflow_lines();
    uint32_t overflow_lines[8] = {};  // bit (line & 31) of word line >> 5
    uint32_t overflow_height = 0;
    uint8_t overflow_stale = 1;

    // Four 2-bit pixels (one decoded byte) of palette group g as four frame bytes.
    uint32_t bg_lut[4][256] = {};
    uint8_t bg_lut_colours[16] = {};
    uint8_t bg_lut_valid = 0;
    // --- end of renderer state ---

    // CHR ROM of the loaded image (raw and decoded), taken at reset: $2007
    // writes never land on a page that points into either.
    const uint8_t* chr_rom_begin = nullptr;
    const uint8_t* chr_rom_end = nullptr;
    const uint8_t* chr_decoded_begin = nullptr;
    const uint8_t* chr_decoded_end = nullptr;

private:
    static bool inside(const uint8_t* p, const uint8_t* begin, const uint8_t* end) {
        const auto x = reinterpret_cast<uintptr_t>(p);
        return x >= reinterpret_cast<uintptr_t>(begin) && x < reinterpret_cast<uintptr_t>(end);
    }
    bool in_chr_rom(const uint8_t* p) const {
        return inside(p, chr_rom_begin, chr_rom_end) || inside(p, chr_decoded_begin, chr_decoded_end);
    }
};
