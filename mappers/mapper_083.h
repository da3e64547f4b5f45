#pragma once
// Mapper 83: an outer PRG block register that also maps a 16 KB pair, three 8 KB PRG
// registers, eight CHR registers acting in 2 KB or 1 KB units by a mode register, a
// scratch byte read back in $5100-$51FF and its mirrors, and a 16-bit CPU-cycle counter
// stepped by one line of CPU time per on_scanline call.
#include <cstdint>

#include "core/cart_mapper.h"

class cart_mapper_083 : public cart_mapper {
public:
    void reset() override;
    uint8_t read_4018_5fff(uint16_t address) override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void on_scanline(int line) override;
    void state_fields(board_state& s) override;

    uint8_t outer_bank;  // bits 4-5: the 256 KB PRG block
    uint8_t mode;        // bits 4-5: CHR granularity
    uint8_t scratch;
    uint32_t irq_counter;  // 16 bits, loaded a byte at a time
    uint8_t irq_enabled;

private:
    void write_chr_register(unsigned k, uint8_t value);
};
