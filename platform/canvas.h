#pragma once
// A canvas over a bitmap: bitmap drawing (source-over, clipped to the target)
// and a text hook that subclasses provide.
#include <cstddef>
#include <cstdint>

#include "platform/bitmap.h"
#include "platform/types.h"

namespace plat {

class paint {
public:
    enum text_encoding { kUTF8_TextEncoding, kUTF16_TextEncoding };

    void setColor(uint32_t argb) { color_ = argb; }  // 0xAARRGGBB, not premultiplied
    uint32_t getColor() const { return color_; }
    uint8_t getAlpha() const { return static_cast<uint8_t>(color_ >> 24); }
    void setTextSize(float s) { text_size_ = s; }
    float getTextSize() const { return text_size_; }
    void setFakeBoldText(bool b) { fake_bold_ = b; }
    bool isFakeBoldText() const { return fake_bold_; }
    void setTextEncoding(text_encoding e) { encoding_ = e; }
    text_encoding getTextEncoding() const { return encoding_; }

private:
    uint32_t color_ = 0xFF000000;
    float text_size_ = 12;
    bool fake_bold_ = false;
    text_encoding encoding_ = kUTF8_TextEncoding;
};

class canvas {
public:
    // Draws into target's pixels (the bitmap is shared, not copied).
    explicit canvas(const bitmap& target) : target_(target) {}
    virtual ~canvas() = default;

    const bitmap& getTarget() const { return target_; }

    // src's top-left at (left, top), rounded down to whole pixels. A paint
    // scales the source by its alpha. Empty or unconfigured sources draw
    // nothing.
    void drawBitmap(const bitmap& src, float left, float top, const paint* p = nullptr);
    // The src rectangle (the whole bitmap when null; cut to the bitmap)
    // scaled into dst with nearest-neighbour sampling.
    void drawBitmapRect(const bitmap& src, const irect* srcRect, const frect& dst, const paint* p = nullptr);
    // Nothing here: text comes from the GDI text canvas that overrides this.
    virtual void drawText(const void* text, size_t byteLength, float x, float y, const paint& p);

private:
    bitmap target_;
};

}  // namespace plat
