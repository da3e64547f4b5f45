#pragma once
#include <cstdint>
#include <string>

enum class png_pixels { rgb = 3, rgba = 4 };  // the bytes of a pixel, in that order

// Writes an 8-bit PNG (rows top to bottom, packed) whole or not at all
// (host/replacement_file.h). compression is zlib's level, 0 to 9, or -1 for
// libpng's own choice. False, with a line naming the file and the reason in
// *error, on failure.
bool write_png(const std::string& path, const uint8_t* pixels, int width, int height, png_pixels layout,
               int compression, std::string* error);
