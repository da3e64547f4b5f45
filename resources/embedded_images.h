#pragma once
// Skin images and the program's icon carried inside the program, generated at
// build time from resources/skins/*.png.

#include <cstddef>

struct embedded_image {
    const char* name;            // e.g. "control.png"; null ends the table
    std::size_t size;            // bytes of PNG data
    const unsigned char* data;   // the PNG file as it is on disk
};

// Sorted by name; ended by an entry whose name is null.
extern const embedded_image g_embedded_images[];

// The entry whose name equals `name` exactly (case-sensitive), or null.
// A null name finds nothing.
const embedded_image* find_embedded_image(const char* name);
