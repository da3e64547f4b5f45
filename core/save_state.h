#pragma once
// Save states: the machine captured into SNSS block images and written out,
// and a file read back block by block onto the running machine. Both run
// between frames with the machine frozen.
#include <cstddef>
#include <cstdint>

#include "core/cart_mapper.h"

class NES;
struct snss_file;

// 1 written, 0 failed. The file at path is replaced only when the whole state
// was written; a failed save leaves the previous file as it was.
int state_save_file(const char* path, NES* nes);
// 1 applied, 0 failed. A file that fails in its header leaves the machine
// untouched; one that fails later leaves a freshly reset machine whose battery
// RAM is what it was before the load (the ".sav" is not written by that reset).
int state_load_file(const char* path, NES* nes);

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
