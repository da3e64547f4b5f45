#pragma once
// Files and folders. Paths are POSIX paths in UTF-8 (UTF-8 stands in for the
// ANSI code page) with '/' as separator; UTF-16 overloads convert first. The
// program's folder and whole-file writes come from host/, shared with the core.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/program_folder.h"
#include "host/replacement_file.h"

namespace plat {

constexpr int kMaxPath = 260;  // units, terminator included

// Attribute bits. kAttrDirectory is the bit callers test for folders;
// kAttrSpecial marks anything that is neither a folder nor a regular file
// (FIFO, socket, device): such entries must never be opened as data.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;     // name starts with '.'
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrNormal = 0x80;     // a regular file
constexpr uint32_t kAttrSpecial = 0x100;
constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// Creates one folder. True only when it was created (false when it exists
// already or the parent is missing), like the system call it stands for.
bool create_folder(const std::string& path);
bool create_folder(const char16_t* path);
// Creates every missing folder of path; true when path ends up a folder.
bool create_folder_tree(const std::string& path);

// kInvalidAttributes when the path does not exist.
uint32_t file_attributes(const std::string& path);
uint32_t file_attributes(const char16_t* path);

struct folder_entry {
    std::string name;     // never "." or ".."
    uint32_t attributes;  // as file_attributes (symbolic links are followed)
};

// The entries of a folder in byte order of their names. False when the
// folder cannot be read (out is then empty).
bool list_folder(const std::string& path, std::vector<folder_entry>& out);

// Buffered standard file streams, closed by the deleter.
struct file_closer {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using file_stream = std::unique_ptr<std::FILE, file_closer>;
file_stream open_file(const std::string& path, const char* mode);

// Reads a whole regular file of at most max_size bytes; false otherwise, with
// errno (EISDIR for a folder, EINVAL for anything else that is no regular
// file, EFBIG for a larger one).
bool read_file(const std::string& path, std::vector<uint8_t>& out, size_t max_size);

// The device root: $XDG_STATE_HOME/lumivex, or ~/.local/state/lumivex,
// created on first use. Empty when no home can be found or it cannot be
// created; never "/".
std::string device_root();
// device_root() + "/" + name, or empty when there is no device root.
std::string device_file(std::string_view name);

// $XDG_CONFIG_HOME/lumivex or ~/.config/lumivex (not created here).
std::string config_root();

}  // namespace plat
