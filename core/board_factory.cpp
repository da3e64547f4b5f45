/*
 * Keeps the one board table the board library installs and answers every lookup from it: whether a
 * mapper number has a board, the list of numbers that do, and making a board. Until a table is
 * installed, every lookup reports no board and creation returns null.
 */
#include "core/board_factory.h"

#include "core/cart_mapper.h"
#include "core/nes.h"
#include "core/rom_image.h"

namespace {

// Constant-initialised, so the board library may install its table from any
// static initialiser.
constinit const cart_mapper_table* g_boards = nullptr;

}  // namespace

void install_cart_mapper_table(const cart_mapper_table* table) { g_boards = table; }

bool cart_mapper_supported(uint8_t mapper_number) { return g_boards && g_boards->make[mapper_number] != nullptr; }

std::span<const uint8_t> supported_mapper_numbers() {
    return g_boards ? g_boards->numbers : std::span<const uint8_t>();
}

cart_mapper* create_cart_mapper(NES* nes, rom_image* rom, NES_PPU* ppu) {
    if (!rom || !cart_mapper_supported(rom->mapper_number)) return nullptr;
    // The maker only builds the object; attach then sets its base fields from the ROM and PPU.
    cart_mapper* board = g_boards->make[rom->mapper_number]();
    board->attach(nes, rom, ppu);
    return board;
}

cart_mapper* create_cart_mapper(NES* nes, rom_image* rom) {
    // Without a machine the PPU is passed as null.
    return create_cart_mapper(nes, rom, nes ? nes->ppu : nullptr);
}
