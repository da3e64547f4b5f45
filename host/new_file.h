#pragma once
// A file made whole next to others, never in place of one.
#include <cstddef>
#include <string>

// Creates path holding the size bytes of data and syncs it. False, with errno,
// when anything is there already (EEXIST) or any step fails, in which case a
// half-written file is removed.
bool write_new_file(const std::string& path, const void* data, size_t size);
