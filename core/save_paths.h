#pragma once
// Names of battery-RAM files (".sav") and save states (".ss0"-".ss4"), and the
// save folder beside the program's own folder. Paths use '/' and an absolute
// path starts with it; a name that would not fit in kSavePathMax bytes
// (terminator included) is not built.
#include <cstddef>
#include <cstdio>
#include <string>

class rom_image;

constexpr size_t kSavePathMax = 260;

// out must hold kSavePathMax bytes; it becomes "" when no name can be built.
//   dir_type 0: the ROM's own folder (rom_image::directory);
//   dir_type 1: the folder "<program folder><other_dir>", created on first use;
//   anything else: no name.
// name is the ROM's base name, ext ".sav" or ".ss<slot>".
void make_save_filename(const rom_image* rom, char* out, int dir_type, const char* other_dir,
                        const char* name, const char* ext);

// "<folder><other_dir>/<name><ext>" into out (kSavePathMax bytes), after making
// sure the folder "<folder><other_dir>" exists; "" when it cannot be made.
void make_other_dir_filename(char* out, const char* folder, const char* other_dir,
                             const char* name, const char* ext);

// Creates every missing folder of an absolute path. True when the whole path
// is a folder afterwards.
bool make_directory_path(const char* path);

// The running program's folder: its path from /proc/self/exe cut at the last
// '/', so /opt/App/prog gives /opt/App. Tests point it elsewhere with
// set_program_folder; null goes back to the executable's folder.
std::string program_folder();
void set_program_folder(const char* folder);

// Opens a regular file for reading; null for anything else (a FIFO or device
// must not block the caller).
FILE* open_regular_file(const char* path);

// A file written whole or not at all: bytes go to a temporary file in the
// target's folder, which replaces the target only when every byte reached the
// disk. A failed or abandoned write leaves the previous file as it was.
class replacement_file {
public:
    replacement_file() = default;
    ~replacement_file();  // abandons the write unless committed
    replacement_file(const replacement_file&) = delete;
    replacement_file& operator=(const replacement_file&) = delete;

    // Creates the temporary file; false (and nothing created) on failure.
    bool open(const char* target);
    FILE* stream() const { return stream_; }
    // Flushes, syncs, closes and renames over the target. False on any failure,
    // in which case the temporary file is removed and the target untouched.
    bool commit();
    // Closes and removes the temporary file.
    void abandon();

private:
    FILE* stream_ = nullptr;
    std::string target_;
    std::string temp_;
};
