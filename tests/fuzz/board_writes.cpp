// Fuzzes every listed board with register writes and frames. Input: byte 0 picks the
// board (an index into the supported numbers), byte 1 the PRG and CHR sizes and the
// header's mirroring and trainer bits, byte 2 the frames; the rest are writes of three bytes
// (address high, address low, value) to $4018-$FFFF, with a frame of scanlines and
// vertical blank, rendering on, after every 64 writes while frames remain. No input
// may crash, touch memory it should not, or leave a visible page outside the ROM, the
// RAM or the board's own memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/board_factory.h"
#include "core/cart_mapper.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "support/board_kit.h"

namespace {

// PRG in 16 KB units and CHR in 8 KB units (0 = CHR RAM): powers of two and odd sizes.
constexpr int kPrgUnits[8] = {1, 2, 3, 4, 6, 8, 16, 32};
constexpr int kChrUnits[4] = {0, 1, 3, 16};

void check(kit::board_rig& rig, size_t board_size, const char* when) {
    const std::string visible = kit::visible_pages(rig.board(), rig.sram(), board_size);
    if (!kit::has_stray_page(visible)) return;
    std::fprintf(stderr, "board of mapper %d: a page outside its memory %s: %s\n", rig.rom().mapper_number, when,
                 visible.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const auto numbers = supported_mapper_numbers();
    const uint8_t mapper = numbers[data[0] % numbers.size()];
    const int prg_16k = kPrgUnits[data[1] & 7];
    const int chr_8k = kChrUnits[(data[1] >> 3) & 3];
    // Header byte 6: vertical mirroring, four-screen, trainer.
    const uint8_t flags6 = static_cast<uint8_t>(((data[1] >> 5) & 1) | (((data[1] >> 6) & 1) << 3) | (((data[1] >> 7) & 1) << 2));
    int frames = data[2] & 7;
    const size_t board_size = kit::listed_board_for(mapper)->size;

    kit::board_rig rig(kit::board_image(mapper, prg_16k, chr_8k, flags6));
    check(rig, board_size, "after reset");
    rig.ppu().regs[1] = 0x18;
    int writes = 0;
    for (size_t i = 3; i + 2 < size; i += 3) {
        const uint32_t a = (uint32_t{data[i]} << 8) | data[i + 1];
        rig.write(static_cast<uint16_t>(0x4018 + a % (0x10000 - 0x4018)), data[i + 2]);
        if (++writes % 64 == 0 && frames > 0) {
            --frames;
            kit::drive_frames(rig.board(), 1);
            check(rig, board_size, "after a frame");
        }
    }
    check(rig, board_size, "after the writes");
    for (; frames > 0; --frames) kit::drive_frames(rig.board(), 1);
    check(rig, board_size, "after the last frames");
    rig.reset();
    check(rig, board_size, "after a second reset");
    return 0;
}
