#pragma once
// A bitmap over caller-owned pixels or owning its own: RGB565 or
// premultiplied ARGB8888 (one uint32_t per pixel: A in bits 24-31, then R, G,
// B down to bits 0-7). Copies share the pixels, like a handle.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

class bitmap {
public:
    enum config { kNo_Config = 0, kRGB_565_Config, kARGB_8888_Config };

    bitmap() = default;

    // Describes the pixels; drops any pixels held. rowBytes 0 means the
    // tight width x bytes-per-pixel. An unusable description (negative or
    // huge size, rowBytes too small) leaves the bitmap empty with kNo_Config.
    void setConfig(config c, int width, int height, int rowBytes = 0);
    // Caller-owned pixels of at least height x rowBytes bytes (null: none).
    void setPixels(void* pixels);
    // Owned pixels, zeroed; false when there is no config or no memory.
    bool allocPixels();
    void reset();

    config getConfig() const { return config_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int rowBytes() const { return row_bytes_; }
    int bytesPerPixel() const { return BytesPerPixel(config_); }
    size_t getSize() const { return static_cast<size_t>(row_bytes_) * static_cast<size_t>(height_); }
    void* getPixels() const { return pixels_; }
    // No size (nothing to draw). isNull: no pixels.
    bool empty() const { return width_ == 0 || height_ == 0; }
    bool isNull() const { return pixels_ == nullptr; }
    bool drawable() const { return !empty() && !isNull() && config_ != kNo_Config; }

    // Unchecked addresses of a pixel.
    uint16_t* getAddr16(int x, int y) const {
        return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(pixels_) + static_cast<size_t>(y) * row_bytes_) + x;
    }
    uint32_t* getAddr32(int x, int y) const {
        return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels_) + static_cast<size_t>(y) * row_bytes_) + x;
    }

    // Zero for a colour-less config.
    void eraseColor(uint32_t argb);

    static int BytesPerPixel(config c) { return c == kRGB_565_Config ? 2 : c == kARGB_8888_Config ? 4 : 0; }
    static int ComputeRowBytes(config c, int width) { return width < 0 ? 0 : BytesPerPixel(c) * width; }

private:
    config config_ = kNo_Config;
    int width_ = 0, height_ = 0, row_bytes_ = 0;
    void* pixels_ = nullptr;
    std::shared_ptr<uint8_t[]> owned_;
};

// Premultiplied pixel helpers.
constexpr uint32_t pack_argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
constexpr uint32_t get_a(uint32_t p) { return p >> 24; }
constexpr uint32_t get_r(uint32_t p) { return (p >> 16) & 0xFF; }
constexpr uint32_t get_g(uint32_t p) { return (p >> 8) & 0xFF; }
constexpr uint32_t get_b(uint32_t p) { return p & 0xFF; }
// c x a / 255, rounded.
constexpr uint32_t mul_div255(uint32_t c, uint32_t a) {
    uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
}
constexpr uint32_t premultiply(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return pack_argb(a, mul_div255(r, a), mul_div255(g, a), mul_div255(b, a));
}

constexpr uint16_t pack_rgb565(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
// 5 and 6-bit channels widened by repeating their top bits.
constexpr uint32_t r565_to_8(uint16_t p) { uint32_t v = (p >> 11) & 0x1F; return (v << 3) | (v >> 2); }
constexpr uint32_t g565_to_8(uint16_t p) { uint32_t v = (p >> 5) & 0x3F; return (v << 2) | (v >> 4); }
constexpr uint32_t b565_to_8(uint16_t p) { uint32_t v = p & 0x1F; return (v << 3) | (v >> 2); }

}  // namespace plat
