/*
 * Simulates the phone shell's named message queues and its task bar window inside one
 * process-wide, mutex-guarded state. Queues are keyed by name and reached through numbered handles
 * that remember the name, whether they read and their flags. Writes are checked against the
 * queue's limits and its count of readers, and every accepted write also goes to a log that tests
 * can inspect. The two shell-owned queues are made when the simulator starts and after each reset
 * while running. The task bar is a pseudo window that is made again whenever it is found missing.
 */
#include "platform/phone_shell.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/internal.h"
#include "platform/window.h"

namespace plat {
namespace {

// Limits for the two shell-owned queues made in start_shell.
constexpr uint32_t kShellQueueMessages = 16;
constexpr uint32_t kShellQueueBytes = 12;

// pending holds what readers can still take, oldest first; log keeps every accepted write, drained
// or not, until clear_records; readers counts open reader handles, and shell-owned queues start at
// 1 for the simulated shell.
struct queue_rec {
    uint32_t max_messages = 0;
    uint32_t max_bytes = 0;
    int readers = 0;
    bool shell_owned = false;
    std::deque<std::vector<uint8_t>> pending;
    std::vector<std::vector<uint8_t>> log;
};

struct handle_rec {
    std::u16string name;
    bool reader;
    uint32_t flags;
};

// The mutex is recursive because reset calls ensure_shell_windows, which locks it again, while
// already holding it.
struct sim {
    std::recursive_mutex m;
    bool running = true;
    bool shell_reading = true;
    std::map<std::u16string, queue_rec> queues;
    std::map<msg_queue, handle_rec> handles;
    // Handles count up from 1 and are never reused, so 0 stays free to mean failure.
    msg_queue next = 1;
    window_handle taskbar = 0;

    sim() { start_shell(); }
    void start_shell() {
        for (const char16_t* n : {kShellNotifyQueueName, kAppsAskShellQueueName}) {
            queue_rec q;
            q.max_messages = kShellQueueMessages;
            q.max_bytes = kShellQueueBytes;
            q.readers = 1;
            q.shell_owned = true;
            queues[n] = std::move(q);
        }
    }
};

// A function-local static, so the shell queues exist from the first use on.
sim& SIM() {
    static sim s;
    return s;
}

using lock_t = std::lock_guard<std::recursive_mutex>;

}  // namespace

namespace detail {
// Makes the task bar again when there is none or the window system no longer knows it, but only
// while the shell runs.
void ensure_shell_windows() {
    sim& s = SIM();
    lock_t lock(s.m);
    if (s.running && (s.taskbar == 0 || !is_window(s.taskbar)))
        s.taskbar = create_pseudo_window(kTaskBarClass, u"", true);
}
}  // namespace detail

msg_queue create_msg_queue(std::u16string_view name, const msg_queue_options& o) {
    if (name.empty() || o.size != kMsgQueueOptionsSize || o.max_message_bytes == 0) return 0;
    sim& s = SIM();
    lock_t lock(s.m);
    std::u16string n(name);
    auto it = s.queues.find(n);
    // A reader makes a missing queue with its own limits; a later reader of an existing queue
    // keeps the limits it already has.
    if (o.read_access) {
        if (it == s.queues.end()) {
            queue_rec q;
            q.max_messages = o.max_messages;
            q.max_bytes = o.max_message_bytes;
            it = s.queues.emplace(n, std::move(q)).first;
        }
        ++it->second.readers;
    } else if (it == s.queues.end()) {
        return 0;  // nobody has made this queue: there is no shell to talk to
    }
    msg_queue h = s.next++;
    s.handles[h] = {n, o.read_access, o.flags};
    return h;
}

bool write_msg_queue(msg_queue q, const void* data, uint32_t bytes, uint32_t, uint32_t) {
    sim& s = SIM();
    lock_t lock(s.m);
    auto h = s.handles.find(q);
    if (h == s.handles.end() || h->second.reader || !data || bytes == 0) return false;
    auto it = s.queues.find(h->second.name);
    if (it == s.queues.end()) return false;
    queue_rec& rec = it->second;
    if (bytes > rec.max_bytes) return false;
    // With no reader left, a write fails unless the handle asked for kMsgQueueAllowBroken, in
    // which case the record is still queued.
    if (rec.readers == 0 && !(h->second.flags & kMsgQueueAllowBroken)) return false;
    // A shell-owned queue whose shell is reading takes records at once: they are logged but never
    // pending, so its limit of 16 never fills. After set_shell_reading(false), the seventeenth
    // unread write fails.
    bool drained = rec.shell_owned && s.shell_reading && rec.readers > 0;
    if (!drained && rec.max_messages != 0 && rec.pending.size() >= rec.max_messages) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> record(p, p + bytes);
    rec.log.push_back(record);
    if (!drained) rec.pending.push_back(std::move(record));
    return true;
}

bool read_msg_queue(msg_queue q, void* buf, uint32_t buf_bytes, uint32_t* read_bytes) {
    if (read_bytes) *read_bytes = 0;
    sim& s = SIM();
    lock_t lock(s.m);
    auto h = s.handles.find(q);
    if (h == s.handles.end() || !h->second.reader || !buf) return false;
    auto it = s.queues.find(h->second.name);
    if (it == s.queues.end() || it->second.pending.empty()) return false;
    auto& front = it->second.pending.front();
    // A record larger than the buffer stays at the front, and read_bytes stays 0.
    if (front.size() > buf_bytes) return false;
    std::memcpy(buf, front.data(), front.size());
    if (read_bytes) *read_bytes = static_cast<uint32_t>(front.size());
    it->second.pending.pop_front();
    return true;
}

bool close_msg_queue(msg_queue q) {
    sim& s = SIM();
    lock_t lock(s.m);
    auto h = s.handles.find(q);
    if (h == s.handles.end()) return false;
    if (h->second.reader) {
        auto it = s.queues.find(h->second.name);
        // Kept from going below zero, since set_shell_reader_present can already have set the
        // count to 0.
        if (it != s.queues.end() && it->second.readers > 0) --it->second.readers;
    }
    s.handles.erase(h);
    return true;
}

namespace shell_sim {

// Drops every queue and handle, so handles made before this call no longer work.
void reset(bool running) {
    sim& s = SIM();
    lock_t lock(s.m);
    if (s.taskbar) detail::remove_pseudo_window(s.taskbar);
    s.taskbar = 0;
    s.queues.clear();
    s.handles.clear();
    s.shell_reading = true;
    s.running = running;
    if (running) {
        s.start_shell();
        detail::ensure_shell_windows();
    }
}

bool running() {
    lock_t lock(SIM().m);
    return SIM().running;
}

std::vector<std::vector<uint8_t>> records(std::u16string_view queue_name) {
    sim& s = SIM();
    lock_t lock(s.m);
    auto it = s.queues.find(std::u16string(queue_name));
    return it == s.queues.end() ? std::vector<std::vector<uint8_t>>() : it->second.log;
}

std::vector<record3> records3(std::u16string_view queue_name) {
    std::vector<record3> out;
    for (auto& r : records(queue_name)) {
        // Only 12-byte records are taken, each read as three little-endian words; for example,
        // bytes 01 00 00 00 give 1.
        if (r.size() != 12) continue;
        auto word = [&](int i) {
            return static_cast<uint32_t>(r[i]) | (static_cast<uint32_t>(r[i + 1]) << 8) |
                   (static_cast<uint32_t>(r[i + 2]) << 16) | (static_cast<uint32_t>(r[i + 3]) << 24);
        };
        out.push_back({word(0), word(4), word(8)});
    }
    return out;
}

void clear_records() {
    sim& s = SIM();
    lock_t lock(s.m);
    for (auto& [n, q] : s.queues) {
        q.log.clear();
        q.pending.clear();
    }
}

void set_shell_reading(bool reading) {
    lock_t lock(SIM().m);
    SIM().shell_reading = reading;
}

// Sets the count outright to 1 or 0, whatever reader handles the program holds; other queues are
// left alone.
void set_shell_reader_present(std::u16string_view queue_name, bool present) {
    sim& s = SIM();
    lock_t lock(s.m);
    auto it = s.queues.find(std::u16string(queue_name));
    if (it == s.queues.end() || !it->second.shell_owned) return;
    it->second.readers = present ? 1 : 0;
}

bool task_bar_visible() {
    detail::ensure_shell_windows();
    window_handle t = task_bar_window();
    return t && is_window_visible(t);
}

int task_bar_show_changes() {
    window_handle t = task_bar_window();
    return t ? detail::window_visibility_changes(t) : 0;
}

window_handle task_bar_window() {
    detail::ensure_shell_windows();
    lock_t lock(SIM().m);
    return SIM().running ? SIM().taskbar : 0;
}

// Posts only to the main window, and does nothing when registration gives 0 or there is no main
// window.
void broadcast(std::u16string_view message_name, uintptr_t wparam, intptr_t lparam) {
    uint32_t id = register_message(message_name);
    window_handle w = main_window();
    if (id && w) post_message(w, id, wparam, lparam);
}

}  // namespace shell_sim
}  // namespace plat
