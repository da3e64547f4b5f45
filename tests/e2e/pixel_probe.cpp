// Reads one pixel of a screenshot (binary PPM, as `import` writes it) or of a
// PNG, for the end-to-end script.
//   pixel_probe FILE X Y             prints RRGGBB
//   pixel_probe --near A B [TOL]     exit 0 when the colours differ by at most
//                                    TOL (default 24) in every channel
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/png_decode.h"

namespace {

bool readWord(const std::vector<uint8_t>& d, size_t& at, long& out) {
    // Whitespace and comments between header fields.
    while (at < d.size()) {
        if (d[at] == '#') {
            while (at < d.size() && d[at] != '\n') ++at;
        } else if (d[at] == ' ' || d[at] == '\n' || d[at] == '\r' || d[at] == '\t') {
            ++at;
        } else {
            break;
        }
    }
    long v = 0;
    size_t start = at;
    while (at < d.size() && d[at] >= '0' && d[at] <= '9' && v < 1000000) v = v * 10 + (d[at++] - '0');
    out = v;
    return at > start;
}

bool ppmPixel(const std::vector<uint8_t>& d, long x, long y, unsigned& rgb) {
    if (d.size() < 2 || d[0] != 'P' || d[1] != '6') return false;
    size_t at = 2;
    long w, h, maxval;
    if (!readWord(d, at, w) || !readWord(d, at, h) || !readWord(d, at, maxval)) return false;
    ++at;  // the single whitespace before the samples
    if (x < 0 || y < 0 || x >= w || y >= h || maxval < 1 || maxval > 65535) return false;
    const size_t bytes = maxval > 255 ? 2 : 1;
    const size_t off = at + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3 * bytes;
    if (off + 3 * bytes > d.size()) return false;
    unsigned c[3];
    for (int i = 0; i < 3; ++i) {
        unsigned v = bytes == 2 ? (d[off + 2 * i] << 8 | d[off + 2 * i + 1]) : d[off + i];
        c[i] = static_cast<unsigned>(v * 255 / static_cast<unsigned>(maxval));
    }
    rgb = c[0] << 16 | c[1] << 8 | c[2];
    return true;
}

bool pngPixel(const std::vector<uint8_t>& d, long x, long y, unsigned& rgb) {
    plat::bitmap bm;
    if (!plat::decode_png(d.data(), d.size(), bm, plat::bitmap::kARGB_8888_Config)) return false;
    if (x < 0 || y < 0 || x >= bm.width() || y >= bm.height()) return false;
    uint32_t p = *bm.getAddr32(static_cast<int>(x), static_cast<int>(y));
    rgb = static_cast<unsigned>(plat::get_r(p)) << 16 | static_cast<unsigned>(plat::get_g(p)) << 8 |
          static_cast<unsigned>(plat::get_b(p));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--near") == 0) {
        unsigned a = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 16));
        unsigned b = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 16));
        int tol = argc >= 5 ? std::atoi(argv[4]) : 24;
        for (int shift = 0; shift <= 16; shift += 8) {
            int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            if (d > tol || d < -tol) return 1;
        }
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: pixel_probe FILE X Y | pixel_probe --near RRGGBB RRGGBB [TOL]\n");
        return 2;
    }
    std::ifstream f(argv[1], std::ios::binary);
    std::vector<uint8_t> data{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    const long x = std::strtol(argv[2], nullptr, 10), y = std::strtol(argv[3], nullptr, 10);
    unsigned rgb = 0;
    bool ok = data.size() >= 8 && data[0] == 0x89 ? pngPixel(data, x, y, rgb) : ppmPixel(data, x, y, rgb);
    if (!ok) {
        std::fprintf(stderr, "pixel_probe: cannot read pixel (%ld, %ld) of %s\n", x, y, argv[1]);
        return 1;
    }
    std::printf("%06X\n", rgb);
    return 0;
}
