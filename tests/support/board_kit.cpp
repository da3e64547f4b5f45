/*
 * Builds iNES cartridge images and zip archives for board tests, loads them into a bare board rig
 * or a full machine, and reports where each CPU, pattern and nametable page points as a string of
 * space-separated tokens. By default PRG and CHR are tagged pages whose first bytes hold the page
 * number and a letter, so the page maps can tell whether a page sits where it claims. forge_crc
 * patches four PRG bytes so the PRG reaches a chosen CRC-32. board_rig registers itself in a
 * process-wide pointer that routes CPU handler calls to its read and write, so only one may exist
 * at a time. The save-state helpers rewrite SNSS files block by block around an edit callback.
 */
#include "support/board_kit.h"

#include <stdlib.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/board_factory.h"
#include "core/board_state.h"
#include "core/cart_mapper.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "core/save_state.h"
#include "core/snss.h"
#include "mappers/board_list.h"

namespace kit {

// ---------------------------------------------------------------- the board list

namespace {
// Each (number, class) pair in the board list becomes an entry with the number, the class name as
// text, its type info and its size.
#define KIT_LISTED_BOARD(number, board_class) {number, #board_class, &typeid(board_class), sizeof(board_class)},
const listed_board kListedBoards[] = {LUMIVEX_BOARD_LIST(KIT_LISTED_BOARD)};
#undef KIT_LISTED_BOARD
}  // namespace

std::span<const listed_board> listed_boards() { return kListedBoards; }

// This is a linear search that returns the first entry with that number, or null when no entry has
// it.
const listed_board* listed_board_for(uint8_t number) {
    for (const listed_board& b : kListedBoards)
        if (b.number == number) return &b;
    return nullptr;
}

// ---------------------------------------------------------------- images

bytes board_image(int mapper, int prg_16k, int chr_8k, uint8_t flags6, std::optional<uint32_t> crc) {
    // Fields not set here keep the ines defaults. A given crc makes build_ines forge the PRG to
    // that CRC-32.
    ines s;
    s.mapper = mapper;
    s.prg_16k = prg_16k;
    s.chr_8k = chr_8k;
    s.flags6 = flags6;
    s.prg_crc = crc;
    return build_ines(s);
}

bytes tagged_prg(uint32_t pages_8k) {
    // Each 8 KiB page begins with its number, low byte first, then 'P'. prg_map reads these three
    // bytes back to flag a misplaced page. Page 5 starts 05 00 'P', and page numbers above 65535
    // wrap in the tag.
    bytes prg(pages_8k * 0x2000u, 0xEA);
    for (uint32_t p = 0; p < pages_8k; ++p) {
        uint8_t* page = prg.data() + p * 0x2000u;
        page[0] = static_cast<uint8_t>(p);
        page[1] = static_cast<uint8_t>(p >> 8);
        page[2] = 'P';
        // JMP $FFF0, and NMI / RESET / IRQ all at $FFF0.
        page[0x1FF0] = 0x4C;
        page[0x1FF1] = 0xF0;
        page[0x1FF2] = 0xFF;
        // This covers bytes 0x1FFA to 0x1FFF, three little-endian words. Every page carries them,
        // so whichever page a board maps at the top, the vectors land on the jump.
        for (int v = 0x1FFA; v < 0x2000; v += 2) {
            page[v] = 0xF0;
            page[v + 1] = 0xFF;
        }
    }
    return prg;
}

bytes tagged_chr(uint32_t pages_1k) {
    // CHR is tagged in 1 KiB pages with number low, number high and 'C'. chr_map checks byte 0 and
    // byte 2.
    bytes chr(pages_1k * 0x400u, 0);
    for (uint32_t q = 0; q < pages_1k; ++q) {
        uint8_t* page = chr.data() + q * 0x400u;
        page[0] = static_cast<uint8_t>(q);
        page[1] = static_cast<uint8_t>(q >> 8);
        page[2] = 'C';
    }
    return chr;
}

bytes header_of(const ines& img) {
    bytes h(16, 0);
    // Up to three magic characters are copied. A shorter magic leaves zeros, and a longer one is
    // cut.
    for (size_t i = 0; i < 3 && i < img.magic.size(); ++i) h[i] = static_cast<uint8_t>(img.magic[i]);
    h[3] = 0x1A;
    h[4] = static_cast<uint8_t>(img.prg_16k);
    h[5] = static_cast<uint8_t>(img.chr_8k);
    // The mapper's low nibble goes into the high nibble of byte 6, beside the low four bits of
    // flags6, and its high nibble goes into byte 7. For example, mapper 0x45 with flags6 1 gives
    // byte 6 = 0x51 and byte 7 = 0x40. Page counts are cut to one byte.
    h[6] = static_cast<uint8_t>(((img.mapper & 0x0F) << 4) | (img.flags6 & 0x0F));
    h[7] = static_cast<uint8_t>(img.mapper & 0xF0);
    // Bytes 8 to 15 come verbatim from the first eight bytes of tail.
    for (int i = 0; i < 8; ++i) h[8 + i] = img.tail[i];
    return h;
}

bytes build_ines(const ines& img, const bytes* prg_in, const bytes* chr_in) {
    // Copies the contents and then pads with zeros or cuts them to exactly the size that the
    // header declares.
    auto sized = [](const bytes& contents, size_t size) {
        bytes out = contents;
        out.resize(size);
        return out;
    };
    // Explicit arguments take precedence over the image's own prg and chr.
    if (!prg_in && img.prg) prg_in = &*img.prg;
    if (!chr_in && img.chr) chr_in = &*img.chr;
    bytes out = header_of(img);
    // Bit 2 of flags6 puts a 512-byte trainer after the header. That is either the given trainer
    // sized to 512 bytes or a generated byte pattern.
    if (img.flags6 & 0x04) {
        if (img.trainer) {
            const bytes trainer = sized(*img.trainer, 512);
            out.insert(out.end(), trainer.begin(), trainer.end());
        } else {
            for (int i = 0; i < 512; ++i) out.push_back(static_cast<uint8_t>(0x80 | (i & 0x7F)));
        }
    }
    // Without given contents, the PRG is prg_16k * 2 tagged 8 KiB pages. Forging runs after
    // sizing, so the CRC covers exactly the PRG bytes that are written.
    bytes prg = prg_in ? sized(*prg_in, img.prg_16k * 16384u) : tagged_prg(img.prg_16k * 2u);
    if (img.prg_crc) forge_crc(prg, kForgeOffset, *img.prg_crc);
    const bytes chr = chr_in ? sized(*chr_in, img.chr_8k * 8192u) : tagged_chr(img.chr_8k * 8u);
    out.insert(out.end(), prg.begin(), prg.end());
    out.insert(out.end(), chr.begin(), chr.end());
    // truncate removes that many bytes from the end, clamped to the whole image, which makes short
    // files for load-failure tests.
    const size_t cut = std::min(img.truncate, out.size());
    out.erase(out.end() - static_cast<std::ptrdiff_t>(cut), out.end());
    return out;
}

bytes prg_of(const bytes& image) {
    // The PRG is found again from the header: it starts after 16 bytes, plus 512 when byte 6 has
    // the trainer bit, and runs for byte 4 times 16 KiB. The image must hold all of it.
    const size_t start = 16 + ((image[6] & 0x04) ? 512 : 0);
    const size_t size = image[4] * 16384u;
    return bytes(image.begin() + start, image.begin() + start + size);
}

// ---------------------------------------------------------------- CRC forging

uint32_t crc32_of(const uint8_t* data, size_t size) {
    // The seed comes from zlib's crc32(0, Z_NULL, 0), so this is the standard zlib CRC-32 of the
    // bytes.
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

// The CRC is affine in the four patch bytes: crc(x) = crc(0) ^ L(x) with L linear
// over GF(2). Measure L on the 32 unit vectors and solve for x.
void forge_crc(bytes& data, size_t offset, uint32_t target) {
    // The patch needs four bytes inside data. x is written little-endian at offset, so bit b of x
    // is bit b % 8 of byte b / 8.
    if (offset + 4 > data.size()) throw std::runtime_error("forge_crc: offset outside data");
    auto patch = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i) data[offset + i] = static_cast<uint8_t>(x >> (8 * i));
    };
    patch(0);
    // base is the CRC with the patch zeroed. Each col[b] is how setting bit b alone changes the
    // CRC. By linearity these changes XOR together for any combination of bits.
    const uint32_t base = crc32_of(data);
    uint32_t col[32];
    for (int b = 0; b < 32; ++b) {
        patch(1u << b);
        col[b] = crc32_of(data) ^ base;
    }
    // Gaussian elimination on the augmented columns: find x with XOR of col[b] for
    // set bits b equal to want.
    uint32_t want = target ^ base;
    uint32_t rows[32];  // row r: bit b = bit r of col[b]; bit 32 of the augmented value
    uint32_t rhs[32];
    // This transposes the columns into 32 equations over GF(2), one per CRC bit. Row r has bit b
    // set when patch bit b flips CRC bit r, and rhs[r] is bit r of want.
    for (int r = 0; r < 32; ++r) {
        rows[r] = 0;
        for (int b = 0; b < 32; ++b)
            if (col[b] >> r & 1) rows[r] |= 1u << b;
        rhs[r] = want >> r & 1;
    }
    int pivot_row[32];
    int r = 0;
    // This is Gauss-Jordan elimination. For each unknown b it takes the first row at or below r
    // with bit b set, swaps that row into place and clears bit b from every other row. A column
    // without a pivot throws. Once all 32 columns are done, each pivot row's rhs is the value of
    // its bit.
    for (int b = 0; b < 32; ++b) {
        int pr = -1;
        for (int i = r; i < 32; ++i)
            if (rows[i] >> b & 1) {
                pr = i;
                break;
            }
        if (pr < 0) throw std::runtime_error("forge_crc: singular");
        std::swap(rows[pr], rows[r]);
        std::swap(rhs[pr], rhs[r]);
        for (int i = 0; i < 32; ++i)
            if (i != r && (rows[i] >> b & 1)) {
                rows[i] ^= rows[r];
                rhs[i] ^= rhs[r];
            }
        pivot_row[b] = r++;
    }
    uint32_t x = 0;
    for (int b = 0; b < 32; ++b)
        if (rhs[pivot_row[b]]) x |= 1u << b;
    // The final CRC check throws rather than leaving data with the wrong CRC.
    patch(x);
    if (crc32_of(data) != target) throw std::runtime_error("forge_crc: failed");
}

// ---------------------------------------------------------------- files

void write_zip(const std::string& path, const std::vector<zip_entry>& entries, bool stored) {
    // APPEND_STATUS_CREATE makes a new archive at path. stored selects method 0 at level 0, which
    // stores without compression. Otherwise entries are deflated at the default level.
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!z) throw std::runtime_error("zipOpen failed");
    for (const auto& e : entries) {
        zip_fileinfo info{};
        if (zipOpenNewFileInZip(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION) != ZIP_OK)
            throw std::runtime_error("zipOpenNewFileInZip failed");
        // An entry with empty data is still created, with no bytes written to it.
        if (!e.data.empty() &&
            zipWriteInFileInZip(z, e.data.data(), static_cast<unsigned>(e.data.size())) != ZIP_OK)
            throw std::runtime_error("zipWriteInFileInZip failed");
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

bytes zip_of(const std::vector<zip_entry>& entries) {
    // The archive is written to a temporary directory and read back, so its bytes come from
    // minizip. The directory goes away when dir leaves scope, after the read.
    temp_dir dir;
    const std::string path = dir.file("image.zip");
    write_zip(path, entries);
    std::optional<bytes> out = read_file(path);
    if (!out) throw std::runtime_error("zip_of: archive not readable");
    return *out;
}

// ---------------------------------------------------------------- inspector

namespace {

// Tokens go through a char buffer: GCC 12 warns falsely on short std::string
// assignments and concatenations here.
void append(std::string& out, const char* token) {
    // Tokens are joined by single spaces, with none leading.
    if (!out.empty()) out += ' ';
    out += token;
}

void append(std::string& out, char letter, size_t n, bool bad = false) {
    char buf[32];
    // A token is the letter, the decimal number and a trailing '!' when bad. For example, 'P', 3,
    // true gives "P3!".
    snprintf(buf, sizeof buf, "%c%zu%s", letter, n, bad ? "!" : "");
    append(out, buf);
}

bool inside(const uint8_t* p, const uint8_t* base, size_t size) {
    // A null base never matches. The range is half-open.
    return base && p >= base && p < base + size;
}

}  // namespace

std::string prg_map(const rom_image& rom, const uint8_t* sram, const uint8_t* extra, int first_page) {
    std::string out;
    // Tokens per CPU page: D for the dummy page, Pn for an aligned PRG page (with '!' when its tag
    // disagrees), Sn for an SRAM page, B for extra and ? for anything else.
    for (int k = first_page; k < 8; ++k) {
        const uint8_t* p = g_cpu_context.page[k];
        if (p == g_cpu_dummy_page) {
            append(out, "D");
        } else if (inside(p, rom.prg, rom.prg_size()) && (p - rom.prg) % 0x2000 == 0) {
            const size_t n = static_cast<size_t>((p - rom.prg) / 0x2000);
            // The tag check confirms the content really is page n. A misaligned copy or an
            // untagged PRG gives "!".
            const bool bad = p[0] != static_cast<uint8_t>(n) || p[1] != static_cast<uint8_t>(n >> 8) || p[2] != 'P';
            append(out, 'P', n, bad);
        } else if (inside(p, sram, 65536) && (p - sram) % 0x2000 == 0) {
            append(out, 'S', static_cast<size_t>((p - sram) / 0x2000));
        } else if (extra && p == extra) {
            append(out, "B");
        } else {
            append(out, "?");
        }
    }
    return out;
}

std::string chr_map(const NES_PPU& ppu, const rom_image& rom) {
    std::string out;
    for (int k = 0; k < 8; ++k) {
        const uint8_t* p = ppu.page[k];
        if (inside(p, rom.chr, rom.chr_size()) && (p - rom.chr) % 0x400 == 0) {
            // n is a byte offset here, hence the division by 0x400 below. The page is sound only
            // when its decoded pointer sits at the same offset in the decoded CHR, it is marked as
            // ROM, and tag byte 0 and the 'C' match. Byte 1 is not checked.
            const size_t n = static_cast<size_t>(p - rom.chr);
            const bool ok = ppu.decoded_page[k] == rom.chr_decoded + n && ppu.page_is_rom[k] == 1 &&
                            p[0] == static_cast<uint8_t>(n / 0x400) && p[2] == 'C';
            append(out, 'R', n / 0x400, !ok);
        } else if (inside(p, ppu.vram, 0x2000) && (p - ppu.vram) % 0x400 == 0) {
            const size_t n = static_cast<size_t>(p - ppu.vram);
            // Pattern RAM is the first 0x2000 bytes of vram. Its decoded page must follow the same
            // offset, and the page must not be marked as ROM.
            append(out, 'V', n / 0x400, ppu.decoded_page[k] != ppu.decoded_vram + n || ppu.page_is_rom[k] != 0);
        } else {
            append(out, "?");
        }
    }
    return out;
}

std::string nt_map(const NES_PPU& ppu, const rom_image& rom) {
    std::string out;
    for (int k = 8; k < 12; ++k) {
        const uint8_t* p = ppu.page[k];
        // Nametable RAM starts at vram + 0x2000 and gives N0 to N3. CHR-backed nametables show as
        // Rn without a tag check.
        if (inside(p, ppu.vram + 0x2000, 0x1000) && (p - ppu.vram) % 0x400 == 0)
            append(out, 'N', static_cast<size_t>((p - ppu.vram - 0x2000) / 0x400));
        else if (inside(p, rom.chr, rom.chr_size()) && (p - rom.chr) % 0x400 == 0)
            append(out, 'R', static_cast<size_t>((p - rom.chr) / 0x400));
        else
            append(out, "?");
    }
    return out;
}

namespace {

// Offset of [p, p + n) inside [base, base + size), or -1.
int64_t inside_at(const uint8_t* p, size_t n, const void* base_v, size_t size) {
    const auto* base = static_cast<const uint8_t*>(base_v);
    if (!p || !base) return -1;
    const auto a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(base);
    // The check is unsigned, so [p, p + n) must lie wholly inside the range. a - b > size is
    // tested first so size - (a - b) cannot wrap. With a base of 0x1000 and a size of 0x2000, p at
    // 0x2C00 with n 0x400 gives 0x1C00, but p at 0x2E00 fails.
    if (a < b || a - b > size || n > size - (a - b)) return -1;
    return static_cast<int64_t>(a - b);
}

void append_offset(std::string& out, char letter, int64_t offset) {
    char buf[32];
    // The offset is printed in hex after the letter, for example "B1a0".
    snprintf(buf, sizeof buf, "%c%llx", letter, static_cast<unsigned long long>(offset));
    append(out, buf);
}

}  // namespace

std::string visible_pages(const cart_mapper& board, const uint8_t* sram, size_t board_size) {
    // Casting to void* gives the most-derived object's address. Starting from there, board_size
    // bytes cover the whole board, so pages pointing into its own members show as B plus an
    // offset.
    const void* object = dynamic_cast<const void*>(&board);
    const NES_PPU& ppu = *board.ppu;
    // The sizes come from the board's page counts, not from the ROM file.
    const size_t prg_size = size_t{board.prg_page_count} * 0x2000, chr_size = size_t{board.chr_page_count} * 0x400;
    std::string out;
    // CPU pages 3 to 7 are scanned. Unlike prg_map, a null page also reads as D, and PRG tags are
    // not checked.
    for (int k = 3; k < 8; ++k) {
        const uint8_t* p = g_cpu_context.page[k];
        int64_t at;
        if (!p || p == g_cpu_dummy_page)
            append(out, "D");
        else if ((at = inside_at(p, 0x2000, board.prg_rom, prg_size)) >= 0 && at % 0x2000 == 0)
            append(out, 'P', static_cast<size_t>(at / 0x2000));
        else if (sram && (at = inside_at(p, 0x2000, sram, 65536)) >= 0 && at % 0x2000 == 0)
            append(out, 'S', static_cast<size_t>(at / 0x2000));
        else if ((at = inside_at(p, 0x2000, object, board_size)) >= 0)
            append_offset(out, 'B', at);
        else
            append(out, "?");
    }
    // The CPU, pattern and nametable sections are separated by " |".
    out += " |";
    for (int k = 0; k < 8; ++k) {
        const uint8_t* p = ppu.page[k];
        const uint8_t* d = ppu.decoded_page[k];
        int64_t at;
        // The whole page must fit inside CHR ROM, and boards without CHR ROM skip this branch. A
        // wrong decoded page, a missing ROM mark or a misaligned offset adds '!'.
        if ((at = inside_at(p, 0x400, board.chr_rom, chr_size)) >= 0 && board.chr_page_count)
            append(out, 'R', static_cast<size_t>(at / 0x400), d != board.chr_decoded + at || !ppu.page_is_rom[k] || at % 0x400);
        else if ((at = inside_at(p, 0x400, ppu.vram, NES_PPU::kPatternRamBytes)) >= 0)
            append(out, 'V', static_cast<size_t>(at / 0x400), d != ppu.decoded_vram + at || ppu.page_is_rom[k] || at % 0x400);
        else if ((at = inside_at(p, 0x400, object, board_size)) >= 0 && inside_at(d, 0x400, object, board_size) >= 0)
            append_offset(out, 'B', at);
        else
            append(out, "?");
    }
    out += " |";
    for (int k = 8; k < 12; ++k) {
        const uint8_t* p = ppu.page[k];
        int64_t at;
        // Nametable RAM pages must be aligned. CHR ROM nametables may be misaligned, but they are
        // then marked '!'.
        if ((at = inside_at(p, 0x400, ppu.vram + NES_PPU::kNametableRamOffset, NES_PPU::kNametableRamBytes)) >= 0 &&
            at % 0x400 == 0)
            append(out, 'N', static_cast<size_t>(at / 0x400));
        else if (board.chr_page_count && (at = inside_at(p, 0x400, board.chr_rom, chr_size)) >= 0)
            append(out, 'R', static_cast<size_t>(at / 0x400), at % 0x400 != 0);
        else if ((at = inside_at(p, 0x400, object, board_size)) >= 0)
            append_offset(out, 'B', at);
        else
            append(out, "?");
    }
    return out;
}

// Any unresolved '?' or inconsistent '!' token makes the whole map suspect.
bool has_stray_page(const std::string& visible) {
    return visible.find('?') != std::string::npos || visible.find('!') != std::string::npos;
}

// ---------------------------------------------------------------- page lists

std::string R(int first, int count) {
    // Builds expected lists in the same format. For example, R(4, 3) gives "R4 R5 R6".
    std::string out;
    for (int i = 0; i < count; ++i) append(out, 'R', static_cast<size_t>(first + i));
    return out;
}

std::string R(std::initializer_list<int> pages) {
    std::string out;
    for (int p : pages) append(out, 'R', static_cast<size_t>(p));
    return out;
}

std::string cat(const std::string& a, const std::string& b) { return a + " " + b; }

std::string token(const std::string& map, int i) {
    size_t start = 0;
    // Skips i spaces to reach token i. For the last token, find returns npos, so substr takes the
    // rest. For example, token("P0 P1 S0", 2) is "S0".
    for (int k = 0; k < i; ++k) start = map.find(' ', start) + 1;
    return map.substr(start, map.find(' ', start) - start);
}

// ---------------------------------------------------------------- 6502 code

void put_code(bytes& prg, uint32_t page, uint16_t at, const bytes& code) {
    // Only the low 13 bits of the CPU address give the offset within the page. So $C010 on page 2
    // writes at byte 0x4010, and code that would run past the PRG throws.
    const size_t offset = size_t{page} * 0x2000 + (at & 0x1FFF);
    if (offset + code.size() > prg.size()) throw std::runtime_error("put_code: outside the PRG");
    std::memcpy(prg.data() + offset, code.data(), code.size());
}

void set_vectors(bytes& prg, uint32_t last_page, uint16_t nmi, uint16_t reset, uint16_t irq) {
    // NMI, RESET and IRQ fill the last six bytes of that 8 KiB page, each little-endian.
    const size_t offset = size_t{last_page} * 0x2000 + 0x1FFA;
    if (offset + 6 > prg.size()) throw std::runtime_error("set_vectors: outside the PRG");
    const uint16_t w[3] = {nmi, reset, irq};
    for (int i = 0; i < 3; ++i) {
        prg[offset + 2 * i] = static_cast<uint8_t>(w[i]);
        prg[offset + 2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
    }
}

// a is taken by value, so the append happens on the copy and the left operand is left unchanged.
bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---------------------------------------------------------------- scanline driver

bool irq_taken_during(const std::function<void()>& f, bool i_flag_clear) {
    // A taken IRQ pushes onto the stack, so a stack page must be mapped.
    if (!g_cpu_stack_page) throw std::runtime_error("irq_taken_during: no stack page mapped");
    const cpu_context before = g_cpu_context;
    g_cpu_context.pc = 0x1234;
    // pc is set to a known value. Flag bit 2 is cleared or set as asked, and jammed is cleared so
    // the CPU can respond to the IRQ.
    g_cpu_context.p = static_cast<uint8_t>(i_flag_clear ? (before.p & ~0x04) : (before.p | 0x04));
    g_cpu_context.jammed = 0;
    const uint8_t s = g_cpu_context.s;
    f();
    // An IRQ taken by the CPU moved the program counter to the vector.
    const bool taken = g_cpu_context.pc != 0x1234 || g_cpu_context.s != s;
    // Only these five fields are put back. Anything else f changed, such as irq_pending, stays as
    // f left it.
    g_cpu_context.pc = before.pc;
    g_cpu_context.p = before.p;
    g_cpu_context.s = before.s;
    g_cpu_context.stall_cycles = before.stall_cycles;
    g_cpu_context.jammed = before.jammed;
    return taken;
}

std::vector<irq_event> drive_lines(cart_mapper& board, const std::vector<int>& lines, bool i_flag_clear) {
    std::vector<irq_event> events;
    int call = 0;
    for (int line : lines) {
        // call numbers every on_scanline call from 0, so each event records which call in the list
        // raised the IRQ and on which line.
        if (irq_taken_during([&] { board.on_scanline(line); }, i_flag_clear)) events.push_back({call, line});
        ++call;
    }
    return events;
}

std::vector<irq_event> drive_frames(cart_mapper& board, int frames, int last_line) {
    // Lines up to 240, then (in a frame that reaches it) vertical blank and the rest.
    std::vector<int> before, after;
    for (int l = 0; l <= last_line; ++l) (l < 241 ? before : after).push_back(l);
    std::vector<irq_event> events;
    int call = 0;
    auto run = [&](const std::vector<int>& lines) {
        // Event call numbers are made cumulative across frames by adding the calls already made.
        for (irq_event e : drive_lines(board, lines)) events.push_back({call + e.call, e.line});
        call += static_cast<int>(lines.size());
    };
    for (int f = 0; f < frames; ++f) {
        run(before);
        if (after.empty()) continue;
        board.on_vblank();
        run(after);
    }
    return events;
}

// ---------------------------------------------------------------- bare rig

namespace {
// This is the live rig. The handler functions below reach it through this pointer.
board_rig* g_rig = nullptr;
const cpu_mem_handler* rig_read_table();
const cpu_mem_handler* rig_write_table();
}  // namespace

struct board_rig::saved_cpu {
    cpu_context ctx;
};

board_rig::board_rig(const bytes& image, const std::string& name) {
    // g_rig is process-wide, so a second rig would take over the first one's handlers.
    if (g_rig) throw std::runtime_error("one board_rig at a time");
    const std::string path = dir_.write(name, image);
    rom_ = std::make_unique<rom_image>(path.c_str());
    ppu_ = std::make_unique<NES_PPU>();
    board_ = create_cart_mapper(nullptr, rom_.get(), ppu_.get());
    if (!board_) throw "error";
    saved_ = std::make_unique<saved_cpu>();
    // The context is saved before reset overwrites it, and the destructor puts it back.
    saved_->ctx = g_cpu_context;
    g_rig = this;
    reset();
}

board_rig::~board_rig() {
    // board_ is deleted in the body, before the rig's members that it points at are destroyed.
    delete board_;
    if (g_rig == this) {
        g_rig = nullptr;
        g_cpu_context = saved_->ctx;
    }
}

void board_rig::reset() {
    cpu_context ctx{};
    cpu_get_context(&ctx);
    // The rig maps only RAM at page 0 and SRAM at page 3. The reset vector is read from page 7
    // below, so board_->reset must map it.
    for (auto& p : ctx.page) p = nullptr;
    ctx.page[0] = ram_;
    ctx.page[3] = sram_;
    // Every CPU access from $0800 up goes through rig_read and rig_write, and from there to the
    // board hooks.
    ctx.read_handlers = rig_read_table();
    ctx.write_handlers = rig_write_table();
    ctx.s = 0xFD;
    cpu_set_context(&ctx);

    ppu_->nes = nullptr;
    ppu_->reset();
    const uint8_t flags = rom_->header[6];
    // Byte 6 bit 3 gives mirroring 2, otherwise bit 0 gives 1, otherwise 0. For example, 0x09
    // gives 2.
    ppu_->set_mirroring((flags & 0x08) ? 2 : (flags & 0x01) ? 1 : 0);
    ppu_->chr_is_rom = rom_->header[5] ? 1 : 0;
    ppu_->nametable_pages_changed = 0;
    board_->reset();

    g_cpu_context.p = 0x26;
    g_cpu_context.irq_pending = 0;
    // pc is read little-endian from $FFFC, in whatever page the board mapped at $E000.
    g_cpu_context.pc = g_cpu_context.page[7][0x1FFC] | (g_cpu_context.page[7][0x1FFD] << 8);
    g_cpu_context.stall_cycles = 0;
    g_cpu_context.jammed = 0;
    g_cpu_context.total_cycles = 0;
}

void board_rig::write(uint16_t address, uint8_t value) {
    if (address < 0x2000) {
        // The 2 KiB of RAM repeats through $0000 to $1FFF.
        ram_[address & 0x7FF] = value;
    } else if (address < 0x4000) {
        // PPU registers are not the board's business here.
    } else if (address < 0x4018) {
        board_->write_4000_4017_hook(address, value);
    } else if (address < 0x6000) {
        board_->write_4018_5fff(address, value);
    } else if (address < 0x8000) {
        // Writes to $6000 to $7FFF land in the rig's SRAM and are also passed to the board.
        sram_[address - 0x6000] = value;
        board_->write_6000_7fff(address, value);
    } else {
        board_->write_8000_ffff(address, value);
    }
}

uint8_t board_rig::read(uint16_t address) {
    if (address < 0x2000) return ram_[address & 0x7FF];
    // Reads from $2000 to $4017 return 0.
    if (address < 0x4018) return 0;
    if (address < 0x6000) return board_->read_4018_5fff(address);
    // The hook sees the read for its side effects. The value comes from whatever page is mapped
    // there, as it does for $8000 and up.
    if (address < 0x8000) board_->read_6000_7fff_hook(address);
    return g_cpu_context.page[address >> 13][address & 0x1FFF];
}

int32_t board_rig::run(int32_t cycles) { return cpu_execute(cycles); }

namespace {
// With no live rig, reads return 0 and writes are dropped.
uint8_t rig_read(uint32_t a) { return g_rig ? g_rig->read(static_cast<uint16_t>(a)) : 0; }
void rig_write(uint32_t a, uint8_t v) {
    if (g_rig) g_rig->write(static_cast<uint16_t>(a), v);
}
const cpu_mem_handler kRigRead[] = {{0x0800, 0xFFFF, rig_read}, {kCpuHandlerEnd, kCpuHandlerEnd, nullptr}};
const cpu_mem_handler kRigWrite[] = {{0x0800, 0xFFFF, rig_write}, {kCpuHandlerEnd, kCpuHandlerEnd, nullptr}};
const cpu_mem_handler* rig_read_table() { return kRigRead; }
const cpu_mem_handler* rig_write_table() { return kRigWrite; }
}  // namespace

std::string board_rig::prg(const uint8_t* extra) const { return prg_map(*rom_, sram_, extra); }
// Starting at page 3 adds the $6000 to $7FFF window to the map.
std::string board_rig::prg6(const uint8_t* extra) const { return prg_map(*rom_, sram_, extra, 3); }
std::string board_rig::chr() const { return chr_map(*ppu_, *rom_); }
std::string board_rig::nt() const { return nt_map(*ppu_, *rom_); }

void apply(board_rig& rig, const write_list& writes) {
    for (const auto& [a, v] : writes) rig.write(a, v);
}

// ---------------------------------------------------------------- machine rig

machine_rig::machine_rig(const bytes& image, const std::string& name) : machine_rig(image, sound::off, name) {}

machine_rig::machine_rig(const bytes& image, sound with, const std::string& name) {
    const std::string path = dir_.write(name, image);
    // With sound on, a capture manager at 44100 Hz and 16 bits receives the output. Otherwise the
    // rig's sound_ member does.
    if (with == sound::on) capture_ = std::make_unique<capture_sound_mgr>(44100, 16);
    sound_mgr* out = capture_ ? static_cast<sound_mgr*>(capture_.get()) : &sound_;
    nes_ = std::make_unique<NES>(path.c_str(), &screen_, out);
}

machine_rig::~machine_rig() = default;

cart_mapper& machine_rig::board() { return *nes_->mapper; }
void machine_rig::write(uint16_t address, uint8_t value) { nes_->write_memory(address, value); }

std::string machine_rig::prg(const uint8_t* extra) const { return prg_map(*nes_->rom, nes_->sram, extra); }
std::string machine_rig::prg6(const uint8_t* extra) const { return prg_map(*nes_->rom, nes_->sram, extra, 3); }
std::string machine_rig::chr() const { return chr_map(*nes_->ppu, *nes_->rom); }
std::string machine_rig::nt() const { return nt_map(*nes_->ppu, *nes_->rom); }

void apply(machine_rig& rig, const write_list& writes) {
    for (const auto& [a, v] : writes) rig.write(a, v);
}

write_list join(std::initializer_list<write_list> parts) {
    write_list out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

namespace mmc3 {

write_list bank(int r, uint8_t v, uint8_t select_high) {
    // Example: bank(6, 3, 0x40) writes 0x46 to $8000 and then 3 to $8001.
    return {{0x8000, static_cast<uint8_t>(select_high | r)}, {0x8001, v}};
}

write_list cmd(uint8_t command, uint8_t data) { return {{0x8000, command}, {0x8001, data}}; }

write_list load_and_enable(uint8_t n) { return {{0xC000, n}, {0xC001, n}, {0xE001, 0}}; }

}  // namespace mmc3

std::array<uint8_t, 128> board_bytes(const cart_mapper& board) {
    // The array is zeroed first, so bytes the board does not write read as 0.
    std::array<uint8_t, 128> out{};
    board.save_state_bytes(out.data());
    return out;
}

plain_and_zipped open_plain_and_zipped(const bytes& image, const write_list& writes) {
    auto shown = [&](const bytes& file, const std::string& name) {
        machine_rig rig(file, name);
        apply(rig, writes);
        const cart_mapper& board = rig.board();
        // Each opening reduces to the board class name and the three maps. Equal strings mean the
        // plain and zipped images gave the same board and the same mapping.
        return std::string(typeid(board).name()) + " | " + rig.prg() + " | " + rig.chr() + " | " + rig.nt();
    };
    plain_and_zipped out;
    out.plain = shown(image, "image.nes");
    // A readme comes first in the archive, so the loader has to pick the image entry rather than
    // the first one.
    out.zipped = shown(zip_of({{"readme.txt", {'h', 'i'}}, {"image.nes", image}}), "image.zip");
    return out;
}

bool save_reset_load(machine_rig& rig, const std::function<void()>& after_reset) {
    const std::string path = rig.folder() + "/round_trip.ss0";
    // The state is saved, the machine is reset, after_reset runs, and then the state is loaded.
    // This lets a test change things in between and see the load overwrite them.
    if (state_save_file(path.c_str(), &rig.nes()) != 1) return false;
    rig.nes().reset();
    if (after_reset) after_reset();
    return state_load_file(path.c_str(), &rig.nes()) == 1;
}

bool edit_state(const std::string& path, const std::function<void(snss_file*)>& edit) {
    snss_file* in = nullptr;
    if (snss_open(&in, path.c_str(), SNSS_READ) != SNSS_OK) return false;
    // Block types are recorded in file order so the rewrite keeps that order.
    std::vector<int> order;
    bool ok = snss_read_file_header(in) == SNSS_OK;
    for (uint32_t i = 0; ok && i < in->block_count; ++i) {
        int type = SNSS_UNKNOWN;
        ok = snss_peek_block_type(&type, in) == SNSS_OK && snss_read_block(in, type) == SNSS_OK;
        if (ok) order.push_back(type);
    }
    if (!ok) {
        snss_discard(&in);
        return false;
    }
    // edit changes the parsed blocks in memory. The same path is then reopened for writing, so the
    // rewrite replaces the original file.
    edit(in);
    snss_file* out = nullptr;
    if (snss_open(&out, path.c_str(), SNSS_WRITE) != SNSS_OK) {
        snss_discard(&in);
        return false;
    }
    out->base_block = in->base_block;
    out->vram_block = in->vram_block;
    out->sram_block = in->sram_block;
    out->mapper_block = in->mapper_block;
    out->sound_block = in->sound_block;
    out->base_extension = in->base_extension;
    out->sram_extension = in->sram_extension;
    out->mapper_extension = in->mapper_extension;
    out->sound_extension = in->sound_extension;
    snss_discard(&in);
    ok = snss_write_file_header(out) == SNSS_OK;
    for (int type : order) {
        if (!ok) break;
        switch (type) {
        case SNSS_BASR: ok = snss_write_base_block(out) == SNSS_OK; break;
        case SNSS_VRAM: ok = snss_write_vram_block(out) == SNSS_OK; break;
        case SNSS_SRAM: ok = snss_write_sram_block(out) == SNSS_OK; break;
        case SNSS_MPRD: ok = snss_write_mapper_block(out) == SNSS_OK; break;
        case SNSS_SOUN: ok = snss_write_sound_block(out) == SNSS_OK; break;
        // Block types not listed here were read but are not written back, so they drop out of the
        // file.
        default: break;
        }
    }
    if (!ok) {
        snss_discard(&out);
        return false;
    }
    // A write failure discards the output, and success also requires the close to succeed.
    return snss_close(&out) == SNSS_OK;
}

bool edit_state_board_bytes(const std::string& path, const std::function<void(uint8_t*)>& edit) {
    // The callback receives the raw bytes of the mapper block.
    return edit_state(path, [&](snss_file* ctx) { edit(ctx->mapper_block.mapper_data); });
}

void drop_state_extensions(snss_file* ctx) {
    ctx->base_extension.clear();
    ctx->sram_extension.clear();
    ctx->mapper_extension.clear();
    ctx->sound_extension.clear();
}

bool strip_state_extensions(const std::string& path) { return edit_state(path, drop_state_extensions); }

bool make_state_older(const std::string& path, cart_mapper& board, uint8_t fill) {
    // Measuring the board's fields gives legacy_size, the count of leading bytes an older save
    // holds. Every byte after it up to kBoardStateBytes becomes fill, the tail's complete flag is
    // cleared and the extensions are dropped.
    board_state layout = board_state::for_measure(kBoardStateBytes);
    board.state_fields(layout);
    const size_t kept = layout.legacy_size();
    return edit_state(path, [&](snss_file* ctx) {
        uint8_t* data = ctx->mapper_block.mapper_data;
        for (size_t i = kept; i < kBoardStateBytes; ++i) data[i] = fill;
        data[kTailFlags] = static_cast<uint8_t>(data[kTailFlags] & ~kTailBoardComplete);
        drop_state_extensions(ctx);
    });
}

}  // namespace kit

