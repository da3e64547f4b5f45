// The SNSS block file: byte layout, foreign and damaged files, result codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/snss.h"
#include "save_test_kit.h"

namespace {

using save_test::bytes;

// Big-endian: the shifts 24, 16, 8 and 0 put 0x01020304 down as 01 02 03 04.
void put32(bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
// High byte first, as in put32.
void put16(bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// An SNSS file put together byte by byte.
struct snss_bytes {
    // The file image: the 8-byte header, then the blocks in the order they are added.
    bytes data;
    // Exactly four bytes of magic are copied, so `magic` needs at least four characters. The count
    // written here need not match the blocks that follow, which lets tests build files with wrong
    // counts.
    explicit snss_bytes(uint32_t count, const char* magic = "SNSS") {
        data.insert(data.end(), magic, magic + 4);
        put32(data, count);
    }
    // A block whose header states `length`; `payload` may be shorter (truncated) or longer.
    snss_bytes& block(const char* tag, uint32_t length, const bytes& payload) {
        data.insert(data.end(), tag, tag + 4);
        // Each block header is 12 bytes: tag, a word that is always 1 here, and the stated length.
        put32(data, 1);
        put32(data, length);
        data.insert(data.end(), payload.begin(), payload.end());
        return *this;
    }
    snss_bytes& block(const char* tag, const bytes& payload) {
        // The usual case: the stated length equals the payload size.
        return block(tag, uint32_t(payload.size()), payload);
    }
};

bytes pattern(size_t n, uint8_t seed) {
    bytes b(n);
    // 7 is odd, so i*7 runs through all 256 byte values before it repeats. Adding i>>8 shifts each
    // run of 256, so a misplaced or shifted copy in a long buffer still shows. With seed 1 the
    // bytes begin 1, 8, 15.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7 + (i >> 8));
    return b;
}

// Opens `data` as a file for reading; the test owns the folder.
struct read_fixture {
    nes_test::temp_dir dir;
    snss_file* ctx = nullptr;
    // Kept as a value, not asserted, so each test checks the open result itself.
    int open_rc;
    explicit read_fixture(const bytes& data) {
        const std::string path = dir.file("s.ss0");
        save_test::write_file(path, data);
        open_rc = snss_open(&ctx, path.c_str(), SNSS_READ);
    }
    // Releases the context whatever read_all returned.
    ~read_fixture() { snss_discard(&ctx); }
    // Header, then every block; the first nonzero code.
    int read_all(std::vector<int>* types = nullptr) {
        int rc = snss_read_file_header(ctx);
        // Stops at the first code other than SNSS_OK, or after the number of blocks stated in the
        // header.
        for (uint32_t i = 0; rc == SNSS_OK && i < ctx->block_count; ++i) {
            int type = -1;
            // The block type is peeked first, then passed to snss_read_block, which reads that
            // block.
            rc = snss_peek_block_type(&type, ctx);
            if (rc == SNSS_OK) rc = snss_read_block(ctx, type);
            if (rc == SNSS_OK && types) types->push_back(type);
        }
        return rc;
    }
};

// The images of a context filled with recognisable values, and the exact bytes
// this layer must write for them.
struct known_state {
    // Each image has its own seed, so bytes written into the wrong image would not match.
    bytes ram = pattern(0x800, 1), sprites = pattern(0x100, 2), nt = pattern(0x1000, 3), pal = pattern(32, 4);
    bytes vram = pattern(0x2000, 5), sram = pattern(0x2000, 6), board = pattern(128, 7), sound = pattern(22, 8);
    uint16_t prg[4] = {0x0102, 3, 0xFFFF, 7};
    uint16_t chr[8] = {0, 1, 0x0203, 3, 0x8004, 5, 6, 7};

    void fill(snss_file* c) const {
        snss_base_block& b = c->base_block;
        b.a = 0x11, b.x = 0x22, b.y = 0x33, b.p = 0x44, b.s = 0x55, b.pc = 0x1234;
        b.reg_2000 = 0x80, b.reg_2001 = 0x1E;
        std::memcpy(b.ram, ram.data(), ram.size());
        std::memcpy(b.sprite_ram, sprites.data(), sprites.size());
        std::memcpy(b.nametable_ram, nt.data(), nt.size());
        std::memcpy(b.palette, pal.data(), pal.size());
        const uint8_t banks[4] = {0, 1, 2, 3};
        std::memcpy(b.nametable_bank, banks, 4);
        b.vram_addr = 0x2ABC, b.oam_addr = 9, b.fine_x = 5;
        // Full-size VRAM and SRAM images, so each block is written at its full 8 KB.
        c->vram_block.length = 0x2000;
        std::memcpy(c->vram_block.data, vram.data(), vram.size());
        c->sram_block.length = 0x2000;
        // The enabled flag becomes the first byte of the SRAM block, ahead of the RAM.
        c->sram_block.enabled = 1;
        std::memcpy(c->sram_block.data, sram.data(), sram.size());
        std::memcpy(c->mapper_block.prg_page, prg, sizeof prg);
        std::memcpy(c->mapper_block.chr_page, chr, sizeof chr);
        std::memcpy(c->mapper_block.mapper_data, board.data(), board.size());
        std::memcpy(c->sound_block.regs, sound.data(), sound.size());
    }

    bytes expected_file() const {
        // Standard BASR layout: a, x, y, p, s, pc high then low, the two registers (9 bytes), then
        // RAM, sprite, nametable and palette images (6432 bytes). Eight more bytes follow: the
        // four banks, vram_addr high then low, oam_addr and fine_x. That makes 9 + 6432 + 8 = 6449
        // bytes.
        bytes basr = {0x11, 0x22, 0x33, 0x44, 0x55, 0x12, 0x34, 0x80, 0x1E};
        for (const bytes* part : {&ram, &sprites, &nt, &pal}) basr.insert(basr.end(), part->begin(), part->end());
        basr.insert(basr.end(), {0, 1, 2, 3, 0x2A, 0xBC, 9, 5});
        // The enabled byte plus 8192 bytes of RAM gives 8193.
        bytes sram_block = {1};
        sram_block.insert(sram_block.end(), sram.begin(), sram.end());
        bytes mprd;
        // 4 PRG pages and 8 CHR pages of 2 bytes each, plus 128 bytes of board data: 152 bytes.
        for (uint16_t p : prg) put16(mprd, p);
        for (uint16_t c : chr) put16(mprd, c);
        mprd.insert(mprd.end(), board.begin(), board.end());
        snss_bytes f(5);
        f.block("BASR", basr).block("VRAM", vram).block("SRAM", sram_block).block("MPRD", mprd).block("SOUN", sound);
        return f.data;
    }
};

// Header first, then the five blocks; the first failure ends the sequence, and its code is
// returned.
int write_all(snss_file* c) {
    int rc = snss_write_file_header(c);
    if (!rc) rc = snss_write_base_block(c);
    if (!rc) rc = snss_write_vram_block(c);
    if (!rc) rc = snss_write_sram_block(c);
    if (!rc) rc = snss_write_mapper_block(c);
    if (!rc) rc = snss_write_sound_block(c);
    return rc;
}

TEST(Snss, WritesTheHandBuiltLayoutByteForByte) {
    nes_test::temp_dir dir;
    const std::string path = dir.file("g.ss1");
    known_state k;
    snss_file* c = nullptr;
    ASSERT_EQ(snss_open(&c, path.c_str(), SNSS_WRITE), SNSS_OK);
    k.fill(c);
    ASSERT_EQ(write_all(c), SNSS_OK);
    EXPECT_EQ(c->block_count, 5u);
    EXPECT_FALSE(save_test::exists(path));  // nothing at the target before the close
    // The closed file must appear at the target, and the pointer must be set to null.
    ASSERT_EQ(snss_close(&c), SNSS_OK);
    EXPECT_EQ(c, nullptr);

    auto written = save_test::read_file(path);
    ASSERT_TRUE(written);
    const bytes expected = k.expected_file();
    // 8 header bytes, 60 bytes of block headers and 29008 bytes of block data give 23076.
    EXPECT_EQ(written->size(), 8u + 5 * 12 + 6449 + 8192 + 8193 + 152 + 22);
    EXPECT_EQ(*written, expected);
    EXPECT_EQ(save_test::list_dir(dir.path()).size(), 1u);  // no temporary file left
}

TEST(Snss, ReadsBackWhatItWrote) {
    known_state k;
    read_fixture r(k.expected_file());
    ASSERT_EQ(r.open_rc, SNSS_OK);
    std::vector<int> types;
    ASSERT_EQ(r.read_all(&types), SNSS_OK);
    EXPECT_EQ(types, (std::vector<int>{SNSS_BASR, SNSS_VRAM, SNSS_SRAM, SNSS_MPRD, SNSS_SOUN}));
    // The magic is held as a terminated string.
    EXPECT_STREQ(r.ctx->magic, "SNSS");

    const snss_base_block& b = r.ctx->base_block;
    EXPECT_EQ(b.a, 0x11);
    EXPECT_EQ(b.s, 0x55);
    EXPECT_EQ(b.pc, 0x1234);
    EXPECT_EQ(b.reg_2001, 0x1E);
    EXPECT_EQ(bytes(b.ram, b.ram + 0x800), k.ram);
    EXPECT_EQ(bytes(b.nametable_ram, b.nametable_ram + 0x1000), k.nt);
    EXPECT_EQ(bytes(b.palette, b.palette + 32), k.pal);
    EXPECT_EQ(b.nametable_bank[3], 3);
    EXPECT_EQ(b.vram_addr, 0x2ABC);
    EXPECT_EQ(b.fine_x, 5);
    EXPECT_EQ(r.ctx->vram_block.length, 0x2000);
    EXPECT_EQ(bytes(r.ctx->vram_block.data, r.ctx->vram_block.data + 0x2000), k.vram);
    EXPECT_EQ(r.ctx->sram_block.length, 0x2000);
    EXPECT_EQ(r.ctx->sram_block.enabled, 1);
    EXPECT_EQ(bytes(r.ctx->sram_block.data, r.ctx->sram_block.data + 0x2000), k.sram);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ctx->mapper_block.prg_page[i], k.prg[i]);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.ctx->mapper_block.chr_page[i], k.chr[i]);
    EXPECT_EQ(bytes(r.ctx->mapper_block.mapper_data, r.ctx->mapper_block.mapper_data + 128), k.board);
    EXPECT_EQ(bytes(r.ctx->sound_block.regs, r.ctx->sound_block.regs + 22), k.sound);
}

struct code_case {
    const char* what;
    bytes file;
    int code;
};

TEST(Snss, ResultCodesOfDamagedFiles) {
    // Exactly the standard BASR length, so only the stated length can run past the end of the
    // file.
    const bytes basr = pattern(6449, 1);
    // A header shorter than 8 bytes fails the read, while a count of 0 with nothing after it is a
    // whole file. A stated length or count beyond the file's bytes fails the read rather than
    // being trusted.
    const code_case cases[] = {
        {"bad magic", snss_bytes(0, "SNSX").data, SNSS_BAD_MAGIC},
        {"six bytes", {'S', 'N', 'S', 'S', 0, 0}, SNSS_READ_FAILED},
        {"three bytes", {'S', 'N', 'S'}, SNSS_READ_FAILED},
        {"empty file", {}, SNSS_READ_FAILED},
        {"no blocks", snss_bytes(0).data, SNSS_OK},
        {"unknown block type", snss_bytes(1).block("ABCD", pattern(4, 0)).data, SNSS_UNSUPPORTED_BLOCK},
        {"truncated block", snss_bytes(1).block("BASR", 6449, pattern(100, 0)).data, SNSS_READ_FAILED},
        {"short block header", [] { auto f = snss_bytes(1); f.data.insert(f.data.end(), {'B', 'A', 'S', 'R', 0}); return f.data; }(), SNSS_READ_FAILED},
        {"more blocks counted than present", snss_bytes(2).block("SOUN", pattern(22, 0)).data, SNSS_READ_FAILED},
        {"absurd block count", snss_bytes(0xFFFFFFFF).block("SOUN", pattern(22, 0)).data, SNSS_READ_FAILED},
        {"length beyond the file, past the image", snss_bytes(1).block("BASR", 0x7FFFFFFF, basr).data, SNSS_READ_FAILED},
        {"CNTR beyond the file", snss_bytes(1).block("CNTR", 0xFFFFFFF0, pattern(8, 0)).data, SNSS_READ_FAILED},
        {"SRAM beyond the file", snss_bytes(1).block("SRAM", 0xFFFFFFFF, pattern(8193, 0)).data, SNSS_READ_FAILED},
        {"SRAM whose enabled byte is missing", snss_bytes(1).block("SRAM", 1, {}).data, SNSS_READ_FAILED},
    };
    for (const code_case& c : cases) {
        read_fixture r(c.file);
        // Opening only opens the file, so every case gets past snss_open; each fault shows while
        // reading.
        ASSERT_EQ(r.open_rc, SNSS_OK) << c.what;
        EXPECT_EQ(r.read_all(), c.code) << c.what;
    }
}

TEST(Snss, ResultCodesOfFailedOpensWritesAndCloses) {
    nes_test::temp_dir dir;
    snss_file* c = nullptr;
    // A failed open leaves the caller's pointer null.
    EXPECT_EQ(snss_open(&c, dir.file("missing.ss0").c_str(), SNSS_READ), SNSS_READ_FAILED);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(snss_open(&c, dir.file("no/such/folder.ss0").c_str(), SNSS_WRITE), SNSS_WRITE_FAILED);
    EXPECT_EQ(snss_open(&c, dir.path().c_str(), SNSS_READ), SNSS_READ_FAILED);  // a folder is no file

    // A device that takes no bytes: every write fails, and so does the close's header rewrite.
    auto full = [] {
        // Built by hand rather than through snss_open, so the writers can be pointed at /dev/full,
        // which refuses every byte.
        snss_file* f = new snss_file();
        f->mode = SNSS_WRITE;
        f->stream = std::fopen("/dev/full", "wb");
        // Unbuffered, so each fwrite reaches the device and fails at once, instead of the error
        // waiting for a later flush.
        std::setvbuf(f->stream, nullptr, _IONBF, 0);
        return f;
    };
    using writer_fn = int (*)(snss_file*);
    for (writer_fn w : {snss_write_file_header, snss_write_base_block, snss_write_vram_block, snss_write_sram_block,
                        snss_write_mapper_block, snss_write_sound_block}) {
        snss_file* f = full();
        // A VRAM length as a filled context has.
        f->vram_block.length = 0x2000;
        EXPECT_EQ(w(f), SNSS_WRITE_FAILED);
        EXPECT_EQ(f->block_count, 0u);  // a failed block is not counted
        std::fclose(f->stream);
        delete f;
    }
    snss_file* f = full();
    // Even when the close fails, it frees the context and nulls the pointer, so the caller must
    // not delete it.
    EXPECT_EQ(snss_close(&f), SNSS_CLOSE_FAILED);
    EXPECT_EQ(f, nullptr);
}

// The reader uses each block's stated length to find the next block, whatever the block's type.
TEST(Snss, ForeignBlockLengthsAreSkippedToTheNextBlock) {
    // A BASR longer than ours, a CNTR between it and SOUN, and a VRAM of 20,000 bytes.
    bytes long_basr = pattern(7000, 3);
    read_fixture r(snss_bytes(4)
                       .block("BASR", long_basr)
                       .block("CNTR", pattern(33, 0))
                       .block("VRAM", pattern(20000, 9))
                       .block("SOUN", pattern(22, 5))
                       .data);
    std::vector<int> types;
    ASSERT_EQ(r.read_all(&types), SNSS_OK);
    EXPECT_EQ(types, (std::vector<int>{SNSS_BASR, SNSS_CNTR, SNSS_VRAM, SNSS_SOUN}));
    EXPECT_EQ(r.ctx->base_block.a, long_basr[0]);
    // The 6449 standard bytes fill the base block, so fine_x, the last of them, comes from index
    // 6448. The remaining 551 bytes are the rest of the block's stated length.
    EXPECT_EQ(r.ctx->base_block.fine_x, long_basr[6448]);
    // The VRAM image holds at most 0x4000 bytes. Its first 16384 bytes are read, and the remaining
    // 3616 of the 20000 are passed over.
    EXPECT_EQ(r.ctx->vram_block.length, 0x4000);
    EXPECT_EQ(r.ctx->vram_block.data[0x3FFF], pattern(20000, 9)[0x3FFF]);
    EXPECT_EQ(bytes(r.ctx->sound_block.regs, r.ctx->sound_block.regs + 22), pattern(22, 5));
}

// Bytes past a block's standard data (past a whole 8 KB window for SRAM) are written
// after it, counted in its length, and read back as its extension; a reader that
// knows only the standard data finds the next block all the same. More than a block
// can hold of them is skipped unread.
TEST(Snss, ExtensionBytesFollowTheStandardData) {
    nes_test::temp_dir dir;
    const std::string path = dir.file("g.ss2");
    known_state k;
    const bytes ext[4] = {pattern(40, 1), pattern(3000, 2), pattern(9, 3), pattern(70000, 4)};
    snss_file* c = nullptr;
    ASSERT_EQ(snss_open(&c, path.c_str(), SNSS_WRITE), SNSS_OK);
    k.fill(c);
    c->base_extension = ext[0];
    c->sram_extension = ext[1];
    c->mapper_extension = ext[2];
    c->sound_extension = ext[3];
    ASSERT_EQ(write_all(c), SNSS_OK);
    ASSERT_EQ(snss_close(&c), SNSS_OK);

    const bytes plain = k.expected_file();
    const auto file = save_test::read_file(path);
    ASSERT_TRUE(file);
    // plain is 23076 bytes, and the extensions add 73049, giving 96125.
    EXPECT_EQ(file->size(), plain.size() + 40 + 3000 + 9 + 70000);

    read_fixture r(*file);
    ASSERT_EQ(r.read_all(), SNSS_OK);
    EXPECT_EQ(r.ctx->base_extension, ext[0]);
    EXPECT_EQ(r.ctx->sram_extension, ext[1]);
    EXPECT_EQ(r.ctx->mapper_extension, ext[2]);
    EXPECT_EQ(r.ctx->sound_extension, ext[3]);
    EXPECT_EQ(r.ctx->sound_block.regs[21], k.sound[21]);
    // After the last block the reader is at the end of the file, so no extension bytes were left
    // unread.
    EXPECT_TRUE(snss_at_end(r.ctx));

    // Too many of them for a block of this program: skipped, and the next block read.
    read_fixture big(snss_bytes(2)
                         .block("MPRD", pattern(kSnssMapperLength + kSnssMapperExtensionMax + 1, 5))
                         .block("SOUN", pattern(22, 6))
                         .data);
    ASSERT_EQ(big.read_all(), SNSS_OK);
    EXPECT_TRUE(big.ctx->mapper_extension.empty());
    EXPECT_EQ(bytes(big.ctx->sound_block.regs, big.ctx->sound_block.regs + 22), pattern(22, 6));

    // A block stating more extension bytes than the file holds is cut short.
    bytes cut = snss_bytes(1).block("BASR", kSnssBaseLength + 100, pattern(kSnssBaseLength + 10, 7)).data;
    read_fixture short_file(cut);
    EXPECT_EQ(short_file.read_all(), SNSS_READ_FAILED);
}

TEST(Snss, SramBlockLengths) {
    struct sram_case {
        uint32_t length;
        bytes payload;
        uint16_t held;
        uint8_t enabled;
    };
    // held is the number of RAM bytes kept, after the enabled byte. A length of 5 gives enabled 1
    // and four RAM bytes; a length of 0 leaves enabled at 0. For 9000 bytes the RAM stops at the
    // 0x2000 image size.
    const sram_case cases[] = {
        {1, {1}, 0, 1},                           // the enabled byte and no RAM
        {0, {}, 0, 0},                            // nothing at all, not even the enabled byte
        {5, {1, 10, 11, 12, 13}, 4, 1},
        {9000, pattern(9000, 0), 0x2000, pattern(9000, 0)[0]},  // longer than the image: skipped
    };
    for (const sram_case& c : cases) {
        // A SOUN block follows, so the reader must land exactly on it after each SRAM length.
        read_fixture r(snss_bytes(2).block("SRAM", c.length, c.payload).block("SOUN", pattern(22, 1)).data);
        std::vector<int> types;
        ASSERT_EQ(r.read_all(&types), SNSS_OK) << c.length;
        EXPECT_EQ(types.size(), 2u) << c.length;
        EXPECT_EQ(r.ctx->sram_block.length, c.held) << c.length;
        EXPECT_EQ(r.ctx->sram_block.enabled, c.enabled) << c.length;
    }
}

TEST(Snss, ShortMapperBlockLeavesMissingPagesUnset) {
    bytes mprd;
    // Eight bytes: the four PRG pages, and the block ends there.
    for (uint16_t p : {5, 6, 7, 8}) put16(mprd, p);  // PRG pages only
    read_fixture r(snss_bytes(1).block("MPRD", mprd).data);
    ASSERT_EQ(r.read_all(), SNSS_OK);
    EXPECT_EQ(r.ctx->mapper_block.prg_page[3], 8);
    // Pages and data that the block never reached keep preset values: 0xFFFF for CHR pages and 0
    // for board data.
    for (uint16_t c : r.ctx->mapper_block.chr_page) EXPECT_EQ(c, 0xFFFF);
    for (uint8_t b : r.ctx->mapper_block.mapper_data) EXPECT_EQ(b, 0);
}

TEST(Snss, DiscardedWriteLeavesThePreviousFile) {
    nes_test::temp_dir dir;
    const std::string path = dir.file("g.ss3");
    save_test::write_file(path, {'o', 'l', 'd'});
    snss_file* c = nullptr;
    ASSERT_EQ(snss_open(&c, path.c_str(), SNSS_WRITE), SNSS_OK);
    ASSERT_EQ(snss_write_file_header(c), SNSS_OK);
    snss_discard(&c);
    EXPECT_EQ(c, nullptr);
    // The old file stays as it was, and no temporary file is left next to it.
    EXPECT_EQ(save_test::read_file(path), bytes({'o', 'l', 'd'}));
    EXPECT_EQ(save_test::list_dir(dir.path()).size(), 1u);
}

}  // namespace
