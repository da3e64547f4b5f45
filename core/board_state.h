#pragma once
// A board's save-state fields, declared once. A board lists every register and counter
// that decides what its next write, read or line call does in cart_mapper::state_fields;
// the same list writes them into a state's board bytes, reads them back (each kept to
// the mask or range given beside it, since a state file is untrusted), and measures how
// many bytes they take.
//
//   void state_fields(board_state& s) override {
//       base::state_fields(s);       // a relative lists its family's fields first
//       s.u8(prg_bank, 0x0F);        // one byte, four bits kept on restore
//       s.u16s(chr_bank);            // an array, two bytes each
//       s.flag(irq_enabled);         // 0 or 1
//       s.upto(shift_count, 1, 4, 0);  // above 4 restores as 0
//   }
//
// Older states: a board whose earlier states held a shorter layout lists those fields
// first, in that layout, and then calls legacy_end(). A state written before boards kept
// their whole list restores only the fields before legacy_end() (none, when the list has
// no legacy_end()); the others keep what the reset gave them, rather than zeros.
#include <cstddef>
#include <cstdint>
#include <type_traits>

class board_state {
public:
    enum class mode : uint8_t {
        save,     // fields -> bytes
        restore,  // bytes -> fields, for the bytes below the limit
        measure,  // neither: counts the bytes and finds legacy_end()
    };

    // Writes the fields into out (capacity bytes).
    static board_state for_save(uint8_t* out, size_t capacity) { return {mode::save, out, nullptr, capacity, capacity}; }
    // Reads the fields from in (capacity bytes), applying only those that end at or
    // before limit bytes.
    static board_state for_restore(const uint8_t* in, size_t capacity, size_t limit) {
        return {mode::restore, nullptr, in, capacity, limit < capacity ? limit : capacity};
    }
    // Touches nothing: counts the bytes and finds legacy_end().
    static board_state for_measure(size_t capacity) { return {mode::measure, nullptr, nullptr, capacity, 0}; }

    bool restoring() const { return mode_ == mode::restore; }

    // A value in `width` bytes (1, 2 or 4), little-endian. A restore keeps the bits of mask.
    template <class T>
    void u8(T& v, uint32_t mask = 0xFF) { value(v, 1, mask); }
    template <class T>
    void u16(T& v, uint32_t mask = 0xFFFF) { value(v, 2, mask); }
    template <class T>
    void u32(T& v, uint32_t mask = 0xFFFFFFFF) { value(v, 4, mask); }
    // Arrays of them, each element alike.
    template <class T, size_t N>
    void u8s(T (&a)[N], uint32_t mask = 0xFF) { for (T& v : a) value(v, 1, mask); }
    template <class T, size_t N>
    void u16s(T (&a)[N], uint32_t mask = 0xFFFF) { for (T& v : a) value(v, 2, mask); }
    template <class T, size_t N>
    void u32s(T (&a)[N], uint32_t mask = 0xFFFFFFFF) { for (T& v : a) value(v, 4, mask); }

    // 0 or 1 in one byte; a restore takes any nonzero byte as 1.
    template <class T>
    void flag(T& v) {
        uint32_t raw = v ? 1 : 0;
        if (transfer(raw, 1)) v = static_cast<T>(raw != 0);
    }

    // A value in `width` bytes that a restore takes only when it is at most max; a larger
    // one (which the board never holds) restores as `otherwise`.
    template <class T>
    void upto(T& v, int width, uint32_t max, std::type_identity_t<T> otherwise) {
        uint32_t raw = as_raw(v);
        if (transfer(raw, width)) v = raw <= max ? from_raw<T>(raw) : otherwise;
    }

    // Raw bytes (board memory that is part of the state).
    void bytes(uint8_t* p, size_t n);

    // The fields listed so far are the layout older states have.
    void legacy_end() {
        if (legacy_size_ == SIZE_MAX) legacy_size_ = offset_;
    }

    // After a pass: the bytes the list takes, and where its legacy layout ends (0 without one).
    size_t size() const { return offset_; }
    size_t legacy_size() const { return legacy_size_ == SIZE_MAX ? 0 : legacy_size_; }
    // True when the list is longer than the bytes it was given (the extra fields were
    // neither written nor read).
    bool overflowed() const { return offset_ > capacity_; }

private:
    template <class T>
    static uint32_t as_raw(T v) {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "state fields are integers");
        return static_cast<uint32_t>(v);
    }
    template <class T>
    static T from_raw(uint32_t raw) {
        return static_cast<T>(raw);
    }

    template <class T>
    void value(T& v, int width, uint32_t mask) {
        uint32_t raw = as_raw(v);
        if (transfer(raw, width)) v = from_raw<T>(raw & mask);
    }

    // Moves raw through the next `width` bytes; true when a restore read it.
    bool transfer(uint32_t& raw, int width);

    board_state(mode m, uint8_t* out, const uint8_t* in, size_t capacity, size_t limit)
        : mode_(m), out_(out), in_(in), capacity_(capacity), limit_(limit) {}

    mode mode_;
    uint8_t* out_;
    const uint8_t* in_;
    size_t capacity_;
    size_t limit_;
    size_t offset_ = 0;
    size_t legacy_size_ = SIZE_MAX;
};
