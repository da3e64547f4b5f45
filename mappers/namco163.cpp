/*
 * Runs the Namco 163 board. The reset picks a variant from the ROM checksum. Writes at $8000-$FFFF
 * place PRG pages, pattern pages and name tables, and the $F800 and $4800 ports pass sound-chip
 * traffic on to the expansion audio. In variant 2, each data-port access also reads or writes the
 * battery RAM copy of the sound RAM at sound_address, which next_sound_byte moves on when bit 7 is
 * set. While enabled, on_scanline adds one line's cycles to the 15-bit counter. When
 * line_step::up_fires reports that it fires, the counter is pinned at 0x7FFF and the CPU IRQ is
 * raised.
 */
#include "mappers/namco163.h"

#include "core/apu_core.h"
#include "core/board_state.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "mappers/expansion_sound.h"
#include "mappers/line_step_counter.h"
#include "mappers/register_bits.h"

namespace {

// This game's counter steps 112 cycles a line, the others a line rounded down.
constexpr uint32_t kOtherStepCrc = 0x761CCFB5;
constexpr uint32_t kOtherStepCycles = 112;
// The games that keep save data in the sound RAM.
constexpr uint32_t kSoundRamSaveCrcs[] = {0x96533999, 0x429FD177, 0xDD454208, 0xB1B9E187, 0xAF15338F};

constexpr uint16_t kAddressPort = 0xF800;
constexpr uint16_t kDataPort = 0x4800;
// Bank values from here on select RAM instead of CHR ROM.
constexpr uint8_t kFirstRamValue = 0xE0;

}  // namespace

uint8_t* cart_mapper_019::battery() const { return battery_ram_of(nes); }

void cart_mapper_019::reset() {
    // The checksum tests run in this order, so a ROM in the save list ends as variant 2 even if it
    // also matched kOtherStepCrc.
    variant = rom->crc == kOtherStepCrc ? 1 : 0;
    for (uint32_t crc : kSoundRamSaveCrcs)
        if (rom->crc == crc) variant = 2;
    select_expansion(*this, APU_EXT_N163);
    reset_prg_ends();
    // The eight pattern pages start on the last 8 KB of CHR ROM; a board with fewer than eight CHR
    // pages is left as it is here.
    if (chr_page_count >= 8)
        for (int k = 0; k < 8; ++k) set_chr_page(k, chr_page_count - 8 + static_cast<uint32_t>(k));
    chr_rom_low = chr_rom_high = 0;
    sound_address = 0;
    irq_enable = 0;
    irq_counter = 0;
    if (variant == 2) sound_ram.take(battery());
}

// variant follows the ROM, which the reset before a load has taken.
void cart_mapper_019::state_fields(board_state& s) {
    s.flag(chr_rom_low);
    s.flag(chr_rom_high);
    s.u8(sound_address);
    s.flag(irq_enable);
    // In variants 1 and 2 a $5800 write can leave 0x7FFF + 1 = 0x8000, so the stored range reaches
    // one past 15 bits.
    s.upto(irq_counter, 2, 0x8000, 0x7FFF);
}

void cart_mapper_019::state_restored(bool) {
    // Repeats the reset's link to the battery RAM after a load, since the state brings back the
    // battery RAM that variant 2's sound bytes live in.
    if (variant == 2) sound_ram.take(battery());
}

uint32_t cart_mapper_019::next_sound_byte() {
    // Example: sound_address 0x85 gives byte 5 and leaves 0x86; 0xFF gives byte 0x7F and wraps to
    // 0x80, staying inside 128 bytes with auto-increment still set; 0x05 gives 5 and stays.
    const uint32_t at = sound_address & 0x7F;
    if (sound_address & 0x80) sound_address = static_cast<uint8_t>((sound_address + 1) | 0x80);
    return at;
}

uint8_t cart_mapper_019::read_4018_5fff(uint16_t address) {
    if (address == kDataPort) {
        apu_core* core = sound_core();
        // The chip's own address moves with the read, in variant 2 as well.
        const uint8_t queued = core ? apu_ext_read(kDataPort) : 0;
        return variant == 2 ? sound_ram.read(battery(), next_sound_byte()) : queued;
    }
    switch (address & 0xF800) {
    // $5000-$57FF read the counter's low byte and $5800-$5FFF its upper seven bits; any other
    // address returns its own high byte.
    case 0x5000: return static_cast<uint8_t>(irq_counter);
    case 0x5800: return static_cast<uint8_t>((irq_counter >> 8) & 0x7F);
    default: return static_cast<uint8_t>(address >> 8);
    }
}

void cart_mapper_019::write_4018_5fff(uint16_t address, uint8_t value) {
    if (address == kDataPort) {
        if (variant == 2) sound_ram.write(battery(), next_sound_byte(), value);
        // Forwarded in variant 2 too: the chip plays from its own copy of the RAM.
        forward_expansion(*this, kDataPort, value);
        return;
    }
    switch (address & 0xF800) {
    case 0x5000: register_bits::set_byte(irq_counter, 0, value); break;
    case 0x5800:
        irq_enable = value >> 7;
        // Keeps the low byte and replaces bits 8-14. Example: counter 0x0034 and value 0x85 give
        // enable 1 and counter 0x0534.
        irq_counter = (irq_counter & 0xFF) | (uint32_t{value & 0x7Fu} << 8);
        if (variant != 0) ++irq_counter;
        break;
    default: break;
    }
}

void cart_mapper_019::write_6000_7fff(uint16_t address, uint8_t) {
    if (variant == 2) sound_ram.keep(battery(), address);
}

void cart_mapper_019::write_8000_ffff(uint16_t address, uint8_t value) {
    const uint16_t reg = address & 0xF800;
    if (reg < 0xC000) {
        // $8000-$B800: pattern page k.
        const int k = (reg - 0x8000) >> 11;
        const uint8_t rom_only = k < 4 ? chr_rom_low : chr_rom_high;
        // A value from 0xE0 up maps pattern page k to RAM bank k, not to the value, unless that
        // half is locked to ROM.
        if (value < kFirstRamValue || rom_only)
            set_chr_page(k, value);
        else
            set_vram_page(k, k);
        return;
    }
    if (reg < 0xE000) {
        // $C000-$D800: name table k.
        const int k = (reg - 0xC000) >> 11;
        if (value < kFirstRamValue)
            set_nametable_chr(k, value);
        else
            set_vram_page(8 + k, value & 1);
        ppu->nametable_pages_changed = 1;
        return;
    }
    switch (reg) {
    case 0xE000: set_prg_page_8000(value & 0x3F); break;
    case 0xE800:
        set_prg_page_a000(value & 0x3F);
        // Bits 6 and 7 set the ROM locks of the lower and upper pattern halves, which later
        // $8000-$B800 writes test.
        chr_rom_low = (value >> 6) & 1;
        chr_rom_high = value >> 7;
        break;
    case 0xF000: set_prg_page_c000(value & 0x3F); break;
    default:
        // $F800 is matched exactly; other addresses in $F800-$FFFF do nothing.
        if (address != kAddressPort) break;
        // Variant 2 keeps its own copy of the address, because its data port reads and writes
        // battery bytes through it.
        if (variant == 2) sound_address = value;
        forward_expansion(*this, kAddressPort, value);
        break;
    }
}

void cart_mapper_019::on_scanline(int) {
    if (!irq_enable) return;
    // Variant 1 adds 112 cycles a line; the others add a line's cycles rounded down.
    const uint32_t step = variant == 1 ? kOtherStepCycles : line_step::kLineCyclesRoundedDown;
    if (!line_step::up_fires(irq_counter, step, 0x7FFF - step)) return;
    irq_counter = 0x7FFF;
    cpu_irq();
}
