/*
 * Reads and writes SNSS save files: an eight-byte file header (the tag, then a big-endian block
 * count) followed by tagged blocks, each a header of tag, version and length and then its data.
 * Every field passes through small big-endian writer and reader cursors over fixed buffers, so the
 * in-memory struct layout never reaches the file. Writers bump the context's block count as each
 * block goes out, and snss_close seeks back to rewrite the file header with the final count before
 * committing, so the header must be written first to reserve those bytes. Readers peek a tag, then
 * dispatch through snss_read_block. Each block fills at most a fixed window, and any bytes past it
 * become the block's extension when within a limit, or are skipped.
 */
#include "core/snss.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace {

// ---- big-endian byte buffers: every field is serialised one by one ----

struct writer {
    // Next byte to write; nothing is bounds-checked, so the caller sizes the buffer for every
    // field.
    uint8_t* p;
    void u8(uint8_t v) { *p++ = v; }
    // High byte first: 0x1234 becomes 12 34.
    void u16(uint16_t v) {
        *p++ = static_cast<uint8_t>(v >> 8);
        *p++ = static_cast<uint8_t>(v);
    }
    // Shifts 24, 16, 8, 0, so the most significant byte comes first.
    void u32(uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) *p++ = static_cast<uint8_t>(v >> shift);
    }
    void bytes(const void* src, size_t n) {
        memcpy(p, src, n);
        p += n;
    }
};

// Mirrors writer and trusts the buffer to hold every field asked for.
struct reader {
    const uint8_t* p;
    uint8_t u8() { return *p++; }
    uint16_t u16() {
        uint16_t v = static_cast<uint16_t>((p[0] << 8) | p[1]);
        p += 2;
        return v;
    }
    uint32_t u32() {
        // Each byte is widened to uint32_t first, because a promoted int shifted left by 24 would
        // overflow for bytes of 0x80 and up.
        uint32_t v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        p += 4;
        return v;
    }
    void bytes(void* dst, size_t n) {
        memcpy(dst, p, n);
        p += n;
    }
};

// An empty request succeeds without touching the stream or dst.
bool read_exact(snss_file* ctx, void* dst, size_t n) {
    return n == 0 || fread(dst, 1, n, ctx->stream) == n;
}

bool write_exact(snss_file* ctx, const void* src, size_t n) {
    return n == 0 || fwrite(src, 1, n, ctx->stream) == n;
}

// True when the file still holds n bytes past where it stands: a stated length
// is checked against it before anything is skipped or sized by it.
bool file_holds(snss_file* ctx, uint64_t n) {
    // The size is compared rather than trying a seek, because POSIX lets fseeko move past the end
    // of a file without failing.
    off_t here = ftello(ctx->stream);
    struct stat st;
    // A position past the end of the file counts as holding nothing.
    if (here < 0 || fstat(fileno(ctx->stream), &st) != 0 || st.st_size < here) return false;
    // With a size of 100 and a position of 90, n = 10 passes and n = 11 fails; n = 0 at the very
    // end passes, which snss_at_end relies on.
    return n <= static_cast<uint64_t>(st.st_size - here);
}

// Moves over the part of a block that was not read. A skip past the end of the
// file is a short block: the file is truncated.
int skip_bytes(snss_file* ctx, uint64_t n) {
    if (n == 0) return SNSS_OK;
    if (!file_holds(ctx, n)) return SNSS_READ_FAILED;
    return fseeko(ctx->stream, static_cast<off_t>(n), SEEK_CUR) == 0 ? SNSS_OK : SNSS_READ_FAILED;
}

// After a block's standard data: the `rest` bytes it still holds become its
// extension when they fit in `limit`, else they are skipped (not written here).
int read_extension(snss_file* ctx, uint64_t rest, uint32_t limit, std::vector<uint8_t>* extension) {
    // Cleared first so that a skipped or failed read leaves no bytes from an earlier block.
    if (extension) extension->clear();
    // With a limit of 64, a remainder of 100 bytes is skipped whole and the extension stays empty.
    if (!extension || rest == 0 || rest > limit) return skip_bytes(ctx, rest);
    // Checked before resizing so that a huge stated length cannot allocate more than the file
    // holds.
    if (!file_holds(ctx, rest)) return SNSS_READ_FAILED;
    // resize can throw std::bad_alloc, which is reported as a code instead.
    try {
        extension->resize(static_cast<size_t>(rest));
    } catch (...) {
        return SNSS_NO_MEMORY;
    }
    return read_exact(ctx, extension->data(), extension->size()) ? SNSS_OK : SNSS_READ_FAILED;
}

// Reads a block header whose tag the caller already peeked, then up to
// capacity bytes of data into buf, then what follows as the block's extension
// (when one is given). *length gets the stated data length.
int read_block_data(snss_file* ctx, uint8_t* buf, uint32_t capacity, uint32_t* length, uint32_t* taken,
                    std::vector<uint8_t>* extension = nullptr, uint32_t extension_limit = 0) {
    snss_block_header header;
    int rc = snss_read_header_block(&header, ctx);
    if (rc != SNSS_OK) return rc;
    // n is the smaller of the two: with a capacity of 100 and a length of 60, 60 bytes are read
    // and the last 40 of buf keep what the caller preset.
    uint32_t n = header.length < capacity ? header.length : capacity;
    if (!read_exact(ctx, buf, n)) return SNSS_READ_FAILED;
    // The extension is offered only when the window was filled, so a shorter block never carries
    // one.
    rc = read_extension(ctx, uint64_t{header.length} - n, extension_limit, n == capacity ? extension : nullptr);
    if (rc != SNSS_OK) return rc;
    *length = header.length;
    *taken = n;
    return SNSS_OK;
}

// One block: its standard data, then its extension bytes (none when empty).
int write_block(snss_file* ctx, const char* tag, const uint8_t* data, uint32_t length,
                const std::vector<uint8_t>* extension = nullptr, uint32_t extension_limit = 0) {
    // Block length = standard data + extension; the reader splits them again at its window size.
    const uint32_t extra = extension ? static_cast<uint32_t>(extension->size()) : 0;
    if (extra > extension_limit) return SNSS_WRITE_FAILED;  // a reader would skip it unread
    snss_block_header header{};
    memcpy(header.tag, tag, 4);
    header.version = 1;
    header.length = length + extra;
    int rc = snss_write_header_block(&header, ctx);
    if (rc != SNSS_OK) return rc;
    if (!write_exact(ctx, data, length)) return SNSS_WRITE_FAILED;
    if (extra && !write_exact(ctx, extension->data(), extra)) return SNSS_WRITE_FAILED;
    // Counted only after the whole block is out; snss_close writes this count into the file
    // header.
    ++ctx->block_count;
    return SNSS_OK;
}

// A tag's index here is the type snss_peek_block_type reports, so this order must stay in step
// with the block type values snss_read_block switches on.
constexpr const char* kTags[] = {"BASR", "VRAM", "SRAM", "MPRD", "CNTR", "SOUN"};

}  // namespace

// ---- context ----

int snss_open(snss_file** ctx, const char* path, int mode) {
    if (!ctx) return SNSS_NO_MEMORY;
    *ctx = nullptr;
    // nothrow, so a failed allocation becomes SNSS_NO_MEMORY instead of an exception.
    snss_file* f = new (std::nothrow) snss_file();
    if (!f) return SNSS_NO_MEMORY;
    f->mode = mode;
    if (mode == SNSS_WRITE) {
        // Writing goes to the stream of f->output; on any failure *ctx stays null.
        if (!path || !f->output.open(path)) {
            delete f;
            return SNSS_WRITE_FAILED;
        }
        f->stream = f->output.stream();
    } else {
        f->stream = path ? open_regular_file(path) : nullptr;
        if (!f->stream) {
            delete f;
            return SNSS_READ_FAILED;
        }
    }
    *ctx = f;
    return SNSS_OK;
}

int snss_close(snss_file** ctx) {
    if (!ctx || !*ctx) return SNSS_CLOSE_FAILED;
    snss_file* f = *ctx;
    *ctx = nullptr;
    int rc = SNSS_OK;
    // A write context whose stream is gone cannot get its header rewritten.
    if (f->mode == SNSS_WRITE && !f->stream) {
        rc = SNSS_CLOSE_FAILED;
    } else if (f->mode == SNSS_WRITE) {
        // Remembers the end, rewrites the header at offset 0 with the final block count, then
        // returns to the end so the data written stays in place.
        off_t end = ftello(f->stream);
        if (end < 0 || fseeko(f->stream, 0, SEEK_SET) != 0 || snss_write_file_header(f) != SNSS_OK ||
            fseeko(f->stream, end, SEEK_SET) != 0)
            rc = SNSS_CLOSE_FAILED;
        if (f->stream != f->output.stream()) {
            // A stream handed in from outside: closed, nothing to rename.
            if (fclose(f->stream) != 0) rc = SNSS_CLOSE_FAILED;
        } else if (rc == SNSS_OK && !f->output.commit()) {
            rc = SNSS_CLOSE_FAILED;
        }
        f->output.abandon();  // removes the temporary file unless it was committed
    } else if (f->stream && fclose(f->stream) != 0) {
        rc = SNSS_CLOSE_FAILED;
    }
    f->stream = nullptr;
    delete f;
    return rc;
}

// Drops a context without rewriting the header or committing anything.
void snss_discard(snss_file** ctx) {
    if (!ctx || !*ctx) return;
    snss_file* f = *ctx;
    *ctx = nullptr;
    // Only a stream other than the output's own is closed here; the output's stream is left to
    // abandon.
    if (f->stream && f->stream != f->output.stream()) fclose(f->stream);
    f->output.abandon();
    f->stream = nullptr;
    delete f;
}

// ---- file header ----

int snss_read_file_header(snss_file* ctx) {
    uint8_t buf[8];
    if (!read_exact(ctx, buf, 4)) return SNSS_READ_FAILED;
    // Stored and terminated even when wrong, so the caller can see what was found.
    memcpy(ctx->magic, buf, 4);
    ctx->magic[4] = '\0';
    // Checked before the count is read: a four-byte file with another tag gives SNSS_BAD_MAGIC,
    // while a shorter one gives SNSS_READ_FAILED.
    if (memcmp(buf, "SNSS", 4) != 0) return SNSS_BAD_MAGIC;
    if (!read_exact(ctx, buf + 4, 4)) return SNSS_READ_FAILED;
    reader r{buf + 4};
    // The stated count is taken as is; it is not checked against the blocks that follow.
    ctx->block_count = r.u32();
    return SNSS_OK;
}

// False for a missing context or stream, and when the position lies past the end of the file.
bool snss_at_end(snss_file* ctx) { return ctx && ctx->stream && file_holds(ctx, 0) && !file_holds(ctx, 1); }

int snss_write_file_header(snss_file* ctx) {
    uint8_t buf[8];
    writer w{buf};
    w.bytes("SNSS", 4);
    w.u32(ctx->block_count);
    return write_exact(ctx, buf, sizeof buf) ? SNSS_OK : SNSS_WRITE_FAILED;
}

// ---- block headers ----

int snss_peek_block_type(int* type, snss_file* ctx) {
    char tag[4];
    if (!read_exact(ctx, tag, 4)) return SNSS_READ_FAILED;
    // Steps back over the tag so the block reader finds its header from the start.
    if (fseeko(ctx->stream, -4, SEEK_CUR) != 0) return SNSS_READ_FAILED;
    *type = SNSS_UNKNOWN;
    for (int i = 0; i < 6; ++i)
        if (memcmp(tag, kTags[i], 4) == 0) *type = i;
    return SNSS_OK;
}

int snss_read_header_block(snss_block_header* header, snss_file* ctx) {
    uint8_t buf[kSnssBlockHeaderLength];
    if (!read_exact(ctx, buf, sizeof buf)) return SNSS_READ_FAILED;
    reader r{buf};
    r.bytes(header->tag, 4);
    // Terminated so that the tag can be used as a string.
    header->tag[4] = '\0';
    header->version = r.u32();
    header->length = r.u32();
    return SNSS_OK;
}

int snss_write_header_block(const snss_block_header* header, snss_file* ctx) {
    uint8_t buf[kSnssBlockHeaderLength];
    writer w{buf};
    w.bytes(header->tag, 4);
    w.u32(header->version);
    w.u32(header->length);
    return write_exact(ctx, buf, sizeof buf) ? SNSS_OK : SNSS_WRITE_FAILED;
}

// ---- readers ----

int snss_read_base_block(snss_file* ctx) {
    // Zero-filled so that fields a short block does not reach read as 0.
    uint8_t buf[kSnssBaseLength] = {};
    uint32_t length, taken;
    int rc = read_block_data(ctx, buf, kSnssBaseLength, &length, &taken, &ctx->base_extension,
                             kSnssBaseExtensionMax);
    if (rc != SNSS_OK) return rc;
    snss_base_block& b = ctx->base_block;
    reader r{buf};
    // Field order must match snss_write_base_block exactly.
    b.a = r.u8();
    b.x = r.u8();
    b.y = r.u8();
    b.p = r.u8();
    b.s = r.u8();
    b.pc = r.u16();
    b.reg_2000 = r.u8();
    b.reg_2001 = r.u8();
    r.bytes(b.ram, sizeof b.ram);
    r.bytes(b.sprite_ram, sizeof b.sprite_ram);
    r.bytes(b.nametable_ram, sizeof b.nametable_ram);
    r.bytes(b.palette, sizeof b.palette);
    r.bytes(b.nametable_bank, sizeof b.nametable_bank);
    b.vram_addr = r.u16();
    b.oam_addr = r.u8();
    b.fine_x = r.u8();
    return SNSS_OK;
}

int snss_read_vram_block(snss_file* ctx) {
    uint32_t length, taken;
    int rc = read_block_data(ctx, ctx->vram_block.data, kSnssVramCapacity, &length, &taken);
    if (rc != SNSS_OK) return rc;
    // Only the bytes actually held count; a longer block was skipped past.
    ctx->vram_block.length = static_cast<uint16_t>(taken);
    return SNSS_OK;
}

int snss_read_sram_block(snss_file* ctx) {
    snss_block_header header;
    int rc = snss_read_header_block(&header, ctx);
    if (rc != SNSS_OK) return rc;
    snss_sram_block& s = ctx->sram_block;
    // Reset first so that a failed read leaves an empty image.
    s.length = 0;
    s.enabled = 0;
    ctx->sram_extension.clear();
    // A block of length 0 holds nothing, not even the enabled byte.
    if (header.length == 0) return SNSS_OK;
    if (!read_exact(ctx, &s.enabled, 1)) return SNSS_READ_FAILED;
    // The bytes after the enabled byte: a length of 1 gives ram = 0, so only the enabled flag is
    // set.
    uint32_t ram = header.length - 1;
    uint32_t n = ram < kSnssSramCapacity ? ram : kSnssSramCapacity;
    if (!read_exact(ctx, s.data, n)) return SNSS_READ_FAILED;
    rc = read_extension(ctx, uint64_t{ram} - n, kSnssSramExtensionMax,
                        n == kSnssSramCapacity ? &ctx->sram_extension : nullptr);
    if (rc != SNSS_OK) return rc;
    // Set only after the data and the extension were both read.
    s.length = static_cast<uint16_t>(n);
    return SNSS_OK;
}

int snss_read_mapper_block(snss_file* ctx) {
    uint8_t buf[kSnssMapperLength];
    // Page numbers a short foreign block does not carry read as "no page" (0xFFFF).
    memset(buf, 0xFF, 24);
    memset(buf + 24, 0, sizeof buf - 24);
    uint32_t length, taken;
    int rc = read_block_data(ctx, buf, kSnssMapperLength, &length, &taken, &ctx->mapper_extension,
                             kSnssMapperExtensionMax);
    if (rc != SNSS_OK) return rc;
    snss_mapper_block& m = ctx->mapper_block;
    reader r{buf};
    for (uint16_t& p : m.prg_page) p = r.u16();
    for (uint16_t& c : m.chr_page) c = r.u16();
    // Bytes past a short block stay 0, from the fill above.
    r.bytes(m.mapper_data, sizeof m.mapper_data);
    return SNSS_OK;
}

int snss_read_sound_block(snss_file* ctx) {
    uint32_t length, taken;
    // Reads straight into regs, so bytes past a short block keep what the context held before.
    return read_block_data(ctx, ctx->sound_block.regs, kSnssSoundLength, &length, &taken, &ctx->sound_extension,
                           kSnssSoundExtensionMax);
}

int snss_read_block(snss_file* ctx, int type) {
    switch (type) {
    case SNSS_BASR: return snss_read_base_block(ctx);
    case SNSS_VRAM: return snss_read_vram_block(ctx);
    case SNSS_SRAM: return snss_read_sram_block(ctx);
    case SNSS_MPRD: return snss_read_mapper_block(ctx);
    case SNSS_CNTR: {
        snss_block_header header;
        int rc = snss_read_header_block(&header, ctx);
        // Recognised but never applied: its whole data is skipped, after checking that the file
        // holds it.
        return rc != SNSS_OK ? rc : skip_bytes(ctx, header.length);
    }
    case SNSS_SOUN: return snss_read_sound_block(ctx);
    default: return SNSS_UNSUPPORTED_BLOCK;
    }
}

// ---- writers ----

int snss_write_base_block(snss_file* ctx) {
    // Every byte is filled below, in the same order the reader takes them.
    uint8_t buf[kSnssBaseLength];
    const snss_base_block& b = ctx->base_block;
    writer w{buf};
    w.u8(b.a);
    w.u8(b.x);
    w.u8(b.y);
    w.u8(b.p);
    w.u8(b.s);
    w.u16(b.pc);
    w.u8(b.reg_2000);
    w.u8(b.reg_2001);
    w.bytes(b.ram, sizeof b.ram);
    w.bytes(b.sprite_ram, sizeof b.sprite_ram);
    w.bytes(b.nametable_ram, sizeof b.nametable_ram);
    w.bytes(b.palette, sizeof b.palette);
    w.bytes(b.nametable_bank, sizeof b.nametable_bank);
    w.u16(b.vram_addr);
    w.u8(b.oam_addr);
    w.u8(b.fine_x);
    return write_block(ctx, "BASR", buf, kSnssBaseLength, &ctx->base_extension, kSnssBaseExtensionMax);
}

int snss_write_vram_block(snss_file* ctx) {
    uint32_t n = ctx->vram_block.length;
    // A stored length above the window writes only the window.
    if (n > kSnssVramCapacity) n = kSnssVramCapacity;
    return write_block(ctx, "VRAM", ctx->vram_block.data, n);
}

int snss_write_sram_block(snss_file* ctx) {
    // The enabled byte goes first, then the RAM bytes.
    uint8_t buf[1 + kSnssSramCapacity];
    uint32_t n = ctx->sram_block.length;
    if (n > kSnssSramCapacity) n = kSnssSramCapacity;
    buf[0] = ctx->sram_block.enabled;
    memcpy(buf + 1, ctx->sram_block.data, n);
    // Extension bytes only follow a whole window: a reader finds them past it.
    const std::vector<uint8_t>* extension = n == kSnssSramCapacity ? &ctx->sram_extension : nullptr;
    // n + 1 counts the enabled byte.
    return write_block(ctx, "SRAM", buf, n + 1, extension, kSnssSramExtensionMax);
}

int snss_write_mapper_block(snss_file* ctx) {
    uint8_t buf[kSnssMapperLength];
    const snss_mapper_block& m = ctx->mapper_block;
    writer w{buf};
    // Page numbers are written big-endian, as the reader expects.
    for (uint16_t p : m.prg_page) w.u16(p);
    for (uint16_t c : m.chr_page) w.u16(c);
    w.bytes(m.mapper_data, sizeof m.mapper_data);
    return write_block(ctx, "MPRD", buf, kSnssMapperLength, &ctx->mapper_extension, kSnssMapperExtensionMax);
}

int snss_write_sound_block(snss_file* ctx) {
    return write_block(ctx, "SOUN", ctx->sound_block.regs, kSnssSoundLength, &ctx->sound_extension,
                       kSnssSoundExtensionMax);
}
