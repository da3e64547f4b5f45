/*
 * Finds the executable's folder from /proc/self/exe, unless an override is set. The override is
 * kept behind a mutex with a flag of its own, so an empty override string still counts as set.
 */
#include "host/program_folder.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

namespace {

std::mutex g_folder_mutex;
bool g_folder_overridden = false;
std::string g_folder_override;

}  // namespace

std::string program_folder() {
    {
        std::lock_guard<std::mutex> lock(g_folder_mutex);
        if (g_folder_overridden) return g_folder_override;
    }
    char buf[4096];
    // One byte is kept back for the terminator, which readlink does not write.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    buf[n] = '\0';
    char* slash = strrchr(buf, '/');
    if (!slash) return std::string();
    *slash = '\0';
    return std::string(buf);
}

void set_program_folder(const char* folder) {
    std::lock_guard<std::mutex> lock(g_folder_mutex);
    g_folder_overridden = folder != nullptr;
    g_folder_override = folder ? folder : "";
}

std::string rom_folder(const std::string& folder) { return folder + "/ROMs"; }
