#pragma once
// A file made whole next to others, never in place of one.
#include <cstddef>
#include <functional>
#include <string>

// Creates path holding the size bytes of data, syncs it and its folder. False,
// with errno, when anything is there already (EEXIST) or any step fails: a file
// not written whole is removed; one whose folder could not be synced stays, and
// errno is then from unsynced_folder_error (host/own_errno.h).
bool write_new_file(const std::string& path, const void* data, size_t size);

// The same with the bytes of the regular file from, and its permission bits.
bool copy_to_new_file(const std::string& from, const std::string& to);

// Moves from to the name to, only where nothing has that name (else EEXIST),
// and syncs the folders. Where the file system cannot rename without
// replacing, from is linked to the new name, or where it cannot link either
// (some FUSE mounts, 9p, shared folders of virtual machines) copied to it, and
// then removed. False, with errno, when it cannot (from then stays); also
// when the new name is made but
// - a folder could not be synced: errno from unsynced_folder_error; from
//   stays when it was copied (or could not be removed);
// - the folders are synced, but from could not be removed after the link or
//   the copy: errno from old_name_kept_error, and the file is under both names.
bool move_to_new_name(const std::string& from, const std::string& to);

// Puts a file at stem + ext, or at "stem (2)" + ext and so on while place
// fails with EEXIST, so that no older file is ever taken over. Returns the
// path placed; empty, with errno, when none could be (the last path tried
// in *tried, when given).
std::string place_under_free_name(const std::string& stem, const std::string& ext,
                                  const std::function<bool(const std::string&)>& place,
                                  std::string* tried = nullptr);
