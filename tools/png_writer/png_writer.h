#pragma once
#include <cstdint>
#include <string>

// Writes an 8-bit RGB PNG (rows top to bottom, 3 bytes a pixel) whole or not at
// all (host/replacement_file.h). False, with a line naming the file and the
// reason in *error, on failure.
bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height, std::string* error);
