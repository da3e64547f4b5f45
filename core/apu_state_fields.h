#pragma once
// The field lists of a sound state. Each sound record (a console channel, a
// ring, a chip's block) lists its fields once, with the range its code can
// produce beside each; the same list writes them (save) and reads them back
// (restore), so the two directions cannot drift apart.
//
//   void vrc6_state(apu_core& c, apu_state_fields& f) {
//       f.field(p.phase, 0, kPeriodLimit - 1, "vrc6 phase");  // counts down to 0
//       f.multiple(p.period, 1 << 18, 0, 4096, "vrc6 period");
//       f.any(p.reg, "vrc6 registers");
//   }
//
// Values go field by field, little-endian, in the bytes of their C++ type
// (never a raw struct copy). A restore takes a value only when it lies inside
// its range; the first value outside it, or the end of the bytes, stops the
// pass and leaves the field and every later one as it was. A state file is
// untrusted: the ranges are what keeps the renderer's loops short and its
// arithmetic defined.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

class apu_state_fields {
public:
    // Appends the fields to out.
    static apu_state_fields for_save(std::vector<uint8_t>& out) { return {&out, nullptr, 0}; }
    // Reads the fields from in[0..size).
    static apu_state_fields for_restore(const uint8_t* in, size_t size) { return {nullptr, in, size}; }

    bool restoring() const { return out_ == nullptr; }
    bool ok() const { return failed_ == nullptr; }
    // The first field a restore refused, and whether the bytes ended inside it.
    const char* failed_field() const { return failed_; }
    bool truncated() const { return truncated_; }
    // Bytes written or read so far.
    size_t offset() const { return offset_; }

    // What the saving core ran at: the ranges of values held in samples
    // depend on it. Set from the state's header before the records are listed.
    int32_t sample_rate = 0;
    int32_t samples_per_frame = 0;

    // A value a restore takes only inside lo..hi.
    template <class T>
    void field(T& v, int64_t lo, int64_t hi, const char* name) {
        transfer(v, name, [=](int64_t value) { return value >= lo && value <= hi; });
    }
    template <class T, size_t N>
    void field(T (&a)[N], int64_t lo, int64_t hi, const char* name) {
        for (T& v : a) field(v, lo, hi, name);
    }

    // Any value of its type.
    template <class T>
    void any(T& v, const char* name) {
        field(v, std::numeric_limits<T>::min(), static_cast<int64_t>(std::numeric_limits<T>::max()), name);
    }
    template <class T, size_t N>
    void any(T (&a)[N], const char* name) {
        for (T& v : a) any(v, name);
    }

    // 0 or 1.
    template <class T>
    void flag(T& v, const char* name) { field(v, 0, 1, name); }

    // k x unit with k in lo..hi (a period kept in fixed point, for instance).
    template <class T>
    void multiple(T& v, int64_t unit, int64_t lo, int64_t hi, const char* name) {
        transfer(v, name,
                 [=](int64_t value) { return value % unit == 0 && value / unit >= lo && value / unit <= hi; });
    }

    // Only the bits of mask may be set.
    template <class T>
    void bits(T& v, uint32_t mask, const char* name) {
        transfer(v, name, [=](int64_t value) {
            return value >= 0 && (static_cast<uint64_t>(value) & ~uint64_t{mask}) == 0;
        });
    }

    // A check across fields already listed; a restore stops when it fails.
    void require(bool holds, const char* name) {
        if (ok() && restoring() && !holds) fail(name);
    }

private:
    apu_state_fields(std::vector<uint8_t>* out, const uint8_t* in, size_t size)
        : out_(out), in_(in), size_(size) {}

    template <class T>
    static constexpr void check_type() {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "sound state fields are integers");
        static_assert(sizeof(T) <= 4 || std::is_signed_v<T>, "a 64-bit field is signed");
    }

    // One value: written in a save; in a restore read, and taken only when accept(value).
    template <class T, class Accept>
    void transfer(T& v, const char* name, Accept accept) {
        check_type<T>();
        if (!ok()) return;
        if (!restoring()) {
            put(static_cast<uint64_t>(v), sizeof(T));
            return;
        }
        int64_t value = 0;
        if (!take<T>(value, name)) return;
        if (!accept(value)) return fail(name);
        v = static_cast<T>(value);
    }

    void put(uint64_t raw, size_t width);
    // The next width bytes as a value of T (sign-extended when T is signed).
    template <class T>
    bool take(int64_t& value, const char* name) {
        uint64_t raw = 0;
        if (!take_raw(raw, sizeof(T), name)) return false;
        if constexpr (std::is_signed_v<T>) {
            value = static_cast<int64_t>(static_cast<T>(static_cast<std::make_unsigned_t<T>>(raw)));
        } else {
            value = static_cast<int64_t>(raw);
        }
        return true;
    }
    bool take_raw(uint64_t& raw, size_t width, const char* name);
    void fail(const char* name) { failed_ = name; }

    std::vector<uint8_t>* out_;
    const uint8_t* in_;
    size_t size_;
    size_t offset_ = 0;
    const char* failed_ = nullptr;
    bool truncated_ = false;
};
