#pragma once
// MMC3 register-file variants: mappers 100, 112, 118, 119, 187 and 248. Each is the
// MMC3 model (its bank-select / bank-data registers and its scanline counter) with
// registers moved, commands given other meanings or pages chosen its own way.
#include <cstdint>

#include "mappers/mmc3.h"

// ---- 100: bank-select bits 6-7 are part of the command; every PRG window and every
// ---- 1 KB CHR page is addressable, so its registers are the pages themselves (R0-R7
// ---- of the model stay unused)
class cart_mapper_100 : public mmc3_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;

    uint32_t prg_page[4];  // $8000, $A000, $C000, $E000
    uint32_t chr_page[8];  // pattern pages 0-7
};

// ---- 112: command at $8000, data at $A000, mirroring at $8001 and $E000; commands 0-1
// ---- load PRG, 2-7 CHR
class cart_mapper_112 : public mmc3_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    // regs holds the raw values of $8000, $A000, $8001, $A001, $C000, $C001, $E000, $E001.
};

// ---- 118: no mirroring register; bit 7 of each CHR value picks a one-screen name table
class cart_mapper_118 : public mmc3_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

// ---- 119: CHR values with bit 6 set map pattern RAM instead of CHR ROM
class cart_mapper_119 : public mmc3_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;

protected:
    void sync_chr() override;
};

// ---- 187: a PRG override at $5000, a special mode entered through $8003, registers at
// ---- their exact addresses only; fires when the count becomes 0
class cart_mapper_187 : public mmc3_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
    void state_fields(board_state& s) override;
    // regs: [0] bank select, then $8001, $A000, $A001, $C000, $C001, $E000/$E002, $E001/$E003.
    // prg_bank holds R6, R7 as mapped.

    uint32_t special;       // 1 after $8003, 0 after $8000
    uint32_t prg_override;  // last value of $5000
    uint32_t prg_latch[2];  // R6, R7 as last written
};

// ---- 248: 16 KB PRG from writes of $6000-$7FFF; $C000 / $C001 load the counter with 190
class cart_mapper_248 : public mmc3_board {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
};
