#pragma once
// Phone-shell role: named point-to-point message queues, the shell's
// broadcast messages and its task-bar window, played by an in-process
// simulator. By default the simulated shell is running: it has created both
// of its queues (reading every record at once) and its task bar, a window of
// class "CTaskBar" that find_window finds and show_window shows and hides.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages.h"

namespace plat {

constexpr char16_t kShellNotifyQueueName[] = u"QueueNameOfShellNotifyMessage";
constexpr char16_t kAppsAskShellQueueName[] = u"QueueNameOffAppsAskShellEvent";
constexpr char16_t kTaskBarClass[] = u"CTaskBar";
constexpr char16_t kLockEnterMessageName[] = u"ShellNotifyMsg/EntryLockphone";
constexpr char16_t kLockLeaveMessageName[] = u"ShellNotifyMsg/LeaveLockPhone";
constexpr char16_t kCallMessageName[] = u"CALL_MESSAGE";
constexpr char16_t kSmsMessageName[] = u"SMS_MESSAGE";

constexpr uint32_t kMsgQueueOptionsSize = 20;
constexpr uint32_t kMsgQueueAllowBroken = 2;  // writes succeed while no reader is there

struct msg_queue_options {
    uint32_t size = kMsgQueueOptionsSize;  // must be kMsgQueueOptionsSize
    uint32_t flags = 0;
    uint32_t max_messages = 0;       // 0: no limit
    uint32_t max_message_bytes = 0;  // must be above 0
    bool read_access = false;
};

using msg_queue = uint32_t;  // 0 = none

// Opens the named queue. A writer can only open a queue that a reader has
// created; a reader creates it (with its own limits) when it does not exist.
// 0 on failure.
msg_queue create_msg_queue(std::u16string_view name, const msg_queue_options& o);
// Writes one record. Fails when the handle is not a writer, the record is
// empty or larger than the queue's message size, the queue is full, or no
// reader is there and the writer did not allow a broken queue. The
// simulator never waits: every time-out acts as 0.
bool write_msg_queue(msg_queue q, const void* data, uint32_t bytes, uint32_t timeout_ms, uint32_t flags);
// Reads the oldest unread record into buf. False when there is none or buf is too small.
bool read_msg_queue(msg_queue q, void* buf, uint32_t buf_bytes, uint32_t* read_bytes);
bool close_msg_queue(msg_queue q);

namespace shell_sim {

// Everything back to a fresh start: running = the shell has its queues and
// task bar; not running = no queues, no task bar.
void reset(bool running = true);
bool running();
// Every record accepted by the named queue, oldest first (also those the
// shell has read).
std::vector<std::vector<uint8_t>> records(std::u16string_view queue_name);
// Records as three little-endian 32-bit words each.
struct record3 {
    uint32_t a, b, c;
    bool operator==(const record3&) const = default;
};
std::vector<record3> records3(std::u16string_view queue_name);
void clear_records();
// false: the shell stops reading, so its queues fill up (16 records each).
void set_shell_reading(bool reading);
// The shell's reader goes away (the queue stays, broken) or comes back.
void set_shell_reader_present(std::u16string_view queue_name, bool present);

bool task_bar_visible();
int task_bar_show_changes();  // times the visibility changed
window_handle task_bar_window();

// Broadcasts a registered shell message to the program's top-level window.
void broadcast(std::u16string_view message_name, uintptr_t wparam, intptr_t lparam = 0);
inline void lock_phone(uintptr_t wparam = 0) { broadcast(kLockEnterMessageName, wparam); }
inline void unlock_phone(uintptr_t wparam = 1) { broadcast(kLockLeaveMessageName, wparam); }
inline void incoming_call(uintptr_t wparam = 1) { broadcast(kCallMessageName, wparam); }
inline void incoming_sms(uintptr_t wparam = 1) { broadcast(kSmsMessageName, wparam); }

}  // namespace shell_sim
}  // namespace plat
