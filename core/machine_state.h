#pragma once
// What a save state holds of the machine beyond the standard BASR fields (it goes
// in the extension of that block): the game it belongs to, where the CPU stands in
// the frame and in its interrupts, the machine's own I/O latches, and the PPU's
// internal latches. Without it a loaded machine runs a few cycles off the one that
// saved, loses the frame interrupt and resumes a VRAM upload at the wrong address.
#include <cstdint>
#include <string>

class NES;
class board_state;

struct machine_extras {
    uint32_t game_crc = 0;  // rom_image::crc of the game that saved

    // CPU
    uint8_t irq_pending = 0;
    uint8_t jammed = 0;
    uint32_t total_cycles = 0;
    int32_t stall_cycles = 0;

    // The machine
    uint8_t last_4017 = 0;
    uint8_t strobe = 0;
    uint8_t pad1_shift = 0;
    uint8_t pad2_shift = 0;
    uint8_t pending_irq_sources = 0;
    uint32_t ideal_cycles_bits = 0;  // NES::ideal_cycles as its float bits
    int32_t executed_cycles = 0;

    // PPU (regs 0 and 1 are in the standard block)
    uint8_t ppu_regs[6] = {};  // $2002-$2007: the status byte and the last writes
    uint16_t vram_addr = 0;     // v
    uint8_t write_toggle = 0;
    uint8_t read_buffer = 0;
    uint8_t dma_page = 0;
    uint16_t ppu_line = 0;

    // The machine as it stands.
    static machine_extras of(const NES& nes);
    // The one field list of save and restore.
    void fields(board_state& s);
    // Empty when a running machine can hold these values, else why not. Values
    // the frame loop would turn into undefined arithmetic or endless runs are
    // refused rather than mended.
    std::string check() const;
    // Onto the machine, after the standard BASR fields are in.
    void apply(NES& nes) const;
};
