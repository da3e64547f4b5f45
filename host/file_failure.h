#pragma once
// Why reading or writing a file failed, in a few words for a one-line message.
#include <string>

// What the path is when that is the reason ("is a directory", "not a regular
// file"), else the system's text for err, else fallback. For the host's own
// errno values (host/own_errno.h), which strerror does not know: a file put in
// place whose folder could not be synced, "written, but" and the words of
// unsynced_folder_words; a file moved whose old name stays, "kept under the
// new name, but" and the words of old_name_kept_words.
std::string file_failure_reason(const char* path, int err, const char* fallback = "failed");

// "its folder cannot be synced (<reason>), so a power cut may still lose it",
// for err from unsynced_folder_error.
std::string unsynced_folder_words(int err);

// "the old name is still there too: it cannot be removed (<reason>)", for err
// from old_name_kept_error.
std::string old_name_kept_words(int err);

// "cannot <action> <path>: <reason>", the reason as above.
std::string file_failure_line(const std::string& action, const char* path, int err, const char* fallback = "failed");

// The same for a state file: the reason is why the loader refused a file it
// could read, when it said; else as above, "not a usable save state" without
// err.
std::string state_failure_line(const std::string& action, const char* path, int err, const std::string& why = {});
