// skin_gen: draws the skin images and the program's icon and writes them as PNG files.
// Usage: skin_gen [--fonts DIR] OUTPUT_DIR
// The committed copies live in resources/skins; run
//   skin_gen resources/skins
// from the repository root after changing the description in skins.cpp.

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/skin_gen/skins.h"

namespace {

// Images drawn over the picture or over another image keep their alpha;
// the rest are written opaque so that a bitmap without alpha shows them as drawn.
bool keeps_alpha(const std::string& file) {
    return file == "ab.png" || file == "absel.png" || file == "ctrlsel.png" || file == "hand.png" ||
           file == "icon.png" || file == "mdisable.png";
}

void write_png(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& rgba,
               bool alpha) {
    const std::filesystem::path tmp = path.string() + ".tmp";
    FILE* fp = std::fopen(tmp.c_str(), "wb");
    if (!fp) throw std::runtime_error("cannot write " + tmp.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(fp);
        throw std::runtime_error("libpng: out of memory");
    }
    std::vector<std::uint8_t> rows;
    const int channels = alpha ? 4 : 3;
    rows.reserve(static_cast<std::size_t>(width) * height * channels);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        for (int k = 0; k < channels; ++k) rows.push_back(rgba[i + k]);
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(fp);
        std::filesystem::remove(tmp);
        throw std::runtime_error("libpng failed writing " + path.string());
    }
    png_init_io(png, fp);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, rows.data() + static_cast<std::size_t>(y) * width * channels);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(fp) != 0) throw std::runtime_error("cannot write " + tmp.string());
    std::filesystem::rename(tmp, path);
}

}  // namespace

int main(int argc, char** argv) {
    std::string font_dir = "/usr/share/fonts/truetype/dejavu";
    std::string out_dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fonts") == 0 && i + 1 < argc) {
            font_dir = argv[++i];
        } else if (argv[i][0] == '-' || !out_dir.empty()) {
            std::fprintf(stderr, "usage: skin_gen [--fonts DIR] OUTPUT_DIR\n");
            return 2;
        } else {
            out_dir = argv[i];
        }
    }
    if (out_dir.empty()) {
        std::fprintf(stderr, "usage: skin_gen [--fonts DIR] OUTPUT_DIR\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(out_dir);
        const skin::fonts fonts{font_dir + "/DejaVuSans.ttf", font_dir + "/DejaVuSans-Bold.ttf"};
        for (const skin::image_def& def : skin::images()) {
            const std::string file = def.file;
            std::vector<std::uint8_t> rgba;
            if (file == "ctrlsel.png" || file == "absel.png") {
                rgba = skin::draw_hit_map(file == "ctrlsel.png" ? skin::sheet::control_strip : skin::sheet::ab_pad,
                                          def.width, def.height);
            } else {
                skin::image img = skin::draw_image(file, fonts);
                if (img.width() != def.width || img.height() != def.height) {
                    throw std::runtime_error(file + " drawn at the wrong size");
                }
                rgba = img.to_rgba8();
            }
            const bool alpha = keeps_alpha(file);
            if (!alpha) {
                for (std::size_t i = 3; i < rgba.size(); i += 4) {
                    if (rgba[i] != 255) throw std::runtime_error(file + " must be opaque");
                }
            }
            write_png(std::filesystem::path(out_dir) / file, def.width, def.height, rgba, alpha);
            std::printf("%s %dx%d\n", file.c_str(), def.width, def.height);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skin_gen: %s\n", e.what());
        return 1;
    }
    return 0;
}
