// PPU registers, video memory, mirroring and the decoded-tile cache.
#include <cstring>

#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"

namespace {

// Spreads bit k of an 8-bit value to bit 2k of a 16-bit value: the low-plane
// bits of a row in the decoded layout (pixel 0 in bits 15-14).
inline uint16_t spread_bits(uint8_t v) {
    // Each step halves the gap between bits: v=0x0B (bits 0, 1, 3) becomes 0x45 (bits 0, 2, 6).
    uint32_t x = v;
    x = (x | (x << 4)) & 0x0F0F;
    x = (x | (x << 2)) & 0x3333;
    x = (x | (x << 1)) & 0x5555;
    return static_cast<uint16_t>(x);
}

}  // namespace

// Turns count 16-byte planar tiles (eight low-plane rows, then eight high-plane rows) into 16-bit
// rows stored high byte first. Pixel 0's two bits sit on top, with the high-plane bit above the
// low one. Both buffers must hold count*16 bytes.
void decode_chr_tiles(uint32_t count, const uint8_t* planar, uint8_t* decoded) {
    for (uint32_t t = 0; t < count; ++t) {
        for (int r = 0; r < 8; ++r) {
            const uint16_t w = static_cast<uint16_t>(spread_bits(planar[r]) | (spread_bits(planar[r + 8]) << 1));
            decoded[2 * r] = static_cast<uint8_t>(w >> 8);
            decoded[2 * r + 1] = static_cast<uint8_t>(w);
        }
        planar += 16;
        decoded += 16;
    }
}

// Clears the registers, sprite memory, palettes and video memory, and maps pattern pages 0 to 7
// onto 1 KiB slices of vram and decoded_vram. Name-table pages 8 to 11 are set from the header's
// mirroring bits.
void NES_PPU::reset() {
    std::memset(regs, 0, sizeof regs);
    dma_page = 0;
    std::memset(sprite_ram, 0, sizeof sprite_ram);
    sprite_ram_changed();
    std::memset(bg_palette, 0, sizeof bg_palette);
    std::memset(sprite_palette, 0, sizeof sprite_palette);
    std::memset(line_flags, 0, sizeof line_flags);
    std::memset(vram, 0, sizeof vram);
    std::memset(page_is_rom, 0, sizeof page_is_rom);
    std::memset(decoded_vram, 0, sizeof decoded_vram);
    for (int i = 0; i < 8; ++i) {
        page[i] = vram + i * 1024;
        decoded_page[i] = decoded_vram + i * 1024;
    }
    for (int i = 8; i < 12; ++i) page[i] = nullptr;

    bg_pattern_base = 0;
    sprite_pattern_base = 0;
    addr_increment = 0;
    vram_addr = 0;
    temp_addr = 0;
    fine_x = 0;
    write_toggle = 0;
    oam_addr = 0;
    read_buffer = 0;
    line = 0;

    // With no machine or no image, mirroring falls back to horizontal and both CHR ranges stay
    // null.
    const rom_image* rom = nes ? nes->rom : nullptr;
    chr_rom_begin = chr_rom_end = nullptr;
    chr_decoded_begin = chr_decoded_end = nullptr;
    int kind = 0;
    if (rom) {
        const uint8_t flags = rom->header[6];
        kind = (flags & 0x08) ? 2 : (flags & 0x01) ? 1 : 0;
        if (rom->chr) {
            chr_rom_begin = rom->chr;
            chr_rom_end = rom->chr + rom->chr_size();
        }
        if (rom->chr_decoded) {
            chr_decoded_begin = rom->chr_decoded;
            chr_decoded_end = rom->chr_decoded + rom->chr_size();
        }
    }
    set_mirroring(kind);

    out_pixels = nullptr;
    pattern_pages_changed = 0;
    // The snapshots and change flags are set after set_mirroring, which raises
    // nametable_pages_changed; they start equal to the live pages, so nothing reads as changed.
    std::memcpy(snap_decoded, decoded_page, sizeof snap_decoded);
    nametable_pages_changed = 0;
    std::memcpy(snap_nametables, page + 8, sizeof snap_nametables);
    snap_vram_addr = 0;
    snap_temp_addr = 0;
    snap_fine_x = 0;
}

// Points the name-table pages ($2000, $2400, $2800, $2C00) at 1 KiB banks. Kind 0 shares a bank
// between the top two and another between the bottom two, kind 1 shares one between the left two
// and another between the right two, and any other value gives each page its own bank.
void NES_PPU::set_mirroring(int kind) {
    uint8_t* nt = vram + kNametableRamOffset;
    uint8_t* b0 = nt;
    uint8_t* b1 = nt + 1024;
    switch (kind) {
    case 0:  // horizontal
        page[8] = b0;
        page[9] = b0;
        page[10] = b1;
        page[11] = b1;
        break;
    case 1:  // vertical
        page[8] = b0;
        page[9] = b1;
        page[10] = b0;
        page[11] = b1;
        break;
    default:  // four-screen
        page[8] = b0;
        page[9] = b1;
        page[10] = nt + 2048;
        page[11] = nt + 3072;
        break;
    }
    nametable_pages_changed = 1;
}

void NES_PPU::start_frame(uint8_t rom_mapper_number) {
    line = 0;
    // The scroll address reloads only when background or sprites are on (mask bits 3 or 4).
    if (regs[1] & 0x18) vram_addr = temp_addr;
    mapper_number = rom_mapper_number;
    sprite_ram_changed();
}

// Reading status clears its bit 7 and the $2005/$2006 write toggle; registers other than 2 and 7
// return what was last written.
uint8_t NES_PPU::read_register(uint16_t address) {
    const int n = address & 7;
    if (n == 2) {
        const uint8_t status = regs[2];
        regs[2] = static_cast<uint8_t>(status & 0x7F);
        write_toggle = 0;
        return status;
    }
    if (n != 7) return regs[n];

    uint32_t a = vram_addr & 0x3FFF;
    // The step is 1 or 32, set by control bit 2; it stays 0 after reset until control is written.
    vram_addr = static_cast<uint16_t>(vram_addr + addr_increment);
    // Palette bytes come at once, and the buffer is still refilled: from the
    // name-table byte under the palette address ($3Fxx reads $2Fxx into it).
    const bool palette = a >= 0x3F00;
    const uint8_t out = palette ? ((a & 0x10) ? sprite_palette[a & 0xF] : bg_palette[a & 0xF]) : read_buffer;
    if (a >= 0x3000) a &= 0x2FFF;
    const uint8_t* p = page[a >> 10];
    read_buffer = p ? p[a & 0x3FF] : 0;
    return out;
}

void NES_PPU::write_register(uint16_t address, uint8_t value) {
    const int n = address & 7;
    if (n == 2) return;  // the status byte ignores CPU writes
    regs[n] = value;
    switch (n) {
    case 0: {
        bg_pattern_base = (value & 0x10) ? 0x1000 : 0;
        sprite_pattern_base = (value & 0x08) ? 0x1000 : 0;
        const uint16_t old_t = temp_addr;
        temp_addr = static_cast<uint16_t>((temp_addr & ~0x0C00) | ((value & 3) << 10));
        addr_increment = (value & 0x04) ? 32 : 1;
        // Bits 0-1 went into temp_addr bits 10-11. The dirty flags rise only when a base differs
        // from its snapshot or temp_addr changed.
        if (bg_pattern_base != snap_bg_base || temp_addr != old_t) bg_dirty = 1;
        if (sprite_pattern_base != snap_sprite_base) sprites_dirty = 1;
        break;
    }
    case 1:
        if ((value & 0x08) != snap_bg_on) bg_dirty = 1;
        if ((value & 0x10) != snap_sprites_on) sprites_dirty = 1;
        break;
    case 3:
        oam_addr = value;
        break;
    case 4:
        sprite_ram[oam_addr] = value;
        // The uint8_t cast wraps the sprite address from 255 to 0.
        oam_addr = static_cast<uint8_t>(oam_addr + 1);
        sprite_ram_changed();
        break;
    case 5: {
        const uint16_t old_t = temp_addr;
        if (write_toggle == 0) {
            const uint8_t old_x = fine_x;
            // On the first write, coarse X goes into temp bits 0-4 and fine X is kept apart; 0x7D
            // gives coarse 15 and fine 5.
            temp_addr = static_cast<uint16_t>((temp_addr & ~0x001F) | (value >> 3));
            fine_x = value & 7;
            if (temp_addr != old_t || fine_x != old_x) bg_dirty = 1;
        } else {
            // On the second write, fine Y goes to bits 12-14 and coarse Y to bits 5-9, while
            // coarse X and the name-table bits are kept; 0x7D adds 0x1E0 and 0x5000.
            temp_addr = static_cast<uint16_t>((temp_addr & 0x8C1F) | ((value & 0xF8) << 2) | ((value & 7) << 12));
            if (temp_addr != old_t) bg_dirty = 1;
        }
        write_toggle ^= 1;
        break;
    }
    case 6:
        if (write_toggle == 0) {
            // The first write puts six bits into temp bits 8-13 and clears bit 14; the second sets
            // the low byte and only then copies temp into vram_addr.
            temp_addr = static_cast<uint16_t>(((value & 0x3F) << 8) | (temp_addr & 0xFF));
        } else {
            temp_addr = static_cast<uint16_t>((temp_addr & 0xFF00) | value);
            vram_addr = temp_addr;
        }
        bg_dirty = 1;
        write_toggle ^= 1;
        break;
    case 7:
        write_vram(value);
        break;
    default:
        break;
    }
}

void NES_PPU::write_vram(uint8_t value) {
    uint32_t a = vram_addr & 0x3FFF;
    vram_addr = static_cast<uint16_t>(vram_addr + addr_increment);

    if (a < 0x3F00) {
        // Clearing bit 12 folds $3000-$3EFF onto $2000-$2EFF, so $3123 becomes $2123.
        if (a >= 0x3000) a &= 0xEFFF;
        uint8_t* p = page[a >> 10];
        // Cartridges cannot write ROM: a page that points into the image's CHR
        // (as raw or decoded bytes) keeps its contents whatever chr_is_rom says.
        if (!p || in_chr_rom(p)) return;
        if (a >= 0x2000) {
            p[a & 0x3FF] = value;
            return;
        }
        // A pattern write is dropped when CHR is ROM or the decoded page lies in the image's
        // decoded CHR; otherwise the raw byte and its decoded copy change together.
        if (chr_is_rom || in_chr_rom(decoded_page[a >> 10])) return;
        p[a & 0x3FF] = value;
        update_tile_cache(static_cast<uint16_t>(a), value);
        return;
    }

    const uint8_t c = value & 0x3F;
    const uint32_t i = a & 0xF;
    // Index 0 of either set ($3F00 or $3F10) is the shared backdrop, so both palettes take it and
    // both layers are marked whether or not it changed.
    if (i == 0) {
        bg_palette[0] = c;
        sprite_palette[0] = c;
        bg_dirty = 1;
        sprites_dirty = 1;
    } else if (a & 0x10) {
        if (sprite_palette[i] != c) {
            sprite_palette[i] = c;
            sprites_dirty = 1;
        }
    } else if (bg_palette[i] != c) {
        bg_palette[i] = c;
        bg_dirty = 1;
    }
}

// Rewrites one plane of one decoded row. Address bits 4-9 pick the tile in the page, bits 0-2 the
// row and bit 3 the plane. For example, $0123 lands at offset 0x126 in the low plane, which keeps
// the odd (high-plane) bits.
void NES_PPU::update_tile_cache(uint16_t address, uint8_t value) {
    uint8_t* d = decoded_page[(address >> 10) & 7];
    if (!d) return;
    d += (address & 0x3F0) + (address & 7) * 2;
    uint16_t w = static_cast<uint16_t>((d[0] << 8) | d[1]);
    if ((address & 8) == 0)
        w = static_cast<uint16_t>((w & 0xAAAA) | spread_bits(value));
    else
        w = static_cast<uint16_t>((w & 0x5555) | (spread_bits(value) << 1));
    d[0] = static_cast<uint8_t>(w >> 8);
    d[1] = static_cast<uint8_t>(w);
}
