/*
 * Keeps a bitmap's description and its pixels in step: setConfig checks a size and row pitch and
 * always starts from an empty bitmap, so pixels must be set or allocated after it. allocPixels
 * sizes owned memory from that description, and eraseColor fills each row in the config's own
 * format.
 */
#include "platform/bitmap.h"

#include <algorithm>
#include <new>

namespace plat {
namespace {
constexpr int kMaxSide = 16384;
}

void bitmap::setConfig(config c, int width, int height, int rowBytes) {
    reset();
    int bpp = BytesPerPixel(c);
    // Bounding each side keeps the tight row bytes (at most 16384 x 4) well inside int.
    if (bpp == 0 || width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return;
    int tight = ComputeRowBytes(c, width);
    if (rowBytes == 0) rowBytes = tight;
    if (rowBytes < tight) return;
    config_ = c;
    width_ = width;
    height_ = height;
    row_bytes_ = rowBytes;
}

void bitmap::setPixels(void* pixels) {
    owned_.reset();
    pixels_ = pixels;
}

bool bitmap::allocPixels() {
    if (config_ == kNo_Config) return false;
    size_t n = getSize();
    // A zero-sized bitmap still gets one byte, so pixels_ is non-null; the () zeroes the memory.
    std::shared_ptr<uint8_t[]> mem(new (std::nothrow) uint8_t[n == 0 ? 1 : n]());
    if (!mem) return false;
    owned_ = std::move(mem);
    pixels_ = owned_.get();
    return true;
}

void bitmap::reset() {
    config_ = kNo_Config;
    width_ = height_ = row_bytes_ = 0;
    pixels_ = nullptr;
    owned_.reset();
}

void bitmap::eraseColor(uint32_t argb) {
    if (!drawable()) return;
    uint32_t a = get_a(argb), r = get_r(argb), g = get_g(argb), b = get_b(argb);
    for (int y = 0; y < height_; ++y) {
        if (config_ == kRGB_565_Config)
            std::fill_n(getAddr16(0, y), width_, pack_rgb565(r, g, b));
        else
            std::fill_n(getAddr32(0, y), width_, premultiply(a, r, g, b));
    }
}

}  // namespace plat
