#pragma once
// Helpers shared by the platform tests: temp folders and PNG encoding.
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace plat_test {

// A fresh folder under the system temp folder, removed with the object.
class temp_dir : public kit::temp_dir {
public:
    std::string operator/(const std::string& name) const { return file(name); }
};

// Sets an environment variable for the life of the object.
class scoped_env {
public:
    scoped_env(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~scoped_env() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

struct png_spec {
    int width = 1, height = 1;
    int color_type = PNG_COLOR_TYPE_RGBA;  // RGB, RGBA, PALETTE, GRAY
    int bit_depth = 8;
    std::vector<uint8_t> pixels;             // rows packed, as the colour type says
    std::vector<png_color> palette;
    std::vector<uint8_t> trns;               // palette alpha entries
};

inline std::vector<uint8_t> encode_png(const png_spec& s) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t len) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + len);
        },
        nullptr);
    png_set_IHDR(png, info, s.width, s.height, s.bit_depth, s.color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    if (!s.trns.empty()) png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
    png_write_info(png, info);
    size_t row = s.pixels.size() / static_cast<size_t>(s.height);
    for (int y = 0; y < s.height; ++y)
        png_write_row(png, const_cast<png_bytep>(s.pixels.data() + row * static_cast<size_t>(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace plat_test
