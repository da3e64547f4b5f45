/*
 * Writes debug text to stderr unless quieted and appends it to a bounded in-memory log, both under
 * one mutex so concurrent lines are not interleaved; UTF-16 text is converted to UTF-8 first.
 */
#include "platform/debug.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/text_conv.h"

namespace plat {
namespace {
std::mutex g_mutex;
std::deque<std::string> g_log;
std::atomic<bool> g_quiet{false};
constexpr size_t kKeep = 256;
}  // namespace

void debug_output(std::string_view text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_quiet) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    g_log.emplace_back(text);
    // Drops the oldest line once more than kKeep are held.
    if (g_log.size() > kKeep) g_log.pop_front();
}

void debug_output(std::u16string_view text) { debug_output(to_utf8(text)); }

std::vector<std::string> debug_output_log() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return {g_log.begin(), g_log.end()};
}

void clear_debug_output_log() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log.clear();
}

void set_debug_output_quiet(bool quiet) { g_quiet = quiet; }

}  // namespace plat
