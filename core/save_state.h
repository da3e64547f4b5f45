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

// Battery RAM with a result, for callers that want to know (NES::save_sram and
// NES::load_sram wrap these and swallow the result).
bool battery_save(NES* nes);
bool battery_load(NES* nes);

// Boards that keep battery RAM in their own memory and mirror it into
// NES::sram (MMC1's two-bank game, MMC5's WRAM) declare it in their reset:
// memory[i] belongs to NES::sram[sram_offset + i] for i below size. A state
// loaded into such memory is then written into NES::sram too, which the ".sav"
// is made from. Every NES::load_sram (so every reset, before the board's)
// forgets the declarations of that machine.
void battery_mirror_region(const NES* nes, const uint8_t* memory, uint32_t size, uint32_t sram_offset);
// The NES::sram offset that mirrors host address p for n bytes, or -1.
int64_t battery_mirror_offset(const NES* nes, const uint8_t* p, uint32_t n);

// While a hold is alive, NES::save_sram writes nothing and NES::load_sram
// keeps the battery RAM that is in memory instead of re-reading the file (a
// cartridge without battery still has it cleared). The reset after a failed
// state load runs under a hold.
class battery_hold {
public:
    battery_hold();
    ~battery_hold();
    battery_hold(const battery_hold&) = delete;
    battery_hold& operator=(const battery_hold&) = delete;
};
bool battery_held();
