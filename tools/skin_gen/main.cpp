// skin_gen: draws the skin images and the program's icon and writes them as PNG files.
// Usage: skin_gen [--fonts DIR] OUTPUT_DIR
// The committed copies live in resources/skins; run
//   skin_gen resources/skins
// from the repository root after changing the description in skins.cpp.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/png_writer/png_writer.h"
#include "tools/skin_gen/skins.h"

namespace {

// Images drawn over the picture or over another image keep their alpha;
// the rest are written opaque so that a bitmap without alpha shows them as drawn.
bool keeps_alpha(const std::string& file) {
    return file == "ab.png" || file == "absel.png" || file == "ctrlsel.png" || file == "hand.png" ||
           file == "icon.png" || file == "mdisable.png";
}

// Put in place as the program's saves are (tools/png_writer): never through a
// file or link of someone else's, and two runs never share a temporary.
void write_skin(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& rgba,
                bool alpha) {
    std::vector<std::uint8_t> pixels;
    const int channels = alpha ? 4 : 3;
    pixels.reserve(static_cast<std::size_t>(width) * height * channels);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        for (int k = 0; k < channels; ++k) pixels.push_back(rgba[i + k]);
    }
    std::string error;
    if (!write_png(path.string(), pixels.data(), width, height, alpha ? png_pixels::rgba : png_pixels::rgb, 9,
                   &error))
        throw std::runtime_error(error);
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
            write_skin(std::filesystem::path(out_dir) / file, def.width, def.height, rgba, alpha);
            std::printf("%s %dx%d\n", file.c_str(), def.width, def.height);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skin_gen: %s\n", e.what());
        return 1;
    }
    return 0;
}
