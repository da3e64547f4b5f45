#pragma once
// Save states: the machine captured into SNSS block images and written out,
// and a file read back block by block onto the running machine. Both run
// between frames with the machine frozen.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/cart_mapper.h"

class NES;
struct snss_file;

// 1 written, 0 failed. The file at path is replaced only when the whole state
// was written; a failed save leaves the previous file as it was.
int state_save_file(const char* path, NES* nes);
// 1 applied, 0 failed. The file is read and checked whole before the machine is
// touched: one that cannot be opened, is cut short, holds a block this program
// does not know, no BASR block or anything past the blocks it counts, was saved
// by another game, or holds values no machine can have, leaves the machine
// exactly as it was. why (when given) then says which in a few words; it stays
// empty when the file could not be opened (errno says why).
int state_load_file(const char* path, NES* nes, std::string* why = nullptr);

// The tail of the MPRD board bytes (from kBoardStateBytes on) holds what the page
// lists of the block cannot: what CPU page 3 shows, name tables on CHR ROM, and
// whether the board's bytes hold its whole field list (older files hold only the
// layouts boards kept then). All zero (older files) restores nothing from it.
constexpr size_t kTailFlags = kBoardStateBytes;
constexpr uint8_t kTailPage3Kept = 1;
constexpr uint8_t kTailNametablesKept = 2;
constexpr uint8_t kTailBoardComplete = 4;

// Capture steps: each fills its image in ctx. The last three return false
// when the machine has nothing for that block (no block is written then).
void state_build_basr(snss_file* ctx, NES* nes);
bool state_build_vram(snss_file* ctx, NES* nes);
bool state_build_sram(snss_file* ctx, NES* nes);
bool state_build_mprd(snss_file* ctx, NES* nes);
void state_build_soun(snss_file* ctx, NES* nes);

// Restore steps: each applies its image from ctx to the machine. Every value is
// taken as untrusted and kept inside the memory it addresses.
void state_restore_basr(snss_file* ctx, NES* nes);
void state_restore_vram(snss_file* ctx, NES* nes);
void state_restore_sram(snss_file* ctx, NES* nes);
void state_restore_mprd(snss_file* ctx, NES* nes);
void state_restore_soun(snss_file* ctx, NES* nes);
