/*
 * Converts text between UTF-8 and UTF-16, either as whole strings or into caller buffers of a
 * fixed size. Each direction decodes one code point with next_utf8 or next_utf16 and encodes it
 * with put_utf16 or put_utf8, which hand each unit to a callback that appends to a string or
 * writes into the buffer. Malformed input becomes U+FFFD instead of failing. The buffer forms end
 * the text with a zero and return the units written including it, or 0 with an empty buffer when
 * the text does not fit.
 */
#include "platform/text_conv.h"

#include <cstdint>

namespace plat {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from UTF-8 at s[i], advancing i. Overlong forms,
// surrogates and values past U+10FFFF become U+FFFD, one per bad byte.
char32_t next_utf8(const unsigned char* s, size_t n, size_t& i) {
    unsigned char c = s[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len;
    char32_t cp;
    char32_t min;
    // Example: C3 A9 gives cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least min, so
    // U+00E9 is returned and i moves by 2.
    if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        // A stray continuation byte or a lead of F8 to FF.
        ++i;
        return kReplacement;
    }
    // A sequence cut off by the end of the input.
    if (i + len > n) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < len; ++k) {
        unsigned char cc = s[i + k];
        if ((cc & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded again
            // on its own and a valid lead there is kept.
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // C0 80 decodes to 0, below min 0x80, so this overlong form is replaced.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += len;
    return cp;
}

char32_t next_utf16(const char16_t* s, size_t n, size_t& i) {
    char16_t c = s[i++];
    if (c < 0xD800 || c > 0xDFFF) return c;
    // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (c <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
        char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i] - 0xDC00);
        ++i;
        return cp;
    }
    // A lone surrogate consumes only itself.
    return kReplacement;
}

template <class Out>
void put_utf16(char32_t cp, Out&& out) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out(static_cast<char16_t>(cp));
    }
}

template <class Out>
void put_utf8(char32_t cp, Out&& out) {
    if (cp < 0x80) {
        out(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out(static_cast<char>(0xC0 | (cp >> 6)));
        out(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out(static_cast<char>(0xE0 | (cp >> 12)));
        out(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out(static_cast<char>(0xF0 | (cp >> 18)));
        out(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

size_t c_length(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

size_t u16_length(const char16_t* s) {
    if (!s) return 0;
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

std::u16string to_utf16(std::string_view s) {
    std::u16string out;
    // Each code point takes no more UTF-16 units than it took UTF-8 bytes, so this reserve is
    // always enough.
    out.reserve(s.size());
    auto p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size();) put_utf16(next_utf8(p, s.size(), i), [&](char16_t u) { out.push_back(u); });
    return out;
}

std::string to_utf8(std::u16string_view s) {
    std::string out;
    // A unit can need up to three bytes, so this reserve is only a start.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) put_utf8(next_utf16(s.data(), s.size(), i), [&](char c) { out.push_back(c); });
    return out;
}

int utf8_to_utf16(const char* src, char16_t* dst, int dst_units) {
    // Clearing first leaves an empty string in a usable buffer on every return of 0.
    if (dst && dst_units > 0) dst[0] = 0;
    if (!src || !dst || dst_units <= 0) return 0;
    size_t n = c_length(src);
    auto p = reinterpret_cast<const unsigned char*>(src);
    int used = 0;
    bool overflow = false;
    for (size_t i = 0; i < n && !overflow;) {
        char32_t cp = next_utf8(p, n, i);
        int need = cp >= 0x10000 ? 2 : 1;
        // One unit stays free for the terminating zero: with dst_units 2, one unit below U+10000
        // fits, but a surrogate pair does not.
        if (used + need > dst_units - 1) {
            overflow = true;
            break;
        }
        put_utf16(cp, [&](char16_t u) { dst[used++] = u; });
    }
    if (overflow) {
        // Nothing partial is left behind: the caller gets all the text or none.
        dst[0] = 0;
        return 0;
    }
    dst[used] = 0;
    return used + 1;
}

int utf16_to_utf8(const char16_t* src, char* dst, int dst_units) {
    if (dst && dst_units > 0) dst[0] = 0;
    if (!src || !dst || dst_units <= 0) return 0;
    size_t n = u16_length(src);
    int used = 0;
    for (size_t i = 0; i < n;) {
        char32_t cp = next_utf16(src, n, i);
        // These counts match put_utf8's branches; U+FFFD takes 3.
        int need = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (used + need > dst_units - 1) {
            dst[0] = 0;
            return 0;
        }
        put_utf8(cp, [&](char c) { dst[used++] = c; });
    }
    dst[used] = 0;
    return used + 1;
}

}  // namespace plat
