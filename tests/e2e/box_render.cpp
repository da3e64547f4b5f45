// Lays a message box out and paints it as the backends do, for the
// end-to-end script to compare with a screenshot of the real box:
//   e2e_box_render WIDTH HEIGHT CAPTION TEXT OUT.ppm [--owner X Y W H] [--flags N]
// The display is WIDTH x HEIGHT; the owner (the main window) fills it unless
// --owner says where it is; the flags are the file failures' (OK, error
// icon) unless --flags gives others. Writes the picture as a binary PPM and
// prints the box's rectangle "X Y W H", then its text lines, one a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/headless.h"
#include "platform/message_box.h"
#include "platform/text_conv.h"
#include "platform/window.h"

namespace {

bool writePpm(const plat::dib_section& d, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", d.width(), d.height());
    std::vector<unsigned char> row(static_cast<size_t>(d.width()) * 3);
    for (int y = 0; y < d.height(); ++y) {
        const auto* px = static_cast<const uint32_t*>(d.pixels()) + static_cast<size_t>(y) * (d.stride() / 4);
        for (int x = 0; x < d.width(); ++x) {
            row[x * 3] = static_cast<unsigned char>(px[x] >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(px[x] >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(px[x]);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

int usage() {
    std::fprintf(stderr, "usage: e2e_box_render WIDTH HEIGHT CAPTION TEXT OUT.ppm [--owner X Y W H] [--flags N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) return usage();
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    if (width < 1 || height < 1) return usage();
    const plat::irect display{0, 0, width, height};
    std::optional<plat::irect> owner = display;
    uint32_t flags = plat::mb_ok | plat::mb_icon_error;
    for (int i = 6; i < argc; ++i) {
        if (std::strcmp(argv[i], "--owner") == 0 && i + 4 < argc) {
            const int x = std::atoi(argv[i + 1]), y = std::atoi(argv[i + 2]);
            owner = plat::irect{x, y, x + std::atoi(argv[i + 3]), y + std::atoi(argv[i + 4])};
            i += 4;
        } else if (std::strcmp(argv[i], "--flags") == 0 && i + 1 < argc) {
            flags = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else {
            return usage();
        }
    }
    plat::use_headless();
    const plat::message_box_layout l =
        plat::lay_out_message_box(plat::to_utf16(argv[4]), plat::to_utf16(argv[3]), flags, display, owner);
    plat::dib_handle picture = plat::paint_message_box(l);
    if (!picture || !writePpm(*picture, argv[5])) {
        std::fprintf(stderr, "e2e_box_render: cannot write %s\n", argv[5]);
        return 1;
    }
    std::printf("%d %d %d %d\n", l.box.left, l.box.top, l.box.width(), l.box.height());
    for (const plat::message_box_line& line : l.lines) std::printf("%s\n", plat::to_utf8(line.text).c_str());
    return 0;
}
