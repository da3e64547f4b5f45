/*
 * Sends twelve-byte records into the phone shell's notify and apps-ask message queues, gets the
 * ids of the shell's broadcast window messages, and shows or hides its task-bar window. All of it
 * shares one shell_state built on first use. Each queue handle is opened on the first send and
 * dropped after a failed write, so a later send reopens it. The lock and unlock message ids are
 * cached, and task-bar handles are looked up again once stale. Only the notify queue is used under
 * notifyLock. resetShellMessages clears every field under that lock.
 */
#include "frontend/shell_messages.h"

#include "platform/debug.h"
#include "platform/phone_shell.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace {

// Each record is three 32-bit words, so every queued message has exactly this size.
constexpr uint32_t kShellRecordBytes = 12;

struct shell_state {
    plat::msg_queue notifyQueue = 0;
    plat::msg_queue appsAskQueue = 0;
    plat::critical_section notifyLock;
    uint32_t lockEnterMessage = 0;
    uint32_t lockLeaveMessage = 0;
    plat::window_handle taskBarToHide = 0;
    plat::window_handle taskBarToShow = 0;
};

shell_state& S() {
    static shell_state s;
    return s;
}

// This is a write-only handle holding at most 16 records. A return of 0 means the queue could not
// be opened.
plat::msg_queue openShellQueue(const char16_t* name) {
    plat::msg_queue_options o;
    o.size = plat::kMsgQueueOptionsSize;
    o.flags = plat::kMsgQueueAllowBroken;
    o.max_messages = 16;
    o.max_message_bytes = kShellRecordBytes;
    o.read_access = false;
    return plat::create_msg_queue(name, o);
}

// Three 32-bit words, little-endian, as the shell reads them.
void packRecord(uint8_t (&out)[kShellRecordBytes], uint32_t a, uint32_t b, uint32_t c) {
    // Word w fills out[4w] to out[4w+3], lowest byte first. For example, a = 0x0102 gives 02 01 00
    // 00 in out[0..3].
    const uint32_t words[3] = {a, b, c};
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 4; ++i) out[w * 4 + i] = static_cast<uint8_t>(words[w] >> (8 * i));
}

// A failed write drops the handle: should the shell have made its queue
// anew, the next record opens it again.
int writeRecord(plat::msg_queue& q, const uint8_t (&rec)[kShellRecordBytes]) {
    // A successful write returns 1.
    if (plat::write_msg_queue(q, rec, kShellRecordBytes, 0, 0)) return 1;
    plat::close_msg_queue(q);
    q = 0;
    return 0;
}

// The shell may have replaced its task bar since we looked it up.
plat::window_handle taskBar(plat::window_handle& kept) {
    // The result can still be 0 when no window of the task-bar class exists. Callers then skip the
    // show or hide.
    if (kept == 0 || !plat::is_window(kept)) kept = plat::find_window(plat::kTaskBarClass);
    return kept;
}

}  // namespace

int sendShellNotify(plat::window_handle window, uint32_t value, bool registerFlag) {
    shell_state& s = S();
    // The lock is held across opening and writing, so two threads cannot open the queue twice or
    // write into a handle the other is closing.
    plat::critical_section_lock lock(s.notifyLock);
    if (s.notifyQueue == 0) {
        s.notifyQueue = openShellQueue(plat::kShellNotifyQueueName);
        if (s.notifyQueue == 0) plat::debug_output("Cannot open Shell Notify message queue!\n");
    }
    if (s.notifyQueue == 0) return 0;
    uint8_t rec[kShellRecordBytes];
    // The first word is 1 to register and 2 to unregister, followed by the window and the value.
    packRecord(rec, registerFlag ? 1u : 2u, window, value);
    return writeRecord(s.notifyQueue, rec);
}

bool registerShellNotify(plat::window_handle window, uint32_t value) {
    if (window == 0) return false;
    return sendShellNotify(window, value, true) != 0;
}

bool unregisterShellNotify(plat::window_handle window, uint32_t value) {
    if (window == 0) return false;
    return sendShellNotify(window, value, false) != 0;
}

int sendAppsAskShell(uint32_t command, plat::window_handle window, uint32_t argument) {
    // Command 0 is refused before any queue is opened.
    if (command == 0) return 0;
    shell_state& s = S();
    // No lock is taken here, unlike the notify path.
    if (s.appsAskQueue == 0) {
        s.appsAskQueue = openShellQueue(plat::kAppsAskShellQueueName);
        if (s.appsAskQueue == 0) {
            plat::debug_output("Cannot open Apps Ask Shell Event message queue!\n");
            return 0;
        }
    }
    uint8_t rec[kShellRecordBytes];
    packRecord(rec, command, window, argument);
    return writeRecord(s.appsAskQueue, rec);
}

// A null window short-circuits, so no record is sent.
bool appsAskShellCmd1(plat::window_handle window) { return window && sendAppsAskShell(1, window, 0) != 0; }
bool appsAskShellCmd2(plat::window_handle window) { return window && sendAppsAskShell(2, window, 0) != 0; }
bool appsAskShellCmd3(plat::window_handle window, uint32_t argument) {
    return window && sendAppsAskShell(3, window, argument) != 0;
}
bool appsAskShellCmd4(plat::window_handle window, uint32_t argument) {
    return window && sendAppsAskShell(4, window, argument) != 0;
}

uint32_t getLockPhoneEnterMessage() {
    shell_state& s = S();
    // A zero id means not yet registered. If registration returns 0, the next call tries again.
    if (s.lockEnterMessage == 0) s.lockEnterMessage = plat::register_message(plat::kLockEnterMessageName);
    return s.lockEnterMessage;
}

uint32_t getLockPhoneLeaveMessage() {
    shell_state& s = S();
    if (s.lockLeaveMessage == 0) s.lockLeaveMessage = plat::register_message(plat::kLockLeaveMessageName);
    return s.lockLeaveMessage;
}

// These ids are not cached: every call registers the name again.
uint32_t getCallMessage() { return plat::register_message(plat::kCallMessageName); }
uint32_t getSmsMessage() { return plat::register_message(plat::kSmsMessageName); }

void hideTaskBar() {
    // Hide and show each keep their own cached handle.
    plat::window_handle t = taskBar(S().taskBarToHide);
    if (t) plat::show_window(t, false);
}

void showTaskBar() {
    plat::window_handle t = taskBar(S().taskBarToShow);
    if (t) plat::show_window(t, true);
}

void resetShellMessages() {
    shell_state& s = S();
    plat::critical_section_lock lock(s.notifyLock);
    if (s.notifyQueue) plat::close_msg_queue(s.notifyQueue);
    if (s.appsAskQueue) plat::close_msg_queue(s.appsAskQueue);
    // With every handle zeroed, the next send reopens its queue.
    s.notifyQueue = s.appsAskQueue = 0;
    s.lockEnterMessage = s.lockLeaveMessage = 0;
    s.taskBarToHide = s.taskBarToShow = 0;
}
