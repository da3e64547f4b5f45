#include "core/save_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/rom_image.h"
#include "host/file_failure.h"
#include "host/folder_sync.h"

namespace {

// Length of s when it ends within limit bytes, else limit (too long to use).
size_t bounded_length(const char* s, size_t limit) { return strnlen(s, limit); }

// Joins the parts into out when the whole fits in kSavePathMax bytes.
bool join_into(char* out, std::initializer_list<const char*> parts) {
    size_t total = 0;
    for (const char* p : parts) {
        if (!p) return false;
        total += bounded_length(p, kSavePathMax);
        if (total >= kSavePathMax) return false;
    }
    char* w = out;
    for (const char* p : parts) {
        size_t n = strlen(p);
        memcpy(w, p, n);
        w += n;
    }
    *w = '\0';
    return true;
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder counts when creating it works or it is already there as a folder.
// Otherwise errno is mkdir's: the look that follows must not put its own
// "No such file or directory" in place of the reason the folder cannot be made.
bool ensure_folder(const std::string& path) {
    if (make_folder(path)) return true;
    const int err = errno;
    if (is_folder(path)) return true;
    errno = err;
    return false;
}

}  // namespace

bool make_directory_path(const char* path) {
    if (!path || path[0] != '/') return false;
    size_t len = bounded_length(path, kSavePathMax);
    if (len >= kSavePathMax) return false;
    // Every prefix ending before a further separator must be a folder, then the whole path.
    for (size_t i = 1; i < len; ++i) {
        if (path[i] == '/' && !ensure_folder(std::string(path, i))) return false;
    }
    return ensure_folder(std::string(path, len));
}

void make_other_dir_filename(char* out, const char* folder, const char* other_dir, const char* name,
                             const char* ext, std::string* why) {
    if (!out) return;
    out[0] = '\0';
    char dir[kSavePathMax];
    char full[kSavePathMax];
    // Both names are checked before anything is created on disk.
    if (!join_into(dir, {folder, other_dir}) || !join_into(full, {folder, other_dir, "/", name, ext})) {
        if (why) *why = "the save file name would be longer than " + std::to_string(kSavePathMax - 1) + " bytes";
        return;
    }
    errno = 0;
    if (!make_directory_path(dir)) {
        if (why)
            *why = std::string("cannot create the folder ") + dir + ": " +
                   (dir[0] != '/' ? "not an absolute path" : file_failure_reason(dir, errno, "not a folder"));
        return;
    }
    memcpy(out, full, strlen(full) + 1);
}

void make_save_filename(const rom_image* rom, char* out, int dir_type, const char* other_dir, const char* name,
                        const char* ext, std::string* why) {
    if (!out) return;
    out[0] = '\0';
    if (dir_type == 0) {
        if (!rom || !rom->directory) {
            if (why) *why = "no ROM folder to save in";
            return;
        }
        char full[kSavePathMax];
        if (join_into(full, {rom->directory, name, ext}))
            memcpy(out, full, strlen(full) + 1);
        else if (why)
            *why = "the save file name would be longer than " + std::to_string(kSavePathMax - 1) + " bytes";
    } else if (dir_type == 1) {
        std::string folder = program_folder();
        make_other_dir_filename(out, folder.c_str(), other_dir, name, ext, why);
    } else if (why) {
        *why = "no save folder for directory type " + std::to_string(dir_type);
    }
}
