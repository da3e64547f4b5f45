/*
 * Decodes a PNG held in memory into a bitmap in two stages. First, decode runs libpng over the
 * bytes and expands every format into 8-bit, four-byte-per-pixel rows in a buffer owned by
 * decode_state. Then decode_png converts those rows into RGB565 or premultiplied ARGB8888 pixels
 * of the output bitmap. A libpng error leaves decode through longjmp, so the state is
 * heap-allocated beforehand and its unique_ptr members free the buffers however decode ends.
 */
#include "platform/png_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

namespace plat {
namespace {

// A cursor over the caller's bytes: pos counts the bytes already given to libpng and stays at or
// below size.
struct mem_reader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void read_fn(png_structp png, png_bytep out, png_size_t len) {
    auto* r = static_cast<mem_reader*>(png_get_io_ptr(png));
    // Comparing len against size - pos cannot overflow, unlike pos + len. A short read raises a
    // libpng error, which returns false from decode.
    if (len > r->size - r->pos) png_error(png, "truncated");
    std::memcpy(out, r->data + r->pos, len);
    r->pos += len;
}

// Quiet handlers: a broken skin is reported by the result, not on stderr.
void error_fn(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void warning_fn(png_structp, png_const_charp) {}

// Everything the decode touches after setjmp lives here, behind a pointer
// that is not changed after setjmp.
struct decode_state {
    mem_reader reader{};
    std::unique_ptr<uint8_t[]> rgba;
    std::unique_ptr<png_bytep[]> rows;
    png_uint_32 width = 0, height = 0;
    bool alpha = false;
};

// Returns false either through the setjmp branch, when libpng reports an error, or through its own
// checks. All state is reached through st, which is not changed after setjmp.
bool decode(png_structp png, png_infop info, decode_state* st) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &st->reader, read_fn);
    // libpng itself refuses headers wider or taller than this, before any row memory is sized.
    png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
    // Sets an 8 MiB ceiling for one chunk's allocation.
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    int bit_depth, color_type, interlace;
    png_get_IHDR(png, info, &st->width, &st->height, &bit_depth, &color_type, &interlace, nullptr, nullptr);
    // The product is taken in long. A 5000 x 4000 image gives 20,000,000 pixels, above the
    // 16,777,216 limit, so it is refused.
    if (st->width == 0 || st->height == 0 || static_cast<long>(st->width) * st->height > kPngMaxPixels) return false;
    // Read before the transforms below. A tRNS chunk on an otherwise opaque colour type also
    // counts as transparency.
    st->alpha = (color_type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!st->alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Confirms that the transforms really give 4 bytes per pixel before the buffer is sized on
    // that assumption.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(st->width) * 4) return false;
    size_t row_bytes = static_cast<size_t>(st->width) * 4;
    // With nothrow, an allocation failure returns false instead of throwing across libpng frames.
    st->rgba.reset(new (std::nothrow) uint8_t[row_bytes * st->height]);
    st->rows.reset(new (std::nothrow) png_bytep[st->height]);
    if (!st->rgba || !st->rows) return false;
    // Row y starts y * width * 4 bytes into one contiguous buffer.
    for (png_uint_32 y = 0; y < st->height; ++y) st->rows[y] = st->rgba.get() + row_bytes * y;
    png_read_image(png, st->rows.get());
    return true;
}

}  // namespace

bool decode_png(const void* data, size_t size, bitmap& out, bitmap::config preferred) {
    out.reset();
    // The first 8 bytes must be the PNG signature, so shorter data is rejected before libpng is
    // set up.
    if (!data || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, error_fn, warning_fn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    auto st = std::make_unique<decode_state>();
    st->reader = {static_cast<const uint8_t*>(data), size, 0};
    bool ok = decode(png, info, st.get());
    // Runs on success and failure alike; the pixels needed afterwards live in st, not in libpng.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) return false;

    const int w = static_cast<int>(st->width), h = static_cast<int>(st->height);
    // RGB565 is chosen only when asked for and the image has no alpha, so transparency is never
    // dropped.
    bool as565 = preferred == bitmap::kRGB_565_Config && !st->alpha;
    out.setConfig(as565 ? bitmap::kRGB_565_Config : bitmap::kARGB_8888_Config, w, h);
    if (!out.allocPixels()) {
        out.reset();
        return false;
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = st->rgba.get() + static_cast<size_t>(w) * 4 * y;
        for (int x = 0; x < w; ++x, p += 4) {
            if (as565)
                *out.getAddr16(x, y) = pack_rgb565(p[0], p[1], p[2]);
            else
                *out.getAddr32(x, y) = premultiply(p[3], p[0], p[1], p[2]);
        }
    }
    return true;
}

}  // namespace plat
