#pragma once
// UTF-8 (standing in for the ANSI code page) <-> UTF-16, bounded like the
// system conversions: the caller gives the room in units, terminator included.
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Converts the zero-terminated src into dst (room for dst_units units).
// Returns the units written including the terminator, or 0 when src is null
// or the result would not fit; on failure dst (if it has room) is "".
// Malformed input becomes U+FFFD (an unpaired surrogate, a bad UTF-8 byte).
int utf8_to_utf16(const char* src, char16_t* dst, int dst_units);
int utf16_to_utf8(const char16_t* src, char* dst, int dst_units);

// Unbounded conversions with the same replacement rule.
std::u16string to_utf16(std::string_view s);
std::string to_utf8(std::u16string_view s);

// Length in units of a zero-terminated UTF-16 string (0 for null).
size_t u16_length(const char16_t* s);

}  // namespace plat
