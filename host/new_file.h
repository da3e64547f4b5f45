#pragma once
// A file made whole next to others, never in place of one.
#include <cstddef>
#include <functional>
#include <string>

// Creates path holding the size bytes of data and syncs it. False, with errno,
// when anything is there already (EEXIST) or any step fails, in which case a
// half-written file is removed.
bool write_new_file(const std::string& path, const void* data, size_t size);

// Moves from to the name to, only where nothing has that name (else EEXIST).
// False, with errno, when it cannot.
bool move_to_new_name(const std::string& from, const std::string& to);

// Puts a file at stem + ext, or at "stem (2)" + ext and so on while place
// fails with EEXIST, so that no older file is ever taken over. Returns the
// path placed; empty, with errno, when none could be (the last path tried
// in *tried, when given).
std::string place_under_free_name(const std::string& stem, const std::string& ext,
                                  const std::function<bool(const std::string&)>& place,
                                  std::string* tried = nullptr);
