#pragma once
// MMC3 multicarts: mappers 44, 45, 47, 49 and 52. An inner MMC3 works as usual; outer
// registers choose a game's block of PRG and CHR and bound the inner bank numbers to it.
// All are the MMC3 model inside and count lines with its counter (47 with the "new
// count is 0" rule, the others with "old count was 0").
#include <cstdint>

#include "mappers/mmc3.h"

// ---- 44: $A001 chooses one of seven blocks (128 KB PRG / CHR; the last one 256 KB)
class cart_mapper_044 : public mmc3_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint32_t outer_block;  // 0-6

protected:
    void sync_prg() override;
    void sync_chr() override;
};

// ---- 45: four outer registers loaded in turn at $6000; the pages last computed for
// ---- each window and pattern page are kept, and a mode flip moves those
class cart_mapper_045 : public mmc3_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    // R6 and R7 hold 6-bit values; regs[0] is the bank select, the other regs stay 0.
    uint8_t crc_variant;   // 1: fixed values 62, 63; CHR base from outer[0] bits 6-7 and outer[2] bits 4-5
    uint8_t outer[4];      // [0] CHR base, [1] PRG base, [2] CHR size and high bits, [3] PRG bits cleared
    uint8_t outer_index;   // the outer register the next $6000 write loads
    uint32_t prg_page[4];  // page numbers last computed for $8000, $A000, $C000, $E000
    uint32_t chr_page[8];  // page numbers last computed, in register order R0, R0+1, R1, R1+1, R2-R5

protected:
    void sync_chr() override;

private:
    void map_prg_window(int window);
    void map_chr_pages();
};

// ---- 47: $6000 chooses one of two games (four for one CRC)
class cart_mapper_047 : public mmc3_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint8_t crc_variant;
    uint32_t game;  // 0-3: 64 KB of PRG each, 128 KB of CHR per pair

protected:
    void sync_prg() override;
    void sync_chr() override;
};

// ---- 49: $6000-$7FFF loads the outer register while $A001 bit 7 allows it; outer
// ---- bit 0 chooses between a 128 KB MMC3 block and a plain 32 KB bank
class cart_mapper_049 : public mmc3_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint8_t outer;
    uint8_t outer_enable;  // last value of $A001

protected:
    void sync_prg() override;
    void sync_chr() override;
};

// ---- 52: the first write of $6000-$7FFF after a reset sets the outer register and
// ---- locks it
class cart_mapper_052 : public mmc3_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint8_t outer_locked;  // 1 from the first outer write until the next reset
    uint8_t outer;

protected:
    void sync_prg() override;
    void sync_chr() override;
};
