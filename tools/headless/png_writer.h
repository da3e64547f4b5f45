#pragma once
#include <cstdint>
#include <string>

// Writes an 8-bit RGB PNG (rows top to bottom, 3 bytes a pixel) through a
// temporary file in the same folder. False, with a reason in *error, on failure.
bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height, std::string* error);
