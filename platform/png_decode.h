#pragma once
// PNG decoding from memory through libpng.
#include <cstddef>

#include "platform/bitmap.h"

namespace plat {

// Largest image accepted, per side and in pixels.
constexpr int kPngMaxSide = 8192;
constexpr long kPngMaxPixels = 16L * 1024 * 1024;

// Decodes into out, which then owns its pixels. With preferred
// kRGB_565_Config an opaque image (no alpha channel, no transparency chunk)
// becomes RGB565; everything else becomes premultiplied ARGB8888. False (out
// left empty) for data that is not a complete, sane PNG.
bool decode_png(const void* data, size_t size, bitmap& out, bitmap::config preferred);

}  // namespace plat
