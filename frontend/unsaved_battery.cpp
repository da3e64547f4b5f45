/*
 * Keeps battery RAM that could not be saved by writing it into an "unsaved" folder under the
 * device root, using a free file name. Every outcome becomes a phrase added to the caller's
 * failure line.
 */
#include "frontend/unsaved_battery.h"

#include <cerrno>

#include "host/file_failure.h"
#include "host/own_errno.h"
#include "host/new_file.h"
#include "platform/files.h"

std::string unsavedBatteryFolder() {
    const std::string root = plat::device_root();
    return root.empty() ? std::string() : root + "/unsaved";
}

std::string keepUnsavedBattery(const std::string& game, const std::vector<uint8_t>& ram) {
    const std::string folder = unsavedBatteryFolder();
    if (folder.empty()) return "; no copy could be kept either: there is no state folder to keep it in";
    if (!plat::create_folder_tree(folder))
        return "; no copy could be kept either: cannot create the folder " + folder + ": " +
               file_failure_reason(nullptr, errno, "not a folder");
    // An empty name would make a hidden ".sav".
    const std::string name = game.empty() ? "battery" : game;
    std::string tried;
    const std::string path = place_under_free_name(
        folder + "/" + name, ".sav",
        [&](const std::string& p) { return write_new_file(p, ram.data(), ram.size()); }, &tried);
    if (!path.empty()) return "; a copy is kept in " + path;
    // errno is read at once, before building strings can change it. Some errors still leave the
    // copy written at tried.
    const int err = errno;
    if (unsynced_folder_cause(err)) return "; a copy is kept in " + tried + ", but " + unsynced_folder_words(err);
    return "; no copy could be kept either: " + file_failure_line("write", tried.c_str(), err);
}
