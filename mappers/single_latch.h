/*
 * Declares each board as a cart_mapper subclass that overrides reset and the write handlers its
 * board decodes. work_ram_and_rom_latch sends writes from both CPU windows into one pure virtual,
 * so mappers 66 and 101 implement only write_6000_ffff. Mapper 71 instead overrides both windows
 * itself, with different bodies. Only boards 70 and 188 carry state beyond the base.
 */
#pragma once
// Boards with no register (mapper 0) or one latch written at $8000-$FFFF
// (a few also at $6000-$7FFF).
#include <cstdint>

#include "core/cart_mapper.h"

// A latch that answers the same in the work-RAM window ($6000-$7FFF) as in the ROM area
// ($8000-$FFFF): both write operations run one body (mappers 66 and 101).
class work_ram_and_rom_latch : public cart_mapper {
public:
    // The address is passed as written, so the subclass could still tell the windows apart.
    void write_8000_ffff(uint16_t address, uint8_t value) override { write_6000_ffff(address, value); }
    void write_6000_7fff(uint16_t address, uint8_t value) override { write_6000_ffff(address, value); }
    virtual void write_6000_ffff(uint16_t address, uint8_t value) = 0;
};

// Only reset is overridden, so writes go to cart_mapper's own handlers.
class cart_mapper_000 : public cart_mapper {
public:
    void reset() override;
};

class cart_mapper_002 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_003 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_007 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_008 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_011 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_066 : public work_ram_and_rom_latch {
public:
    void reset() override;
    void write_6000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_070 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    // Set again from the ROM's CRC at every reset.
    uint8_t hv_mirroring;  // two games wire the layout bit as horizontal/vertical
};

class cart_mapper_071 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    // Here the $6000-$7FFF window has its own body, not the shared latch.
    void write_6000_7fff(uint16_t address, uint8_t value) override;
};

class cart_mapper_072 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_077 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_078 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_089 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_092 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_094 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_097 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_101 : public work_ram_and_rom_latch {
public:
    void reset() override;
    void write_6000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_180 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_185 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_188 : public cart_mapper {
public:
    void reset() override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
    // The reset stores 3 in ram[0] after mapping the array.
    uint8_t ram[8192];  // mapped at $6000 by the reset; only ram[0] is ever written
};
