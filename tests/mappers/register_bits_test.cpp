// Registers loaded a nibble or a byte at a time: only the addressed part changes, and a
// part past the register's width changes nothing.
#include <gtest/gtest.h>

#include <cstdint>

#include "mappers/register_bits.h"

namespace {

TEST(RegisterBits, NibblesAndBytesLoadTheirPartOnly) {
    const struct {
        uint32_t before;
        bool nibble;
        unsigned index;
        uint8_t value;
        uint32_t after;
    } cases[] = {
        {0x0000, true, 0, 0x05, 0x0005},     {0x00F0, true, 0, 0x15, 0x00F5},  // high bits of the value drop
        {0x1234, true, 1, 0x0A, 0x12A4},     {0x1234, true, 3, 0xFF, 0xF234},
        {0x0000FFFF, true, 7, 0x3, 0x3000FFFF}, {0x1234, true, 8, 0x7, 0x1234},  // past the register: nothing
        {0xFF00, false, 0, 0x12, 0xFF12},    {0x00FF, false, 1, 0xAB, 0xABFF},
        {0x12345678, false, 3, 0x9A, 0x9A345678}, {0x1234, false, 4, 0x55, 0x1234},
    };
    for (const auto& c : cases) {
        uint32_t reg = c.before;
        if (c.nibble)
            register_bits::set_nibble(reg, c.index, c.value);
        else
            register_bits::set_byte(reg, c.index, c.value);
        EXPECT_EQ(reg, c.after) << std::hex << c.before << (c.nibble ? " nibble " : " byte ") << c.index;
    }
    // Eight-bit registers: two nibbles, either order.
    uint8_t r = 0;
    register_bits::set_nibble(r, 0, 0x05);
    register_bits::set_nibble(r, 1, 0x01);
    EXPECT_EQ(r, 0x15);
    register_bits::set_nibble(r, 1, 0xFE);
    register_bits::set_nibble(r, 0, 0xF3);
    EXPECT_EQ(r, 0xE3);
    register_bits::set_nibble(r, 2, 0x9);
    EXPECT_EQ(r, 0xE3);
}

}  // namespace
