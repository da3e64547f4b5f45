#pragma once
// Turns an iNES mapper number into its board object. The boards and their numbers
// come from the one list in mappers/board_list.h.
#include <cstdint>
#include <span>

class NES;
class NES_PPU;
class rom_image;
class cart_mapper;

// The board for rom->mapper_number, its base fields set (nes->ppu is used for the
// PPU); null when the number has no board. Nothing is made in that case.
cart_mapper* create_cart_mapper(NES* nes, rom_image* rom);

// Same, with the PPU given explicitly (tests drive boards without a machine).
cart_mapper* create_cart_mapper(NES* nes, rom_image* rom, NES_PPU* ppu);

// True when the number has a board.
bool cart_mapper_supported(uint8_t mapper_number);

// Every number that has a board, in ascending order.
std::span<const uint8_t> supported_mapper_numbers();
