// ROM image loader: names, archive handling, header checks, CRC and per-CRC fixes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "support/board_kit.h"
#include "support/unprivileged.h"

using kit::bytes;

namespace {

// Owns the loaded image through a unique_ptr; a failed load is not caught here, so the thrown
// const char* reaches the test and fails it.
std::unique_ptr<rom_image> load(const std::string& path) { return std::make_unique<rom_image>(path.c_str()); }

// True only when construction throws the C string "error". A successful load, or a throw with any
// other text, gives false, so callers can tell a refused file from a different throw.
bool fails(const std::string& path) {
    try {
        rom_image r(path.c_str());
    } catch (const char* e) {
        return std::strcmp(e, "error") == 0;
    }
    return false;
}

// The reason a load of path fails with ("" when it loads).
std::string reason(const std::string& path) {
    // The constructor fills why through the pointer; it is read only when the load throws, so a
    // successful load returns "" whatever why holds.
    std::string why;
    try {
        rom_image r(path.c_str(), &why);
    } catch (const char*) {
        return why;
    }
    return "";
}

// prg counts 16 KB banks and chr counts 8 KB banks, one of each by default; the other header
// fields are left as kit::build_ines sets them.
bytes image(int mapper, int prg = 1, int chr = 1) {
    kit::ines s;
    s.mapper = mapper;
    s.prg_16k = prg;
    s.chr_8k = chr;
    return kit::build_ines(s);
}

// An image whose header carries the NES 2.0 mark (byte 7 bits 2-3 = 10) and the
// given bytes 8-15, as most current dumps do.
bytes nes2(int mapper, std::vector<std::pair<int, uint8_t>> tail, uint8_t byte7_low = 0x08) {
    // Only the low nibble of byte 7 is replaced. The high nibble carries mapper bits 4-7 and must
    // survive. With the default 0x08, bits 2-3 read 10; 0x04 gives 01 and 0x0C gives 11, and the
    // ines_ rows use these to show the header is then not NES 2.0.
    bytes b = image(mapper);
    b[7] = static_cast<uint8_t>((b[7] & 0xF0) | byte7_low);
    // Each pair is a header index (8-15 in the table rows) and the byte to put there, written
    // after byte 7 so the mark is already set.
    for (const auto& [i, v] : tail) b[i] = v;
    return b;
}

// Overwrites the three magic letters and the byte after them (0x1A by default), so each bad-magic
// row differs from a good image in those four bytes only.
bytes with_magic(const char* magic, uint8_t eof = 0x1A) {
    bytes b = image(0);
    std::memcpy(b.data(), magic, 3);
    b[3] = eof;
    return b;
}

// ---- one table: how a file of a given name and content loads

struct load_case {
    // Doubles as the gtest parameter name, so each label must be unique and use only letters,
    // digits and underscores.
    const char* label;
    std::string file_name;                           // inside the temp folder
    std::function<void(const std::string&)> make;    // writes the file at that path
    // A negative value selects the failure branch of LoadsOrFails, where why must be set.
    int mapper;                                      // expected mapper, -1 = the load fails
    // Null skips the base-name check for that row.
    const char* base_name = nullptr;
    const char* why = nullptr;                       // part of the reason a load fails with
};

// ASSERT_NE returns from this void function on failure, before fclose. Empty data writes nothing
// but still leaves an empty file for the empty-file rows.
void plain(const std::string& path, const bytes& data) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// Each make closure is stored in the table and only called later, inside the test, once its temp
// folder exists.
std::vector<load_case> load_cases() {
    using kit::write_zip;
    // P and Z capture their bytes by value, so every closure keeps its own data after load_cases
    // returns. stored=true asks write_zip for uncompressed entries, which the offset arithmetic in
    // CorruptZipDataFails also relies on.
    auto P = [](bytes b) { return [b](const std::string& p) { plain(p, b); }; };
    auto Z = [](std::vector<kit::zip_entry> e, bool stored = false) {
        return [e, stored](const std::string& p) { write_zip(p, e, stored); };
    };
    // Mapper 3 marks the entry behind the 400-character name, so a load that picked the
    // 300-character .txt entry instead would report mapper 2.
    bytes big_name_image = image(3);
    return {
        // names and extensions
        {"plain_nes", "game.nes", P(image(2)), 2, "game"},
        {"zip_upper_case", "game.ZIP", Z({{"game.nes", image(7)}}), 7, "game"},
        {"zip_mixed_case", "game.Zip", Z({{"game.nes", image(7)}}, true), 7, "game"},
        {"zip_then_nes_is_plain", "game.zip.nes", P(image(11)), 11, "game.zip"},
        {"no_dot_is_plain", "noext", P(image(66)), 66, "noext"},
        {"base_loses_the_last_extension_only", "b.c.nes", P(image(0)), 0, "b.c"},
        {"base_keeps_inner_dots", "Super Mario Bros. 3 (U).nes", P(image(0)), 0, "Super Mario Bros. 3 (U)"},
        {"base_of_a_bare_extension", ".nes", P(image(0)), 0, ".nes"},
        {"plain_bytes_named_zip", "game.zip", P(image(0)), -1, nullptr, "not a readable zip archive"},
        // magic
        {"nez_plain", "nez.nes", P(with_magic("NEZ")), 0},
        {"nez_in_zip", "nez.zip", Z({{"a.nes", with_magic("NEZ")}}), -1, nullptr,
         "its .nes entry is not an iNES image"},
        {"bad_magic", "bad.nes", P(with_magic("NEX")), -1, nullptr, "not an iNES image"},
        {"bad_eof_byte", "bad.nes", P(with_magic("NES", 0x1B)), -1, nullptr, "not an iNES image"},
        // archive entry choice
        {"zip_skips_other_entries", "a.zip",
         Z({{"readme", bytes(40, 'r')}, {"x.txt", image(2)}, {"dir/Pick.NES", image(3)}, {"b.nes", image(7)}}), 3},
        {"zip_first_nes_bad_fails", "a.zip", Z({{"first.nes", bytes(64, 0)}, {"second.nes", image(2)}}), -1,
         nullptr, "its .nes entry is not an iNES image"},
        {"zip_without_nes_entry", "a.zip", Z({{"readme.txt", bytes(10, 'x')}, {"game.nes.txt", image(2)}}), -1,
         nullptr, "no .nes file in the archive"},
        {"zip_empty", "a.zip", Z({}), -1, nullptr, "not a readable zip archive"},
        {"zip_long_entry_name", "a.zip",
         Z({{std::string(300, 'n') + ".txt", image(2)}, {std::string(400, 'l') + ".nes", big_name_image}}), 3},
        {"zip_garbage", "a.zip", P(bytes(300, 0x5A)), -1, nullptr, "not a readable zip archive"},
        {"zip_empty_file", "a.zip", P({}), -1, nullptr, "not a readable zip archive"},
        // truncation
        {"header_short", "t.nes", P([] {
             // Cutting the buffer to 10 bytes leaves less than the 16-byte header, so the loader
             // must refuse it before reading any sizes.
             bytes b = image(0);
             b.resize(10);
             return b;
         }()), -1, nullptr, "not an iNES image"},
        {"empty_file", "t.nes", P({}), -1, nullptr, "not an iNES image"},
        {"prg_short", "t.nes",
         P([] {
             // With no CHR the image ends in PRG, so this row's truncation is expected to cut into
             // PRG; chr_short below keeps CHR so the cut lands there.
             kit::ines s;
             s.chr_8k = 0;
             s.truncate = 1;
             return kit::build_ines(s);
         }()),
         -1, nullptr, "shorter than its header says"},
        {"chr_short", "t.nes",
         P([] {
             kit::ines s;
             s.truncate = 1;
             return kit::build_ines(s);
         }()),
         -1, nullptr, "shorter than its header says"},
        {"trainer_missing", "t.nes",
         P([] {
             // image(0, 1, 0) has no trainer bytes. Setting bit 2 of byte 6 makes the header claim
             // 512 of them, so the data ends 512 bytes short of what the header promises.
             bytes b = image(0, 1, 0);
             b[6] |= 0x04;
             return b;
         }()),
         -1, nullptr, "shorter than its header says"},
        {"zip_entry_short", "t.zip",
         Z({{"t.nes",
             [] {
                 // A cut of 100 bytes inside a zip entry is reported as a damaged entry, not with
                 // the plain-file "shorter than its header says" text.
                 kit::ines s;
                 s.truncate = 100;
                 return kit::build_ines(s);
             }()}}),
         -1, nullptr, "its .nes entry is damaged or short"},
        // NES 2.0: the high nibble counts whatever bytes 8-15 hold; what iNES cannot
        // describe (mapper bits 8-11, sizes past byte 4 and 5) is refused
        {"nes2_ram_sizes", "n.nes", P(nes2(69, {{10, 0x07}, {11, 0x07}})), 69},
        {"nes2_timing_and_device", "n.nes", P(nes2(24, {{12, 0x01}, {13, 0x02}, {15, 0x01}})), 24},
        {"nes2_submapper", "n.nes", P(nes2(85, {{8, 0x10}, {14, 0x01}})), 85},
        {"nes2_all_clear", "n.nes", P(nes2(118, {})), 118},
        {"nes2_mapper_above_255", "n.nes", P(nes2(4, {{8, 0x01}})), -1, nullptr, "NES 2.0 header asks"},
        {"nes2_prg_size_msb", "n.nes", P(nes2(4, {{9, 0x01}})), -1, nullptr, "NES 2.0 header asks"},
        {"nes2_chr_size_msb", "n.nes", P(nes2(4, {{9, 0x10}})), -1, nullptr, "NES 2.0 header asks"},
        {"nes2_in_zip", "n.zip", Z({{"n.nes", nes2(69, {{10, 0x70}})}}), 69},
        {"nes2_refused_in_zip", "n.zip", Z({{"n.nes", nes2(69, {{9, 0x01}})}}), -1, nullptr, "NES 2.0 header asks"},
        // Without the mark, junk in bytes 8-15 still hides byte 7 (and byte 9 means nothing)
        {"ines_junk_tail", "j.nes", P(nes2(69, {{9, 0x44}, {12, 0x69}}, 0x04)), 5},
        {"ines_mark_bits_both_set", "j.nes", P(nes2(69, {{10, 0x07}}, 0x0C)), 5},
        {"no_prg_loads", "noprg.nes", P(image(0, 0, 1)), 0},
        {"trailing_bytes_ignored", "t.nes",
         P([] {
             // 77 bytes past the sizes the header gives must not change the result: the row still
             // expects mapper 2.
             bytes b = image(2);
             b.resize(b.size() + 77, 0xCC);
             return b;
         }()),
         2},
    };
}

class RomImageLoad : public ::testing::TestWithParam<load_case> {};

TEST_P(RomImageLoad, LoadsOrFails) {
    const load_case& c = GetParam();
    // A fresh folder per row, so rows that share a file name such as t.nes or a.zip never see each
    // other's files.
    kit::temp_dir dir;
    const std::string path = dir.file(c.file_name);
    c.make(path);
    // Failing rows are checked twice. fails() checks the thrown text, and the second load checks
    // that the reason contains the row's why.
    if (c.mapper < 0) {
        EXPECT_TRUE(fails(path));
        std::string why;
        EXPECT_THROW(rom_image(path.c_str(), &why), const char*);
        // Stops before why.find is handed a null pointer.
        ASSERT_NE(c.why, nullptr) << "every failing row says why";
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        return;
    }
    auto rom = load(path);
    EXPECT_EQ(rom->mapper_number, c.mapper);
    EXPECT_STREQ(rom->file_name, c.file_name.c_str());
    // directory keeps its trailing slash, so directory + file_name rebuilds the path.
    EXPECT_EQ(std::string(rom->directory), dir.path() + "/");
    if (c.base_name) {
        EXPECT_STREQ(rom->base_name, c.base_name);
    }
    // The CRC covers the PRG only, not the header, trainer or CHR.
    EXPECT_EQ(rom->crc, kit::crc32_of(rom->prg, rom->prg_size()));
}

// Test names come from the labels, so a failure names its row.
INSTANTIATE_TEST_SUITE_P(Table, RomImageLoad, ::testing::ValuesIn(load_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- contents

TEST(RomImageContents, BuffersMatchTheFile) {
    kit::temp_dir dir;
    kit::ines s;
    s.prg_16k = 3;
    s.chr_8k = 2;
    // Bit 2 of byte 6 asks for a 512-byte trainer, giving the layout the checks below expect:
    // header 16 bytes, trainer 512, then PRG, then CHR.
    s.flags6 = 0x04;  // trainer
    const bytes b = kit::build_ines(s);
    auto rom = load(dir.write("t.nes", b));
    ASSERT_NE(rom->trainer, nullptr);
    EXPECT_EQ(0, std::memcmp(rom->trainer, b.data() + 16, 512));
    EXPECT_EQ(rom->prg_size(), 3u * 16384);
    EXPECT_EQ(0, std::memcmp(rom->prg, b.data() + 16 + 512, rom->prg_size()));
    EXPECT_EQ(rom->chr_size(), 2u * 8192);
    EXPECT_EQ(0, std::memcmp(rom->chr, b.data() + 16 + 512 + rom->prg_size(), rom->chr_size()));
    EXPECT_EQ(0, std::memcmp(rom->header, b.data(), 16));
    // An image whose header states nothing about SRAM still gets 8192 bytes.
    EXPECT_EQ(rom->sram_size, 8192u);

    bytes decoded(rom->chr_size());
    // Each 8 KB CHR bank holds 8192 / 16 = 512 tiles of 16 bytes, so two banks are 1024 tiles. The
    // decoded output takes the same byte count as the raw CHR.
    decode_chr_tiles(2 * 512, rom->chr, decoded.data());
    EXPECT_EQ(0, std::memcmp(rom->chr_decoded, decoded.data(), decoded.size()));
}

TEST(RomImageContents, NoTrainerNoChrNoPrg) {
    kit::temp_dir dir;
    auto rom = load(dir.write("t.nes", image(0, 0, 0)));
    EXPECT_EQ(rom->trainer, nullptr);
    EXPECT_EQ(rom->prg_size(), 0u);
    EXPECT_EQ(rom->chr_size(), 0u);
    // With no PRG the CRC covers zero bytes, and the CRC-32 of empty input is 0.
    EXPECT_EQ(rom->crc, 0u);
}

// Only '/' separates folders on this host: a backslash is part of the name, so
// "One\\Part.nes", "Two\\Part.nes" and "Part.nes" are three games with three
// base names (and so three sets of saves).
TEST(RomImageContents, OnlySlashSeparatesFolders) {
    // Subfolder "a" holds the last two rows, whose directory must come out as <dir>/a/.
    kit::temp_dir dir;
    std::filesystem::create_directory(dir.file("a"));
    const struct {
        const char* path;
        const char* file_name;
        const char* base_name;
        const char* directory;
    } rows[] = {
        {"One\\Part.nes", "One\\Part.nes", "One\\Part", "/"},
        {"Two\\Part.nes", "Two\\Part.nes", "Two\\Part", "/"},
        {"Part.nes", "Part.nes", "Part", "/"},
        {"a/b.c.nes", "b.c.nes", "b.c", "/a/"},
        {"a/x\\", "x\\", "x\\", "/a/"},
    };
    // The last row's name "x\\" has no dot, so its base name is the whole file name.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        auto rom = load(dir.write(r.path, image(0)));
        EXPECT_STREQ(rom->file_name, r.file_name);
        EXPECT_STREQ(rom->base_name, r.base_name);
        EXPECT_EQ(std::string(rom->directory), dir.path() + r.directory);
    }
}

// The reasons are compared whole, not as substrings. For the missing files and the empty path they
// are the system's "No such file or directory" text.
TEST(RomImageContents, DirectoriesMissingAndUnreadableFilesFailSayingWhy) {
    kit::temp_dir dir;
    std::filesystem::create_directory(dir.file("folder.nes"));
    std::filesystem::create_directory(dir.file("folder.zip"));
    const struct {
        std::string path;
        const char* why;
    } rows[] = {
        {dir.file("folder.nes"), "is a directory"},
        {dir.file("folder.zip"), "is a directory"},
        {dir.file("missing.nes"), "No such file or directory"},
        {dir.file("missing.zip"), "No such file or directory"},
        {"", "No such file or directory"},
    };
    for (const auto& r : rows) {
        EXPECT_TRUE(fails(r.path)) << r.path;
        EXPECT_EQ(reason(r.path), r.why) << r.path;
    }
    // The permission rows run without privilege because mode 0 does not stop the superuser from
    // reading a file.
    kit::run_unprivileged([] {
        kit::temp_dir own;
        for (const char* name : {"locked.nes", "locked.zip"}) {
            const std::string path = own.write(name, image(0));
            ASSERT_EQ(::chmod(path.c_str(), 0), 0);
            EXPECT_EQ(reason(path), "Permission denied") << name;
        }
    });
}

// A FIFO in place of a ROM is refused at once. The test holds its other end
// open with a whole image inside, so a loader that reads it anyway gets the
// image (and the test fails) instead of waiting for a writer forever.
TEST(RomImageContents, FifoIsRefusedNotRead) {
    kit::temp_dir dir;
    const bytes img = image(0);
    for (const char* name : {"pipe.nes", "pipe.zip"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // Opening read-write with O_NONBLOCK returns at once even though no other process holds
        // the FIFO, and keeps the test from blocking here.
        const int other_end = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(other_end, 0);
        // The whole image must fit in the pipe in one write, so a loader that did read the FIFO
        // would find a complete image.
        ASSERT_EQ(::write(other_end, img.data(), img.size()), ssize_t(img.size()));
        EXPECT_EQ(reason(path), "not a regular file");
        ::close(other_end);
    }
}

// An archive entry can hold at most the largest iNES image; a bigger one is
// refused even when its leading bytes would make a valid image.
TEST(RomImageContents, OversizedZipEntryRefused) {
    kit::temp_dir dir;
    bytes b(rom_image::max_image_bytes, 0);
    // These are the largest sizes bytes 4 and 5 can state, plus a trainer: 16 + 512 + 255 × 16384
    // + 255 × 8192 = 6,267,408 bytes of meaningful data. The rest of the buffer stays zero.
    const bytes h = kit::header_of([] {
        kit::ines s;
        s.prg_16k = 255;
        s.chr_8k = 255;
        s.flags6 = 0x04;
        return s;
    }());
    std::copy(h.begin(), h.end(), b.begin());
    kit::write_zip(dir.file("max.zip"), {{"max.nes", b}});
    EXPECT_EQ(load(dir.file("max.zip"))->prg_size(), 255u * 16384);

    // One byte past max_image_bytes must be refused, although the header and all its data are
    // still complete.
    b.push_back(0);
    kit::write_zip(dir.file("over.zip"), {{"over.nes", b}});
    EXPECT_TRUE(fails(dir.file("over.zip")));
}

TEST(RomImageContents, CorruptZipDataFails) {
    kit::temp_dir dir;
    const std::string p = dir.file("c.zip");
    // Stored (uncompressed), so the entry's bytes sit in the archive as written and the seek below
    // finds PRG data.
    kit::write_zip(p, {{"c.nes", image(0)}}, true);
    // Flip a PRG byte inside the stored entry: the entry's CRC no longer matches.
    FILE* f = fopen(p.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // A 30-byte local file header with no extra field, the 5-byte name, and the 16-byte iNES
    // header, then 100 bytes into PRG.
    fseek(f, 30 + 5 + 16 + 100, SEEK_SET);  // local header + "c.nes" + iNES header
    fputc(0x77, f);
    fclose(f);
    EXPECT_TRUE(fails(p));
}

// ---- per-CRC fixes, reached through forged CRCs

struct fix_case {
    const char* label;
    uint32_t crc;
    int mapper_in;
    uint8_t flags6_in;
    // Written to header byte 12 through kit::ines::tail[4] (bytes 8-15 start at tail[0]).
    uint8_t byte12;         // nonzero: header byte 7 is not trusted
    int prg_16k;
    int mapper_out;
    uint8_t flags6_out;     // low nibble of byte 6 afterwards
    uint32_t sram_out;
    // Offsets count from the start of PRG, not from the file.
    std::vector<std::pair<uint32_t, uint8_t>> prg_bytes;  // expected PRG bytes afterwards
};

std::vector<fix_case> fix_cases() {
    // Each row gives the CRC, mapper and byte 6 going in, byte 12 and the PRG size in 16 KB banks,
    // then the expected mapper, byte-6 low nibble and SRAM size. For example,
    // mapper32_or_high_nibble starts at 0x40 and expects 0x40 | 32 = 96. rule5_untrusted_byte7
    // drops byte 7's nibble, so 0x45 reads as 5. A CRC of 0 keeps the built PRG's own checksum.
    return {
        {"battery", 0x09499f4d, 1, 0x00, 0, 2, 1, 0x02, 8192, {}},
        {"battery_last", 0xfe4e5b11, 4, 0x01, 0, 2, 4, 0x03, 8192, {}},
        {"battery_mapper118", 0x42e03e4a, 4, 0x00, 0, 2, 118, 0x02, 8192, {}},
        {"battery_sram16k", 0xb8747abf, 1, 0x00, 0, 2, 1, 0x02, 0x4000, {}},
        {"horizontal", 0xe16bb5fe, 4, 0x0B, 0, 2, 4, 0x02, 8192, {}},
        {"vertical", 0x02863604, 4, 0x08, 0, 2, 4, 0x01, 8192, {}},
        {"vertical_last", 0xa71c3452, 4, 0x00, 0, 2, 4, 0x01, 8192, {}},
        {"four_screen", 0x17ae56be, 4, 0x01, 0, 2, 4, 0x08, 8192, {}},
        {"four_screen_last", 0xff5135a3, 4, 0x03, 0, 2, 4, 0x0A, 8192, {}},
        {"mapper87", 0x932a077a, 3, 0, 0, 2, 87, 0, 8192, {}},
        {"mapper87_before_rule5", 0x932a077a, 5, 0, 0, 2, 87, 0, 8192, {}},
        {"mapper32", 0xfd3fc292, 0, 0, 0, 2, 32, 0, 8192, {}},
        {"mapper32_or_high_nibble", 0xfd3fc292, 0x40, 0, 0, 2, 96, 0, 8192, {}},
        {"mapper47", 0x7eef434c, 4, 0, 0, 2, 47, 0, 8192, {}},
        {"mapper48", 0x547e6cc1, 4, 0, 0, 2, 48, 0, 8192, {}},
        {"mapper101", 0xe63f7d0b, 0, 0, 0, 2, 101, 0, 8192, {}},
        {"mapper101_after_rule5", 0xe63f7d0b, 5, 0, 0, 2, 101, 0, 0x4000, {}},
        {"mapper234", 0x6467a5c4, 0, 0, 0, 2, 234, 0, 8192, {}},
        {"mapper235", 0x6175b9a0, 0, 0, 0, 2, 235, 0, 8192, {}},
        {"sram32k", 0x2b548d75, 1, 0, 0, 2, 1, 0, 0x8000, {}},
        {"sram32k_last", 0xf4cd4998, 1, 0, 0, 2, 1, 0, 0x8000, {}},
        {"sram64k", 0x11eaad26, 5, 0, 0, 2, 5, 0, 0x10000, {}},
        {"rule5_sees_low_nibble", 0, 0x45, 0, 0, 2, 69, 0, 0x4000, {}},
        {"rule5_untrusted_byte7", 0, 0x45, 0, 0x01, 2, 5, 0, 0x4000, {}},
        {"rule5_mapper101_header", 0, 101, 0, 0, 2, 101, 0, 0x4000, {}},
        {"patch_3fe1", 0x57970078, 0, 0, 0, 1, 0, 0, 8192, {{0x3FE1, 0xFF}, {0x3FE6, 0x00}}},
        {"patch_7fdf", 0x0b65a917, 0, 0, 0, 2, 0, 0, 8192, {{0x7FDF, 0xFF}, {0x7FE4, 0x00}}},
        {"patch_7fdf_other", 0xaf2bbcbc, 0, 0, 0, 2, 0, 0, 8192, {{0x7FDF, 0xFF}, {0x7FE4, 0x00}}},
        {"patch_2b3e", 0x29401686, 0, 0, 0, 1, 0, 0, 8192, {{0x2B3E, 0x60}}},
        {"patch_5b98", 0x9b6d2cb5, 0, 0, 0, 2, 0, 0, 8192, {{0x5B98, 0x80}}},
        // Patch offsets past a small PRG are skipped rather than written out of bounds.
        {"patch_7fdf_on_16k", 0x0b65a917, 0, 0, 0, 1, 0, 0, 8192, {}},
        {"patch_5b98_on_16k", 0x9b6d2cb5, 0, 0, 0, 1, 0, 0, 8192, {}},
    };
}

class RomImageFixes : public ::testing::TestWithParam<fix_case> {};

TEST_P(RomImageFixes, Applied) {
    const fix_case& c = GetParam();
    kit::ines s;
    s.mapper = c.mapper_in;
    s.flags6 = c.flags6_in;
    s.tail[4] = c.byte12;
    s.prg_16k = c.prg_16k;
    // Only nonzero CRCs are forced into the built PRG; the rule5 rows rely on mapper and header
    // alone.
    if (c.crc) s.prg_crc = c.crc;
    const bytes b = kit::build_ines(s);
    kit::temp_dir dir;
    auto rom = load(dir.write("f.nes", b));
    if (c.crc) {
        EXPECT_EQ(rom->crc, c.crc);  // taken before the patches
    }
    EXPECT_EQ(rom->mapper_number, c.mapper_out);
    // rom_apply_fixes may change only the low nibble of byte 6. The high nibble must still hold
    // the input mapper's low four bits.
    EXPECT_EQ(rom->header[6] & 0x0F, c.flags6_out);
    EXPECT_EQ(rom->header[6] >> 4, c.mapper_in & 0x0F);
    EXPECT_EQ(rom->sram_size, c.sram_out);
    const bytes original = kit::prg_of(b);
    size_t changed = 0;
    // Counts every PRG byte that differs from the file, so any write outside the listed offsets
    // raises changed above expected_changes.
    for (uint32_t i = 0; i < rom->prg_size(); ++i) changed += rom->prg[i] != original[i];
    size_t expected_changes = 0;
    for (const auto& [off, v] : c.prg_bytes) {
        EXPECT_EQ(rom->prg[off], v) << "offset " << off;
        // A listed value the PRG already held counts as no change. Rows with an empty list
        // therefore require an untouched PRG, as the 16 KB patch rows do.
        expected_changes += original[off] != v;
    }
    EXPECT_EQ(changed, expected_changes);
}

// The patch offsets of a forged CRC may lie past a small PRG: nothing beyond the
// PRG is written (a guard area after a 16 KB PRG stays untouched).
TEST(RomImageFixesBounds, PatchesStayInsidePrg) {
    kit::temp_dir dir;
    auto rom = load(dir.write("g.nes", image(0, 1, 0)));
    // 64 KB of 0xC3 stands in for the PRG while prg_size still reports 16 KB, so any write past
    // 0x4000 shows up as a changed guard byte.
    std::vector<uint8_t> guarded(2 * 0x8000, 0xC3);
    uint8_t* const real = rom->prg;
    rom->prg = guarded.data();
    for (uint32_t crc : {0x0b65a917u, 0xaf2bbcbcu, 0x9b6d2cb5u, 0x57970078u, 0x29401686u}) {
        rom->crc = crc;
        // The forged CRCs are applied one after another to the same buffer. Their offsets below
        // 0x4000 are expected to land, and 0x5B98, 0x7FDF and 0x7FE4 lie past the 16 KB PRG.
        rom_apply_fixes(*rom);
    }
    // The real pointer goes back before any assertion can end the test early, so rom never keeps
    // pointing at the vector.
    rom->prg = real;
    EXPECT_EQ(guarded[0x3FE1], 0xFF);
    EXPECT_EQ(guarded[0x3FE6], 0x00);
    EXPECT_EQ(guarded[0x2B3E], 0x60);
    for (size_t i = 0x4000; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0xC3) << "offset " << i;
}

// Named from each row's label, as in the load table.
INSTANTIATE_TEST_SUITE_P(Table, RomImageFixes, ::testing::ValuesIn(fix_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
