#pragma once
// SNSS save-state files: a magic, a block count and tagged, length-prefixed
// blocks, every number big-endian. This layer only moves block images between
// the file and memory; save_state.cpp fills and applies them.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/save_paths.h"

enum snss_result : int {
    SNSS_OK = 0,
    SNSS_BAD_MAGIC = 1,
    SNSS_CLOSE_FAILED = 3,
    SNSS_READ_FAILED = 4,
    SNSS_WRITE_FAILED = 5,
    SNSS_NO_MEMORY = 6,
    SNSS_UNSUPPORTED_BLOCK = 7,
};

enum snss_block_type : int {
    SNSS_BASR = 0,
    SNSS_VRAM = 1,
    SNSS_SRAM = 2,
    SNSS_MPRD = 3,
    SNSS_CNTR = 4,
    SNSS_SOUN = 5,
    SNSS_UNKNOWN = 6,
};

enum snss_mode : int { SNSS_READ = 0, SNSS_WRITE = 1 };

// Data lengths of the blocks as this layer writes them.
constexpr uint32_t kSnssBaseLength = 6449;
constexpr uint32_t kSnssMapperLength = 152;
constexpr uint32_t kSnssSoundLength = 22;
constexpr uint32_t kSnssVramCapacity = 0x4000;
constexpr uint32_t kSnssSramCapacity = 0x2000;
constexpr uint32_t kSnssBlockHeaderLength = 12;

// Bytes a BASR, SRAM, MPRD or SOUN block holds past its standard data (for SRAM,
// past an 8 KB window): this program keeps there what the standard layout has no
// room for (core/state_extension.h). Readers that do not know them skip them, as
// they skip any block longer than they expect. A block longer than its standard
// data plus these limits was not written here; its extra bytes are skipped unread.
constexpr uint32_t kSnssBaseExtensionMax = 0x1000;
constexpr uint32_t kSnssSramExtensionMax = 0x10000 + 0x100;
constexpr uint32_t kSnssMapperExtensionMax = 0x10000;
constexpr uint32_t kSnssSoundExtensionMax = 0x40000;

struct snss_block_header {
    char tag[5];  // four characters and a terminator
    uint32_t version;
    uint32_t length;
};

struct snss_base_block {
    uint8_t a, x, y, p, s;
    uint16_t pc;
    uint8_t reg_2000, reg_2001;
    uint8_t ram[0x800];
    uint8_t sprite_ram[0x100];
    uint8_t nametable_ram[0x1000];
    uint8_t palette[0x20];        // 16 background entries, then 16 sprite entries
    uint8_t nametable_bank[4];    // name-table RAM bank behind $2000, $2400, $2800, $2C00
    uint16_t vram_addr;           // the PPU's t register
    uint8_t oam_addr;
    uint8_t fine_x;
};

struct snss_vram_block {
    uint16_t length;  // bytes held in data, at most kSnssVramCapacity
    uint8_t data[kSnssVramCapacity];
};

struct snss_sram_block {
    uint16_t length;  // RAM bytes held in data (the block length minus the enabled byte)
    uint8_t enabled;
    uint8_t data[kSnssSramCapacity];
};

struct snss_mapper_block {
    uint16_t prg_page[4];  // 8 KB PRG pages at $8000, $A000, $C000, $E000
    uint16_t chr_page[8];  // 1 KB CHR pages of the pattern pages $0000-$1C00
    uint8_t mapper_data[128];
};

struct snss_sound_block {
    uint8_t regs[22];  // last values of $4000-$4015
};

struct snss_file {
    FILE* stream = nullptr;
    int mode = SNSS_READ;
    char magic[5] = {};
    uint32_t block_count = 0;
    snss_base_block base_block{};
    snss_vram_block vram_block{};
    snss_sram_block sram_block{};
    snss_mapper_block mapper_block{};
    snss_sound_block sound_block{};
    // Extension bytes of the last block of each kind read, or to write after it.
    std::vector<uint8_t> base_extension;
    std::vector<uint8_t> sram_extension;
    std::vector<uint8_t> mapper_extension;
    std::vector<uint8_t> sound_extension;

    // Write mode: the stream belongs to this temporary file beside the target,
    // which snss_close renames over it only once every byte is on disk.
    replacement_file output;
};

// Makes a zero-filled context and opens path: for reading as it is, for
// writing through a temporary file in the same folder. On failure *ctx is null.
int snss_open(snss_file** ctx, const char* path, int mode);
// Write mode: rewrites the header with the final block count, closes and
// renames the temporary file over the target. Read mode: closes. Always
// releases the context and clears *ctx, also on failure.
int snss_close(snss_file** ctx);
// Gives up on a context: closes the stream, removes a temporary file (the
// previous file at the target stays as it was) and releases the context.
void snss_discard(snss_file** ctx);

int snss_read_file_header(snss_file* ctx);
// True when a read-mode context stands at the end of its file: nothing follows
// the blocks read so far.
bool snss_at_end(snss_file* ctx);
int snss_write_file_header(snss_file* ctx);

int snss_peek_block_type(int* type, snss_file* ctx);
int snss_read_header_block(snss_block_header* header, snss_file* ctx);
int snss_write_header_block(const snss_block_header* header, snss_file* ctx);

// Reads one whole block of the peeked type into its image; bytes beyond an
// image's capacity are skipped so the next block is found.
int snss_read_block(snss_file* ctx, int type);
int snss_read_base_block(snss_file* ctx);
int snss_read_vram_block(snss_file* ctx);
int snss_read_sram_block(snss_file* ctx);
int snss_read_mapper_block(snss_file* ctx);
int snss_read_sound_block(snss_file* ctx);

int snss_write_base_block(snss_file* ctx);
int snss_write_vram_block(snss_file* ctx);
int snss_write_sram_block(snss_file* ctx);
int snss_write_mapper_block(snss_file* ctx);
int snss_write_sound_block(snss_file* ctx);
