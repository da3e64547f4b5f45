#pragma once
// Konami VRC2 and VRC4: mappers 21, 22, 23 and 25. The chips are alike; the boards
// differ in which CPU address lines reach the register selects, so each board's decode
// is a table: the write address is ANDed with the board's mask and looked up.
// Two 8 KB PRG windows (the last 16 KB fixed), eight 1 KB CHR banks each loaded as
// two nibbles, a mirroring register and (VRC4) an 8-bit line counter.
#include <cstdint>
#include <span>

#include "core/cart_mapper.h"
#include "mappers/vrc_irq_counter.h"

namespace vrc24 {

enum class op : uint8_t {
    prg0,         // 8 KB page at $8000 (or $C000 in the swapped PRG mode)
    prg1,         // 8 KB page at $A000
    prg_control,  // the PRG mode register
    prg_swap,     // mapper 25's swap register
    mirroring,
    chr_lo,       // low nibble of CHR register `page`
    chr_hi,       // high nibble of CHR register `page`
    latch_lo,
    latch_hi,
    irq_control,
    irq_ack,
};

struct row {
    uint16_t address;  // after the mask
    op what;
    uint8_t page;      // CHR register / pattern page for the CHR operations
};

struct decoding {
    uint16_t mask;
    std::span<const row> rows;
    // The row of a written address; null when the board decodes nothing there.
    const row* find(uint16_t address) const;
};

extern const decoding kDecode21;
extern const decoding kDecode22;
extern const decoding kDecode23;  // under the usual mask (0xFFFF); the board may narrow it
extern const decoding kDecode25;

}  // namespace vrc24

// What the VRC4 boards (21, 23, 25) share: the nibble-loaded CHR registers and IRQ latch,
// the mirroring register and the counter's control and acknowledge.
class vrc4_board : public vrc_irq_board {
public:
    void state_fields(board_state& s) override;

    uint8_t chr_regs[8];

protected:
    // Runs one of the shared operations; false for the operations the board owns.
    bool shared_op(const vrc24::row& r, uint8_t value);
    // The 21/23 counter: on firing it reloads and acknowledges itself.
    void count_line_and_acknowledge();
};

// ---- 21: VRC4 with the address mask 0xF0CF; the reset maps no CHR
class cart_mapper_021 : public vrc4_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t prg_control;  // the whole value last written; bit 1 sends PRG0 to $C000
};

// ---- 22: VRC2 without IRQ, exact addresses, CHR registers one bit up
class cart_mapper_022 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint8_t chr_regs[8];  // nibble-loaded; pattern page i shows 1 KB bank chr_regs[i] >> 1
};

// ---- 23: VRC2/VRC4 on exact addresses, or with the mask 0xF00C for one game
class cart_mapper_023 : public vrc4_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t prg_control;    // bit 1 of the last PRG mode write
    uint32_t address_mask;  // ANDed with every write address before the decode
};

// ---- 25: VRC4 with the mask 0xF00F, a swap register for the two PRG windows and a
// ---- counter that fires at 0 for three games
class cart_mapper_025 : public vrc4_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t irq_quirk;
    uint8_t prg_8000;  // page of the switchable window
    uint8_t prg_c000;  // page of the other window, n - 2 after reset
    uint8_t prg_swap;  // bit 1 exchanges the two windows
};
