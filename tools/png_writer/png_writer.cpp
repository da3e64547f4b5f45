/*
 * Encodes an 8-bit RGB or RGBA picture with libpng straight into a replacement file, which is
 * committed only after the whole image has been encoded. write_png opens the file and creates
 * libpng's write and info structures, encode does all the work libpng may abort by longjmp, and
 * the structures are destroyed before the file is either abandoned or committed.
 */
#include "tools/png_writer/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "host/file_failure.h"
#include "host/replacement_file.h"

namespace {

// Everything libpng touches after setjmp lives here, so nothing needs volatile.
struct png_job {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

bool encode(png_job& job, const uint8_t* pixels, int width, int height, png_pixels layout, int compression) {
    // libpng reports errors by longjmp back to this point, which then returns false.
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_init_io(job.png, job.file);
    if (compression >= 0) png_set_compression_level(job.png, compression);
    png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 layout == png_pixels::rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(job.png, job.info);
    // Bytes per row, with no padding: the enum's value is the bytes per pixel, so 100 RGBA pixels
    // make a 400-byte row.
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(layout);
    for (int y = 0; y < height; ++y) png_write_row(job.png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * row));
    png_write_end(job.png, job.info);
    return true;
}

}  // namespace

bool write_png(const std::string& path, const uint8_t* pixels, int width, int height, png_pixels layout,
               int compression, std::string* error) {
    // Put in place as saves are: a temporary of our own beside it, never a file
    // of the user's, synced and renamed over path.
    replacement_file out;
    if (!out.open(path.c_str())) {
        if (error) *error = file_failure_line("write", path.c_str(), errno);
        return false;
    }
    png_job job;
    job.file = out.stream();
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (job.png) job.info = png_create_info_struct(job.png);
    // Cleared so a value left by earlier calls is not reported when encoding fails without an I/O
    // error; err then keeps whatever the encoder's writes set.
    errno = 0;
    const bool encoded = job.png && job.info && encode(job, pixels, width, height, layout, compression);
    const int err = errno;
    // Null is passed for a structure that was never created; both are freed before the file is
    // abandoned or committed.
    png_destroy_write_struct(job.png ? &job.png : nullptr, job.info ? &job.info : nullptr);
    if (!encoded) {
        out.abandon();
        if (error) *error = file_failure_line("write", path.c_str(), err, "the picture could not be encoded");
        return false;
    }
    // Committing can still fail after a good encode, so its own errno is reported.
    if (!out.commit()) {
        if (error) *error = file_failure_line("write", path.c_str(), errno);
        return false;
    }
    return true;
}
