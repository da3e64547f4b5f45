#pragma once
// The smaller Konami boards: VRC3 (mapper 73: 16 KB PRG and a 16-bit CPU-cycle counter),
// VRC1 (mapper 75: three 8 KB PRG windows, two 4 KB CHR banks with a fifth bit in the
// mirroring register; mapper 151 is the same chip without that register) and VRC7
// (mapper 85: three 8 KB PRG windows, eight 1 KB CHR banks from ROM or pattern RAM,
// mirroring, the VRC line counter and the FM sound chip's two ports).
#include <cstdint>

#include "core/cart_mapper.h"
#include "mappers/vrc_irq_counter.h"

// ---- 73: VRC3
class cart_mapper_073 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t irq_control;   // the last $C000 write; bit 1 counts
    uint32_t irq_counter;  // 16 bits, loaded a nibble at a time
};

// ---- 75: VRC1
class cart_mapper_075 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint8_t chr_bank[2];  // 4 KB banks at $0000 and $1000: bits 0-3 from $E000/$F000, bit 4 from $9000

private:
    void map_half(int half) { set_chr_4k(half, chr_bank[half]); }
};

// ---- 151: VRC1 on arcade boards, no mirroring register
class cart_mapper_151 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

// ---- 85: VRC7
class cart_mapper_085 : public vrc_irq_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
};
