// Reads one pixel of a screenshot (binary PPM, as `import` writes it) or of a
// PNG, for the end-to-end script.
//   pixel_probe FILE X Y             prints RRGGBB
//   pixel_probe --near A B [TOL]     exit 0 when the colours differ by at most
//                                    TOL (default 24) in every channel
//   pixel_probe --same A.ppm B.ppm [TOL]
//                                    exit 0 when both PPMs have one size and
//                                    every pixel is within TOL (default 0)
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

// Where a binary PPM's samples start, and its size.
struct Ppm {
    long width = 0, height = 0, maxval = 0;
    size_t samples = 0, bytes = 1;  // bytes a sample
};

bool readPpm(const std::vector<uint8_t>& d, Ppm& p) {
    if (d.size() < 2 || d[0] != 'P' || d[1] != '6') return false;
    size_t at = 2;
    if (!readWord(d, at, p.width) || !readWord(d, at, p.height) || !readWord(d, at, p.maxval)) return false;
    ++at;  // the single whitespace before the samples
    if (p.maxval < 1 || p.maxval > 65535) return false;
    p.samples = at;
    p.bytes = p.maxval > 255 ? 2 : 1;
    return true;
}

size_t ppmOffset(const Ppm& p, long x, long y) {
    return p.samples + (static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 3 * p.bytes;
}

// Every sample there (a screenshot cut short is not the picture).
bool ppmWhole(const std::vector<uint8_t>& d, const Ppm& p) { return ppmOffset(p, 0, p.height) <= d.size(); }

unsigned ppmRgb(const std::vector<uint8_t>& d, const Ppm& p, long x, long y) {
    const size_t off = ppmOffset(p, x, y);
    unsigned c[3];
    for (int i = 0; i < 3; ++i) {
        unsigned v = p.bytes == 2 ? (d[off + 2 * i] << 8 | d[off + 2 * i + 1]) : d[off + i];
        c[i] = static_cast<unsigned>(v * 255 / static_cast<unsigned>(p.maxval));
    }
    return c[0] << 16 | c[1] << 8 | c[2];
}

bool ppmPixel(const std::vector<uint8_t>& d, long x, long y, unsigned& rgb) {
    Ppm p;
    if (!readPpm(d, p) || x < 0 || y < 0 || x >= p.width || y >= p.height) return false;
    if (ppmOffset(p, x, y) + 3 * p.bytes > d.size()) return false;
    rgb = ppmRgb(d, p, x, y);
    return true;
}

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool near(unsigned a, unsigned b, int tol) {
    for (int shift = 0; shift <= 16; shift += 8) {
        int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tol || d < -tol) return false;
    }
    return true;
}

// Says where the first difference is and how many pixels differ.
int same(const char* a_path, const char* b_path, int tol) {
    const std::vector<uint8_t> a = readFile(a_path), b = readFile(b_path);
    Ppm pa, pb;
    if (!readPpm(a, pa) || !readPpm(b, pb) || !ppmWhole(a, pa) || !ppmWhole(b, pb)) {
        std::fprintf(stderr, "pixel_probe: %s or %s is no binary PPM\n", a_path, b_path);
        return 2;
    }
    if (pa.width != pb.width || pa.height != pb.height) {
        std::fprintf(stderr, "pixel_probe: %ldx%ld against %ldx%ld\n", pa.width, pa.height, pb.width, pb.height);
        return 1;
    }
    long differ = 0;
    for (long y = 0; y < pa.height; ++y) {
        for (long x = 0; x < pa.width; ++x) {
            const unsigned ca = ppmRgb(a, pa, x, y), cb = ppmRgb(b, pb, x, y);
            if (near(ca, cb, tol)) continue;
            if (!differ++) std::fprintf(stderr, "pixel_probe: (%ld, %ld) is %06X against %06X\n", x, y, ca, cb);
        }
    }
    if (differ) std::fprintf(stderr, "pixel_probe: %ld pixels differ\n", differ);
    return differ ? 1 : 0;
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
        return near(a, b, argc >= 5 ? std::atoi(argv[4]) : 24) ? 0 : 1;
    }
    if (argc >= 4 && std::strcmp(argv[1], "--same") == 0) {
        return same(argv[2], argv[3], argc >= 5 ? std::atoi(argv[4]) : 0);
    }
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: pixel_probe FILE X Y | pixel_probe --near RRGGBB RRGGBB [TOL] | "
                     "pixel_probe --same A.ppm B.ppm [TOL]\n");
        return 2;
    }
    const std::vector<uint8_t> data = readFile(argv[1]);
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
