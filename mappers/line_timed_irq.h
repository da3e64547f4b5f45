#pragma once
// Boards whose IRQ is timed in whole lines of the frame rather than by a count the game
// loads: mappers 40, 42, 50, 117 and 160. Each counts or compares every on_scanline
// call (all lines of the frame, shown or not) and raises a plain cpu_irq, which the CPU
// drops while its I flag is set.
#include <cstdint>

#include "core/cart_mapper.h"

// ---- 40: PRG ROM at $6000, an IRQ 37 lines after each arming
class cart_mapper_040 : public cart_mapper {
public:
    // Lines from an arming write to its IRQ.
    static constexpr uint32_t kArmedLines = 37;

    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t irq_enabled;      // 1 from a $A000 write until a $8000 write
    uint32_t irq_lines_left;  // 0-37; stays at 0 once the IRQ has fired
};

// ---- 42: a switchable PRG ROM page at $6000, an IRQ 215 lines after enabling
class cart_mapper_042 : public cart_mapper {
public:
    static constexpr uint8_t kIrqLines = 215;

    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t irq_counter;  // 0-215, kept across resets
    uint8_t irq_enabled;  // kept across resets
};

// ---- 50: registers in $4020-$5FFF, an IRQ at line 21 of every frame while enabled
class cart_mapper_050 : public cart_mapper {
public:
    static constexpr int kIrqLine = 21;

    void reset() override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t irq_enabled;
};

// The bank registers mappers 117 and 160 share: 8 KB PRG at $8000 / $A000 / $C000
// ($8000-$8002) and 1 KB CHR pages 0-7 at chr_base..chr_base + 7.
class bank_regs_prg8_chr1 : public cart_mapper {
protected:
    // Handles a write to one of those registers and returns true; any other address
    // returns false and changes nothing.
    bool write_bank_register(uint16_t address, uint8_t value, uint16_t chr_base);
};

// ---- 117: an IRQ at the line number the game writes, once per write
class cart_mapper_117 : public bank_regs_prg8_chr1 {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t irq_line;
    uint8_t irq_armed;    // the value written with the line; cleared when the IRQ fires
    uint8_t irq_enabled;  // bit 0 of the last $E000 write
};

// ---- 160: an up-counter of all lines, and CHR layouts the board maps at fixed lines
class cart_mapper_160 : public bank_regs_prg8_chr1 {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    // The reset clears these four, in this order.
    uint8_t irq_enabled;
    uint8_t irq_counter;
    uint8_t irq_reload;
    uint8_t chr_layout;  // 0-6, from the values written to $9000

private:
    void apply_layout_at(int line);
};
