#pragma once
// Names of battery-RAM files (".sav") and save states (".ss0"-".ss4"), and the
// save folder beside the program's own folder. Paths use '/' and an absolute
// path starts with it; a name that would not fit in kSavePathMax bytes
// (terminator included) is not built.
#include <cstddef>
#include <cstdio>
#include <string>

#include "host/program_folder.h"
#include "host/regular_file.h"
#include "host/replacement_file.h"

class rom_image;

constexpr size_t kSavePathMax = 260;

// out must hold kSavePathMax bytes; it becomes "" when no name can be built,
// and why (when given) then says so in a few words.
//   dir_type 0: the ROM's own folder (rom_image::directory);
//   dir_type 1: the folder "<program folder><other_dir>", created on first use;
//   anything else: no name.
// name is the ROM's base name, ext ".sav" or ".ss<slot>".
void make_save_filename(const rom_image* rom, char* out, int dir_type, const char* other_dir, const char* name,
                        const char* ext, std::string* why = nullptr);

// "<folder><other_dir>/<name><ext>" into out (kSavePathMax bytes), after making
// sure the folder "<folder><other_dir>" exists; "" when it cannot be made.
void make_other_dir_filename(char* out, const char* folder, const char* other_dir, const char* name,
                             const char* ext, std::string* why = nullptr);

// Creates every missing folder of an absolute path. True when the whole path
// is a folder afterwards.
bool make_directory_path(const char* path);

// Opens a regular file for reading; null for anything else (a FIFO or device
// must not block the caller).
FILE* open_regular_file(const char* path);
