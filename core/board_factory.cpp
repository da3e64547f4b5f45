#include "core/board_factory.h"

#include "core/cart_mapper.h"
#include "core/nes.h"
#include "core/rom_image.h"
#include "mappers/board_list.h"

namespace {

using board_maker = cart_mapper* (*)();

// Value-initialised: every member a board's reset leaves alone starts at zero.
template <class T>
cart_mapper* make_board() {
    return new T();
}

#define LUMIVEX_BOARD_NUMBER(number, board_class) number,
constexpr uint8_t kNumbers[] = {LUMIVEX_BOARD_LIST(LUMIVEX_BOARD_NUMBER)};
#undef LUMIVEX_BOARD_NUMBER

// In number order, each number once: a slip in the list fails the build here.
constexpr bool ascending() {
    for (size_t i = 1; i < sizeof kNumbers; ++i)
        if (kNumbers[i] <= kNumbers[i - 1]) return false;
    return true;
}
static_assert(ascending(), "mappers/board_list.h: numbers must be listed once each, in ascending order");

struct board_table {
    board_maker make[256] = {};
    constexpr board_table() {
#define LUMIVEX_BOARD_MAKER(number, board_class) make[number] = make_board<board_class>;
        LUMIVEX_BOARD_LIST(LUMIVEX_BOARD_MAKER)
#undef LUMIVEX_BOARD_MAKER
    }
};

constexpr board_table kBoards;

}  // namespace

bool cart_mapper_supported(uint8_t mapper_number) { return kBoards.make[mapper_number] != nullptr; }

std::span<const uint8_t> supported_mapper_numbers() { return kNumbers; }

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
