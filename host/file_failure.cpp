/*
 * Turns an errno value and a path into the few words after "cannot <action> <path>:". The host's
 * own negative codes are checked first, since the file then exists and its kind says nothing of
 * the failure. Next, a path that is not a regular file is named for what it is. After that comes
 * strerror's text, and last the fallback.
 */
#include "host/file_failure.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/own_errno.h"

std::string unsynced_folder_words(int err) {
    // A cause of 0, for a value that did not come from unsynced_folder_error, is shown with EIO's
    // text.
    const int cause = unsynced_folder_cause(err);
    return std::string("its folder cannot be synced (") + std::strerror(cause ? cause : EIO) +
           "), so a power cut may still lose it";
}

std::string old_name_kept_words(int err) {
    const int cause = old_name_kept_cause(err);
    return std::string("the old name is still there too: it cannot be removed (") +
           std::strerror(cause ? cause : EIO) + ")";
}

std::string file_failure_reason(const char* path, int err, const char* fallback) {
    // The file is there, whatever it is now: what it is tells nothing of the failure.
    if (unsynced_folder_cause(err)) return "written, but " + unsynced_folder_words(err);
    if (old_name_kept_cause(err)) return "kept under the new name, but " + old_name_kept_words(err);
    struct stat st;
    if (path && stat(path, &st) == 0 && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    if (err) return std::strerror(err);
    return fallback ? fallback : "failed";
}

std::string file_failure_line(const std::string& action, const char* path, int err, const char* fallback) {
    return "cannot " + action + " " + (path ? path : "") + ": " + file_failure_reason(path, err, fallback);
}

std::string state_failure_line(const std::string& action, const char* path, int err, const std::string& why) {
    // The loader's reason goes in as the fallback with err set to 0, so it is used unless the path
    // turns out to be a directory or some other non-regular file.
    if (!why.empty()) return file_failure_line(action, path, 0, why.c_str());
    return file_failure_line(action, path, err, err ? "failed" : "not a usable save state");
}
