/*
 * Encodes an RGB picture as an 8-bit PNG with libpng into a temporary file, then renames that file
 * over the target. A failed write therefore leaves nothing at the path. Errors raised inside
 * libpng come back through setjmp in encode, and write_png_rgb always destroys the structs and
 * closes the file before it decides the result.
 */
#include "tools/headless/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// Everything libpng touches after setjmp lives here, so nothing needs volatile.
struct png_job {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

bool encode(png_job& job, const uint8_t* rgb, int width, int height) {
    // libpng reports errors by longjmp back to this point, so encode returns false and the caller
    // still cleans up.
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_init_io(job.png, job.file);
    png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(job.png, job.info);
    // Each row is width * 3 bytes, so a 256-wide picture gives 768-byte rows.
    for (int y = 0; y < height; ++y)
        png_write_row(job.png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
    png_write_end(job.png, job.info);
    return true;
}

}  // namespace

bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height, std::string* error) {
    const std::string temp = path + ".tmp";
    png_job job;
    job.file = std::fopen(temp.c_str(), "wb");
    if (!job.file) {
        if (error) *error = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (job.png) job.info = png_create_info_struct(job.png);
    bool ok = job.png && job.info && encode(job, rgb, width, height);
    // Runs even when creation failed, passing null for whichever struct was never made.
    png_destroy_write_struct(job.png ? &job.png : nullptr, job.info ? &job.info : nullptr);
    if (std::fclose(job.file) != 0) ok = false;
    // Only a complete file that closed without error is renamed over the target; in every other
    // case the temporary file is removed.
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    if (!ok) {
        if (error) *error = "cannot write " + path;
        std::remove(temp.c_str());
    }
    return ok;
}
