#pragma once
// Registers that a board loads a part at a time: a nibble or a byte of a wider register
// per write (bank numbers, IRQ latches and counters), the rest of it kept.
#include <cstdint>
#include <type_traits>

namespace register_bits {

// Nibble `index` of reg (0 = bits 0-3) takes the low four bits of value.
template <class T>
constexpr void set_nibble(T& reg, unsigned index, uint8_t value) {
    static_assert(std::is_unsigned_v<T>);
    const unsigned shift = 4 * index;
    if (shift >= 8 * sizeof(T)) return;
    reg = static_cast<T>((reg & ~(T{0xF} << shift)) | (T(value & 0xF) << shift));
}

// Byte `index` of reg (0 = bits 0-7) takes value.
template <class T>
constexpr void set_byte(T& reg, unsigned index, uint8_t value) {
    static_assert(std::is_unsigned_v<T>);
    const unsigned shift = 8 * index;
    if (shift >= 8 * sizeof(T)) return;
    reg = static_cast<T>((reg & ~(T{0xFF} << shift)) | (T(value) << shift));
}

}  // namespace register_bits
