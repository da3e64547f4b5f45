#include "core/board_factory.h"

#include "core/cart_mapper.h"
#include "core/nes.h"
#include "core/rom_image.h"
#include "mappers/mmc1.h"
#include "mappers/mmc3.h"
#include "mappers/single_latch.h"

namespace {

using board_maker = cart_mapper* (*)();

// Value-initialised: every member a board's reset leaves alone starts at zero.
template <class T>
cart_mapper* make_board() {
    return new T();
}

struct board_table {
    board_maker make[256] = {};
    constexpr board_table() {
        make[0] = make_board<cart_mapper_000>;
        make[1] = make_board<cart_mapper_001>;
        make[2] = make_board<cart_mapper_002>;
        make[3] = make_board<cart_mapper_003>;
        make[4] = make_board<cart_mapper_004>;
        make[7] = make_board<cart_mapper_007>;
        make[8] = make_board<cart_mapper_008>;
        make[11] = make_board<cart_mapper_011>;
        make[66] = make_board<cart_mapper_066>;
        make[70] = make_board<cart_mapper_070>;
        make[71] = make_board<cart_mapper_071>;
        make[72] = make_board<cart_mapper_072>;
        make[77] = make_board<cart_mapper_077>;
        make[78] = make_board<cart_mapper_078>;
        make[89] = make_board<cart_mapper_089>;
        make[92] = make_board<cart_mapper_092>;
        make[94] = make_board<cart_mapper_094>;
        make[97] = make_board<cart_mapper_097>;
        make[101] = make_board<cart_mapper_101>;
        make[105] = make_board<cart_mapper_105>;
        make[180] = make_board<cart_mapper_180>;
        make[185] = make_board<cart_mapper_185>;
        make[188] = make_board<cart_mapper_188>;
    }
};

constexpr board_table kBoards;

}  // namespace

bool cart_mapper_supported(uint8_t mapper_number) { return kBoards.make[mapper_number] != nullptr; }

cart_mapper* create_cart_mapper(NES* nes, rom_image* rom, NES_PPU* ppu) {
    if (!rom) return nullptr;
    const board_maker make = kBoards.make[rom->mapper_number];
    if (!make) return nullptr;
    cart_mapper* board = make();
    board->attach(nes, rom, ppu);
    return board;
}

cart_mapper* create_cart_mapper(NES* nes, rom_image* rom) {
    return create_cart_mapper(nes, rom, nes ? nes->ppu : nullptr);
}
