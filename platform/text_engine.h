#pragma once
// Font resolution (fontconfig) and glyph rendering (FreeType) behind the GDI
// role's fonts. Internal to the layer.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi.h"

namespace plat {

struct sized_face;

class font {
public:
    struct glyph {
        int width = 0, rows = 0, left = 0, top = 0;  // bitmap placement from the pen on the baseline
        int advance = 0;                             // whole pixels
        std::vector<uint8_t> coverage;               // rows x width, 0-255
    };

    int height() const { return height_; }
    int ascent() const { return ascent_; }
    bool bold() const { return bold_; }
    const std::string& family() const { return family_; }
    const std::string& file() const { return file_; }

    // Glyph of a code point (the face's missing-glyph box when it has none).
    // Valid until the next call on this font from another thread: callers
    // hold text_lock() around their use.
    const glyph& get(char32_t cp);

    font(std::shared_ptr<sized_face> sf, int height, int ascent, bool bold, std::string family, std::string file)
        : sf_(std::move(sf)), height_(height), ascent_(ascent), bold_(bold), family_(std::move(family)),
          file_(std::move(file)) {}

private:
    std::shared_ptr<sized_face> sf_;
    int height_, ascent_;
    bool bold_;
    std::string family_, file_;
};

// Serialises FreeType use.
std::unique_lock<std::recursive_mutex> text_lock();

// Decodes UTF-16 units [0, count) into code points with the index of the
// unit each starts at.
void decode_units(const char16_t* text, int count, std::vector<char32_t>& cps, std::vector<int>& starts);

}  // namespace plat
