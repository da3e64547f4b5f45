// The factory's table: a maker for every board of board_list.h, by mapper number,
// installed into the core's factory while the program starts. The core names no
// board; a program gets the boards by linking this library.
#include <cstddef>

#include "core/board_factory.h"
#include "core/cart_mapper.h"
#include "mappers/board_list.h"

namespace {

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

constexpr cart_mapper_table make_table() {
    cart_mapper_table t{};
#define LUMIVEX_BOARD_MAKER(number, board_class) t.make[number] = make_board<board_class>;
    LUMIVEX_BOARD_LIST(LUMIVEX_BOARD_MAKER)
#undef LUMIVEX_BOARD_MAKER
    t.numbers = kNumbers;
    return t;
}

constexpr cart_mapper_table kTable = make_table();

}  // namespace

// Nothing calls into this file, so the library's link options name this symbol:
// every program that links the boards pulls the file in, and with it the table.
extern "C" const bool lumivex_board_table_installed;
const bool lumivex_board_table_installed = (install_cart_mapper_table(&kTable), true);
