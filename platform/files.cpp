/*
 * File-system helpers over POSIX calls: folder creation, attributes as flags, sorted folder
 * listings, whole-file reads, and the per-user state and configuration folders taken from the XDG
 * variables or the home folder. UTF-16 overloads convert to UTF-8 and treat null as failure.
 * device_root creates its folder tree each time it is asked, and device_file builds on it.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/folder_sync.h"
#include "platform/text_conv.h"

namespace plat {
namespace {

std::string u8(const char16_t* p) { return p ? to_utf8(std::u16string_view(p)) : std::string(); }

std::string home_dir() {
    const char* h = std::getenv("HOME");
    // Only an absolute HOME is accepted; otherwise the password database's home is tried, and an
    // empty result means neither gave one.
    if (h && h[0] == '/') return h;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    return {};
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback under the home folder.
std::string xdg_dir(const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    if (v && v[0] == '/') return v;
    std::string home = home_dir();
    if (home.empty()) return {};
    // A trailing slash is dropped before joining, e.g. "/home/u/" with ".config" gives
    // "/home/u/.config".
    if (home.size() > 1 && home.back() == '/') home.pop_back();
    return home + "/" + fallback;
}

std::string strip_trailing_slashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

bool create_folder(const std::string& path) { return make_folder(path); }

bool create_folder(const char16_t* path) { return path && create_folder(u8(path)); }

bool create_folder_tree(const std::string& path) {
    if (path.empty()) return false;
    std::string p = strip_trailing_slashes(path);
    // Creates each prefix that ends before a slash and then the whole path, e.g. "/a/b" tries "/a"
    // then "/a/b"; starting at 1 skips the empty prefix of an absolute path.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string prefix = p.substr(0, i);
            // A prefix that already exists (EEXIST) is not a failure.
            if (!make_folder(prefix) && errno != EEXIST) return false;
        }
    }
    // Success is judged by the final path being a directory, so an existing non-directory there
    // gives false.
    uint32_t a = file_attributes(p);
    return a != kInvalidAttributes && (a & kAttrDirectory);
}

uint32_t file_attributes(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return kInvalidAttributes;
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= kAttrDirectory;
    else if (S_ISREG(st.st_mode))
        a |= kAttrNormal;
    else
        a |= kAttrSpecial;
    // Read-only reflects whether this process may write the path (access with W_OK), not the mode
    // bits alone.
    if (access(path.c_str(), W_OK) != 0) a |= kAttrReadOnly;
    std::string base = strip_trailing_slashes(path);
    size_t slash = base.rfind('/');
    std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
    // Dot-names count as hidden except ".."; the size check leaves a lone "." out.
    if (name.size() > 1 && name[0] == '.' && name != "..") a |= kAttrHidden;
    return a;
}

uint32_t file_attributes(const char16_t* path) { return path ? file_attributes(u8(path)) : kInvalidAttributes; }

bool list_folder(const std::string& path, std::vector<folder_entry>& out) {
    out.clear();
    DIR* d = path.empty() ? nullptr : opendir(path.c_str());
    if (!d) return false;
    std::string base = strip_trailing_slashes(path);
    // base ends in exactly one slash so each name joins without doubling, the root included.
    if (base != "/") base += '/';
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        uint32_t a = file_attributes(base + name);
        if (a == kInvalidAttributes) a = kAttrSpecial;  // a dangling link: nothing to open
        out.push_back({std::move(name), a});
    }
    closedir(d);
    // Sorted by the names' byte order, since readdir gives none.
    std::sort(out.begin(), out.end(), [](const folder_entry& x, const folder_entry& y) { return x.name < y.name; });
    return true;
}

file_stream open_file(const std::string& path, const char* mode) {
    if (path.empty() || !mode) return file_stream();
    return file_stream(std::fopen(path.c_str(), mode));
}

bool read_file(const std::string& path, std::vector<uint8_t>& out, size_t max_size) {
    out.clear();
    // O_NONBLOCK keeps open from blocking on a FIFO or device before fstat turns it away as not a
    // regular file.
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (static_cast<uint64_t>(st.st_size) > max_size)
        err = EFBIG;
    // errno is set again after close, so the caller sees why the file was refused.
    if (err) {
        close(fd);
        errno = err;
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
        ssize_t n = read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // End of file or an error stops reading; out is then cut to the bytes read and true is
        // returned.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    out.resize(got);
    return true;
}

std::string device_root() {
    std::string base = xdg_dir("XDG_STATE_HOME", ".local/state");
    if (base.empty()) return {};
    std::string root = strip_trailing_slashes(base) + "/lumivex";
    // A root of just "/" and a tree that cannot be created both give an empty string.
    if (root == "/" || !create_folder_tree(root)) return {};
    return root;
}

std::string device_file(std::string_view name) {
    std::string root = device_root();
    if (root.empty()) return {};
    return root + "/" + std::string(name);
}

// Unlike device_root, the configuration folder is not created here.
std::string config_root() {
    std::string base = xdg_dir("XDG_CONFIG_HOME", ".config");
    if (base.empty()) return {};
    return strip_trailing_slashes(base) + "/lumivex";
}

}  // namespace plat
