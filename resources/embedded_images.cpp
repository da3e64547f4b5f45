/*
 * Finds an embedded image by exact name, scanning the table until its null-named terminator.
 */
#include "resources/embedded_images.h"

#include <cstring>

const embedded_image* find_embedded_image(const char* name) {
    if (name == nullptr) return nullptr;
    for (const embedded_image* e = g_embedded_images; e->name != nullptr; ++e) {
        if (std::strcmp(e->name, name) == 0) return e;
    }
    return nullptr;
}
