#include "core/rom_image.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "core/nes_ppu.h"
#include "host/file_failure.h"
#include "host/regular_file.h"

namespace {

// Thrown inside the loader with the reason; the constructor turns it into "error".
struct refusal {
    std::string why;
};

struct file_closer {
    FILE* f;
    ~file_closer() {
        if (f) fclose(f);
    }
};

struct zip_closer {
    unzFile z;
    bool entry_open = false;
    ~zip_closer() {
        if (!z) return;
        if (entry_open) unzCloseCurrentFile(z);
        unzClose(z);
    }
};

// The text from the last '.' of name, lower-cased, equals ext (a name without '.' never matches).
bool extension_is(std::string_view name, std::string_view ext) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.size() - dot != ext.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i)
        if (tolower(static_cast<unsigned char>(name[dot + i])) != ext[i]) return false;
    return true;
}

void read_exact(FILE* f, uint8_t* dst, size_t size) {
    if (size && fread(dst, 1, size, f) != size)
        throw refusal{ferror(f) ? std::strerror(errno) : "shorter than its header says"};
}

void read_exact(unzFile z, uint8_t* dst, uint32_t size) {
    if (size == 0) return;
    int got = unzReadCurrentFile(z, dst, size);
    if (got < 0 || static_cast<uint32_t>(got) != size) throw refusal{"its .nes entry is damaged or short"};
}

bool crc_in(uint32_t crc, const uint32_t* list, size_t count) {
    return std::find(list, list + count, crc) != list + count;
}

template <size_t N>
bool crc_in(uint32_t crc, const uint32_t (&list)[N]) {
    return crc_in(crc, list, N);
}

const uint32_t kBatteryCrcs[] = {
    0x09499f4d, 0x0973f714, 0x0be0a328, 0x17627d4b, 0x190a3e11, 0x19e81461, 0x2e991109,
    0x31cd9903, 0x3296ff7a, 0x429fd177, 0x46dc6e57, 0x4819a595, 0x52449508, 0x57c12c17,
    0x5b457641, 0x66b2dec7, 0x7172f3d4, 0x7831b2ff, 0x836cc1ab, 0x894efdbc, 0x8ce9c87b,
    0x8ee6463a, 0x92b07fd9, 0x95aaed34, 0x983d8175, 0xa524ae9b, 0xa5781280, 0xaf15338f,
    0xaf754426, 0xb1b9e187, 0xbe06853f, 0xc9cce8f2, 0xcee5857b, 0xd54f5da9, 0xdd454208,
    0xe49fc53e, 0xe63d9193, 0xe91548d8, 0xec47296d, 0xf3feb3ab, 0xf51a7f46, 0xfde79681,
    0xfe4e5b11,
};
const uint32_t kVerticalCrcs[] = {0x02863604, 0x28c11d24, 0x2bb6a0f8, 0x58581770, 0xa71c3452};
const uint32_t kFourScreenCrcs[] = {0x17ae56be, 0x29155e0c, 0x8218c637, 0xcbe85490, 0xff5135a3};
const uint32_t kSram32kCrcs[] = {
    0x2b548d75, 0x2f50bd38, 0x57e3218b, 0x8e9a5e2f, 0x8fa95456,
    0x98c8e090, 0xb56958d1, 0xcd35e2e9, 0xe6c28c5f, 0xf4cd4998,
};
const uint32_t kSram64kCrcs[] = {0x11eaad26, 0x286613d8, 0x95ba5733, 0xf4120e58};

struct mapper_override {
    uint32_t crc;
    uint8_t mapper;
};
const mapper_override kMapperOverrides[] = {
    {0xfd3fc292, 32}, {0x7eef434c, 47}, {0x547e6cc1, 48}, {0xe63f7d0b, 101},
    {0x6467a5c4, 234}, {0x6175b9a0, 235},
};

struct prg_patch {
    uint32_t crc;
    uint32_t offset;
    uint8_t value;
};
const prg_patch kPrgPatches[] = {
    {0x57970078, 0x3FE1, 0xFF}, {0x57970078, 0x3FE6, 0x00},
    {0x0b65a917, 0x7FDF, 0xFF}, {0x0b65a917, 0x7FE4, 0x00},
    {0xaf2bbcbc, 0x7FDF, 0xFF}, {0xaf2bbcbc, 0x7FE4, 0x00},
    {0x29401686, 0x2B3E, 0x60},
    {0x9b6d2cb5, 0x5B98, 0x80},
};

// Byte 7 bits 2-3 = 10 mark a NES 2.0 header.
bool is_nes2(const uint8_t* h) { return (h[7] & 0x0C) == 0x08; }

// Mapper numbers past 255 and sizes past what bytes 4 and 5 count cannot be loaded here.
bool asks_beyond_ines(const uint8_t* h) { return is_nes2(h) && ((h[8] & 0x0F) != 0 || h[9] != 0); }

}  // namespace

void rom_apply_fixes(rom_image& rom) {
    uint8_t* h = rom.header;
    const uint32_t crc = rom.crc;
    rom.mapper_number = h[6] >> 4;
    rom.sram_size = 8192;

    if (crc_in(crc, kBatteryCrcs)) h[6] |= 0x02;
    if (crc == 0x42e03e4a) {
        h[6] |= 0x02;
        rom.mapper_number = 118;
    }
    if (crc == 0xb8747abf) h[6] |= 0x02;
    if (crc == 0xe16bb5fe) h[6] &= ~0x09;
    if (crc_in(crc, kVerticalCrcs)) h[6] = (h[6] & ~0x08) | 0x01;
    if (crc_in(crc, kFourScreenCrcs)) h[6] = (h[6] & ~0x01) | 0x08;
    if (crc == 0x932a077a) rom.mapper_number = 87;

    // Sees only the low nibble: the high one is merged below.
    if (rom.mapper_number == 5) rom.sram_size = 0x4000;

    for (const auto& o : kMapperOverrides)
        if (o.crc == crc) rom.mapper_number = o.mapper;

    if (crc == 0xb8747abf) rom.sram_size = 0x4000;
    if (crc_in(crc, kSram32kCrcs)) rom.sram_size = 0x8000;
    if (crc_in(crc, kSram64kCrcs)) rom.sram_size = 0x10000;

    // A forged CRC on a small image must not patch past its PRG.
    const uint32_t prg_size = rom.prg_size();
    for (const auto& p : kPrgPatches)
        if (p.crc == crc && p.offset < prg_size) rom.prg[p.offset] = p.value;

    // A NES 2.0 header fills bytes 8-15 by design, so its byte 7 is trusted; on
    // any other header junk there (old dumping tools) means byte 7 is junk too.
    bool tail_clean = true;
    for (int i = 8; i < 16; ++i)
        if (h[i]) tail_clean = false;
    if (tail_clean || is_nes2(h)) rom.mapper_number |= h[7] & 0xF0;
}

rom_image::rom_image(const char* path, std::string* failure) {
    std::string why;
    try {
        if (!path) throw refusal{"no file name"};
        const size_t len = strlen(path) + 1;
        base_name = new char[len]();
        file_name = new char[len]();
        directory = new char[len]();
        split_path(path);
        if (extension_is(file_name, ".zip"))
            load_zip(path);
        else
            load_plain(path);
        finish();
        return;
    } catch (const refusal& r) {
        why = r.why;
    } catch (const std::bad_alloc&) {
        why = "out of memory";
    } catch (...) {
        why = "cannot be loaded";
    }
    if (failure) *failure = why;
    release();
    throw "error";
}

rom_image::~rom_image() { release(); }

void rom_image::release() {
    delete[] chr;
    delete[] chr_decoded;
    delete[] prg;
    delete[] trainer;
    delete[] base_name;
    delete[] file_name;
    delete[] directory;
    chr = chr_decoded = prg = trainer = nullptr;
    base_name = file_name = directory = nullptr;
}

void rom_image::split_path(const char* path) {
    // Only '/' separates folders here; a backslash is part of a file's name.
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const size_t dir_len = static_cast<size_t>(name - path);
    memcpy(directory, path, dir_len);
    directory[dir_len] = 0;
    strcpy(file_name, name);
    // Only the last extension goes, so names that agree up to an inner dot
    // ("Bros. (W).nes", "Bros. 3 (U).nes") keep apart saves. A name that is all
    // extension (".nes") stays whole.
    const char* dot = strrchr(name, '.');
    const size_t base_len = dot && dot != name ? static_cast<size_t>(dot - name) : strlen(name);
    memcpy(base_name, name, base_len);
    base_name[base_len] = 0;
}

uint32_t rom_image::body_size() const { return ((header[6] & 0x04) ? 512u : 0u) + prg_size() + chr_size(); }

void rom_image::allocate_buffers() {
    // Empty sizes still get a (zero-length) buffer, so the pointers are never null.
    prg = new uint8_t[prg_size()]();
    chr = new uint8_t[chr_size()]();
    if (header[6] & 0x04) trainer = new uint8_t[512]();
}

void rom_image::load_plain(const char* path) {
    // A FIFO or device in place of a ROM is refused, never waited on.
    file_closer f{open_regular_file(path)};
    if (!f.f) throw refusal{file_failure_reason(path, errno)};
    if (fread(header, 1, 16, f.f) != 16) throw refusal{"not an iNES image (too short)"};
    const bool magic = (memcmp(header, "NES", 3) == 0 || memcmp(header, "NEZ", 3) == 0) && header[3] == 0x1A;
    if (!magic) throw refusal{"not an iNES image"};
    // A header that claims more than the file holds fails before anything is allocated.
    const long here = ftell(f.f);
    if (here >= 0 && fseek(f.f, 0, SEEK_END) == 0) {
        const long end = ftell(f.f);
        if (end >= 0 && static_cast<unsigned long>(end - here) < body_size())
            throw refusal{"shorter than its header says"};
        if (fseek(f.f, here, SEEK_SET) != 0) throw refusal{std::strerror(errno)};
    }
    allocate_buffers();
    if (trainer) read_exact(f.f, trainer, 512);
    for (uint32_t i = 0; i < header[4]; ++i) read_exact(f.f, prg + i * 16384u, 16384);
    for (uint32_t i = 0; i < header[5]; ++i) read_exact(f.f, chr + i * 8192u, 8192);
}

void rom_image::load_zip(const char* path) {
    // The archive library opens the path itself: make sure first that it is a
    // regular file (a FIFO would block it) that may be read.
    if (FILE* f = open_regular_file(path))
        fclose(f);
    else
        throw refusal{file_failure_reason(path, errno)};
    zip_closer z{unzOpen(path)};
    if (!z.z) throw refusal{"not a readable zip archive"};
    if (unzGoToFirstFile(z.z) != UNZ_OK) throw refusal{"no .nes file in the archive"};
    unz_file_info info;
    for (;;) {
        // The name is fetched at its full length: a fixed buffer would leave a long
        // name unterminated (minizip adds no terminator when it fills the buffer).
        if (unzGetCurrentFileInfo(z.z, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw refusal{"damaged zip archive"};
        std::string name(info.size_filename, '\0');
        if (!name.empty() &&
            unzGetCurrentFileInfo(z.z, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr,
                                  0) != UNZ_OK)
            throw refusal{"damaged zip archive"};
        if (extension_is(name, ".nes")) break;
        const int next = unzGoToNextFile(z.z);
        if (next == UNZ_END_OF_LIST_OF_FILE) throw refusal{"no .nes file in the archive"};
        if (next != UNZ_OK) throw refusal{"damaged zip archive"};
    }
    // Refused before reading: no iNES image can be this large.
    if (info.uncompressed_size > max_image_bytes) throw refusal{"its .nes entry is too large for an iNES image"};
    if (unzOpenCurrentFile(z.z) != UNZ_OK) throw refusal{"its .nes entry is damaged or short"};
    z.entry_open = true;
    if (unzReadCurrentFile(z.z, header, 16) != 16 || memcmp(header, "NES", 3) != 0 || header[3] != 0x1A)
        throw refusal{"its .nes entry is not an iNES image"};
    if (info.uncompressed_size < 16u + body_size()) throw refusal{"its .nes entry is damaged or short"};
    allocate_buffers();
    if (trainer) read_exact(z.z, trainer, 512);
    read_exact(z.z, prg, prg_size());
    read_exact(z.z, chr, chr_size());
    z.entry_open = false;
    if (unzCloseCurrentFile(z.z) != UNZ_OK) throw refusal{"its .nes entry is damaged or short"};
}

void rom_image::finish() {
    if (asks_beyond_ines(header)) throw refusal{"its NES 2.0 header asks for a mapper above 255 or sizes iNES cannot hold"};
    chr_decoded = new uint8_t[chr_size()]();
    decode_chr_tiles(header[5] * 512u, chr, chr_decoded);
    crc = static_cast<uint32_t>(crc32(0L, prg, prg_size()));
    rom_apply_fixes(*this);
}
