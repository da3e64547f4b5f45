#pragma once
// Turns an iNES mapper number into its board object. The boards themselves live
// above the core: the board library (mappers/) installs its table here while the
// program starts. A program linked without it has no boards, so every ROM fails
// to load as one with an unknown mapper number would.
#include <cstdint>
#include <span>

class NES;
class NES_PPU;
class rom_image;
class cart_mapper;

// The boards the factory can make: a maker per mapper number (null: no board) and
// every number that has one, in ascending order.
struct cart_mapper_table {
    cart_mapper* (*make[256])();
    std::span<const uint8_t> numbers;
};

// Makes `table` the factory's boards; the board library calls it once, before main.
void install_cart_mapper_table(const cart_mapper_table* table);

// The board for rom->mapper_number, its base fields set (nes->ppu is used for the
// PPU); null when the number has no board. Nothing is made in that case.
cart_mapper* create_cart_mapper(NES* nes, rom_image* rom);

// Same, with the PPU given explicitly (tests drive boards without a machine).
cart_mapper* create_cart_mapper(NES* nes, rom_image* rom, NES_PPU* ppu);

// True when the number has a board.
bool cart_mapper_supported(uint8_t mapper_number);

// Every number that has a board, in ascending order.
std::span<const uint8_t> supported_mapper_numbers();
