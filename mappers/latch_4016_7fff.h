#pragma once
// Discrete boards whose latch sits below $8000: in the expansion area $4018-$5FFF
// (79, 113, 181, 240, 243), in the work-RAM window $6000-$7FFF (34, 86, 87, 93, 122 and
// 184, 243, 246) or behind the controller strobe at $4016 (99). Writes to $6000-$7FFF
// also land in the machine's work RAM before the board sees them.
#include <cstdint>

#include "core/cart_mapper.h"

// 32 KB PRG and 8 KB CHR from one byte, each per page: the switch of 79, 113 and 181.
class latch_prg32_chr8 : public cart_mapper {
protected:
    void switch_banks(uint32_t prg_bank, uint32_t chr_bank) {
        set_prg_32k_per_page(prg_bank);
        set_chr_8k_per_page(chr_bank);
    }
};

class cart_mapper_034 : public cart_mapper {
public:
    void reset() override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;
};

class cart_mapper_079 : public latch_prg32_chr8 {
public:
    void reset() override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
};

class cart_mapper_086 : public cart_mapper {
public:
    void reset() override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
};

class cart_mapper_087 : public cart_mapper {
public:
    void reset() override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
};

class cart_mapper_093 : public cart_mapper {
public:
    void reset() override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
};

class cart_mapper_099 : public cart_mapper {
public:
    void reset() override;
    void write_4000_4017_hook(uint16_t address, uint8_t value) override;
};

class cart_mapper_113 : public latch_prg32_chr8 {
public:
    void reset() override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
    void write_8000_ffff(uint16_t address, uint8_t value) override;

private:
    void latch(uint8_t value);
};

// Also serves mapper 184.
class cart_mapper_122 : public cart_mapper {
public:
    void reset() override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
};

class cart_mapper_181 : public latch_prg32_chr8 {
public:
    void reset() override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
};

class cart_mapper_240 : public cart_mapper {
public:
    void reset() override;
    void write_4018_5fff(uint16_t address, uint8_t value) override;
};

// An index/data pair decoded on address bits 14, 8 and 0 anywhere in $4018-$7FFF.
class cart_mapper_243 : public cart_mapper {
public:
    void reset() override;
    void write_4018_5fff(uint16_t address, uint8_t value) override { write_4018_7fff(address, value); }
    void write_6000_7fff(uint16_t address, uint8_t value) override { write_4018_7fff(address, value); }
    void write_4018_7fff(uint16_t address, uint8_t value);
    void state_fields(board_state& s) override;

    uint8_t index;
    uint8_t prg_bank;  // 32 KB, 0-1
    uint8_t chr_bank;  // 8 KB, 0-7
    uint8_t vertical;  // 1 vertical layout, 0 horizontal

private:
    void sync();
};

class cart_mapper_246 : public cart_mapper {
public:
    void reset() override;
    void write_6000_7fff(uint16_t address, uint8_t value) override;
};
