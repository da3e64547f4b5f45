// Links against the core alone. The core names no board, so this links; with no board
// library installing its table, a good mapper-0 image fails to load as one with an
// unknown mapper number would, and the machine can still be made again afterwards.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/board_factory.h"
#include "core/nes.h"
#include "core/sound_mgr.h"

namespace {

bool load_fails(const char* path) {
    null_sound_mgr sound;
    try {
        NES nes(path, nullptr, &sound);
    } catch (const char* what) {
        return std::strcmp(what, "error") == 0;
    }
    return false;
}

}  // namespace

int main() {
    char name[] = "/tmp/lumivex-core-without-boards-XXXXXX.nes";
    const int fd = mkstemps(name, 4);
    if (fd < 0) return 2;
    const std::string path = name;
    std::vector<unsigned char> image = {'N', 'E', 'S', 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    image.resize(16 + 16384 + 8192, 0xEA);
    const bool written = write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size());
    close(fd);
    if (!written) return 2;
    const bool ok = !cart_mapper_supported(0) && supported_mapper_numbers().empty() && load_fails(path.c_str()) &&
                    load_fails(path.c_str());
    std::remove(path.c_str());
    return ok ? 0 : 1;
}
