/*
 * Exercises the shell's message queues, the task bar window and the shell's broadcasts against the
 * headless backend, whose shell_sim records what the program sends. SetUp installs that backend
 * before every test; open_writer opens a write-only queue, write3 puts one 12-byte record into it,
 * and shell_sim is then asked which records arrived, whether the task bar shows and how often it
 * changed. Broadcasts are fed in through shell_sim and reach a registered window only once its
 * posted messages are drained. The last test checks that debug output is kept in a log while
 * quiet.
 */
#include <gtest/gtest.h>

#include "platform/debug.h"
#include "platform/headless.h"
#include "platform/phone_shell.h"
#include "platform/window.h"

namespace {

using namespace plat;

// A write-only queue holding 16 messages of 12 bytes each. By default the flags allow writing
// while the shell's reader is absent; passing 0 makes such writes fail.
msg_queue open_writer(const char16_t* name, uint32_t flags = kMsgQueueAllowBroken) {
    msg_queue_options o;
    o.flags = flags;
    o.max_messages = 16;
    o.max_message_bytes = 12;
    o.read_access = false;
    return create_msg_queue(name, o);
}

bool write3(msg_queue q, uint32_t a, uint32_t b, uint32_t c) {
    // Each value is stored lowest byte first, so a = 0x1234 gives the bytes 34 12 00 00 at
    // rec[0..3], and b and c follow at offsets 4 and 8.
    uint8_t rec[12];
    for (int i = 0; i < 4; ++i) {
        rec[i] = static_cast<uint8_t>(a >> (8 * i));
        rec[4 + i] = static_cast<uint8_t>(b >> (8 * i));
        rec[8 + i] = static_cast<uint8_t>(c >> (8 * i));
    }
    return write_msg_queue(q, rec, 12, 0, 0);
}

class PlatShell : public ::testing::Test {
protected:
    // Each test runs against a freshly installed headless backend.
    void SetUp() override { hb = &use_headless(); }
    headless_backend* hb = nullptr;
};

TEST_F(PlatShell, QueuesRecordTheRecordsWritten) {
    msg_queue notify = open_writer(kShellNotifyQueueName);
    msg_queue ask = open_writer(kAppsAskShellQueueName);
    ASSERT_NE(notify, 0u);
    ASSERT_NE(ask, 0u);
    EXPECT_TRUE(write3(notify, 1, 0x1234, 12));
    EXPECT_TRUE(write3(ask, 1, 0x1234, 0));
    EXPECT_TRUE(write3(ask, 3, 0x1234, 31));
    using r3 = shell_sim::record3;
    EXPECT_EQ(shell_sim::records3(kShellNotifyQueueName), (std::vector<r3>{{1, 0x1234, 12}}));
    EXPECT_EQ(shell_sim::records3(kAppsAskShellQueueName), (std::vector<r3>{{1, 0x1234, 0}, {3, 0x1234, 31}}));
    // The shell reads as fast as we write: far more than 16 records fit.
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(write3(ask, 2, 1, 0));
    // 13 bytes is one more than the 12 the queue was opened with, and a zero-length write is
    // refused as well.
    uint8_t big[13] = {};
    EXPECT_FALSE(write_msg_queue(ask, big, 13, 0, 0)) << "larger than the queue's messages";
    EXPECT_FALSE(write_msg_queue(ask, big, 0, 0, 0));
    EXPECT_TRUE(close_msg_queue(ask));
    // The handle was closed on the line above, so it takes no more writes.
    EXPECT_FALSE(write3(ask, 1, 1, 1)) << "closed handle";
}

TEST_F(PlatShell, WithoutTheShellOpeningFails) {
    // With the shell gone, neither queue opens and the task bar is not found.
    shell_sim::reset(false);
    EXPECT_EQ(open_writer(kShellNotifyQueueName), 0u);
    EXPECT_EQ(open_writer(kAppsAskShellQueueName), 0u);
    EXPECT_EQ(find_window(kTaskBarClass), 0u);
    // The size field is set to 16, which the queue refuses even once the shell is back.
    msg_queue_options bad;
    bad.size = 16;
    bad.max_message_bytes = 12;
    shell_sim::reset(true);
    EXPECT_EQ(create_msg_queue(kShellNotifyQueueName, bad), 0u) << "wrong options size";
}

TEST_F(PlatShell, ABrokenQueueTakesWritesOnlyWithTheFlag) {
    // The reader is gone: only the writer opened with the flag is let through, and the single
    // stored record shows the strict write left nothing behind.
    shell_sim::set_shell_reader_present(kAppsAskShellQueueName, false);
    msg_queue lenient = open_writer(kAppsAskShellQueueName, kMsgQueueAllowBroken);
    msg_queue strict = open_writer(kAppsAskShellQueueName, 0);
    ASSERT_NE(lenient, 0u);
    ASSERT_NE(strict, 0u);
    EXPECT_TRUE(write3(lenient, 1, 5, 0));
    EXPECT_FALSE(write3(strict, 1, 5, 0));
    EXPECT_EQ(shell_sim::records(kAppsAskShellQueueName).size(), 1u);
}

TEST_F(PlatShell, AShellThatStopsReadingFillsItsQueue) {
    // The shell stops reading, so after max_messages (16) writes the queue is full and the 17th
    // write fails at once.
    shell_sim::set_shell_reading(false);
    msg_queue q = open_writer(kShellNotifyQueueName);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(write3(q, 1, 1, 12)) << i;
    EXPECT_FALSE(write3(q, 1, 1, 12)) << "full: writes never wait";
    // A reader of our own sees them in order.
    msg_queue_options ro;
    ro.max_message_bytes = 12;
    ro.read_access = true;
    msg_queue r = create_msg_queue(kShellNotifyQueueName, ro);
    ASSERT_NE(r, 0u);
    uint8_t buf[12];
    uint32_t got = 0;
    EXPECT_TRUE(read_msg_queue(r, buf, 12, &got));
    EXPECT_EQ(got, 12u);
    // A 4-byte buffer cannot hold the next 12-byte record, so the read is refused.
    EXPECT_FALSE(read_msg_queue(r, buf, 4, &got)) << "buffer too small";
    // The one successful read above freed a slot.
    EXPECT_TRUE(write3(q, 1, 1, 12)) << "room again";
}

TEST_F(PlatShell, TaskBarIsAWindowOfClassCTaskBar) {
    window_handle tb = find_window(kTaskBarClass);
    ASSERT_NE(tb, 0u);
    EXPECT_EQ(tb, shell_sim::task_bar_window());
    EXPECT_TRUE(shell_sim::task_bar_visible());
    show_window(tb, false);
    EXPECT_FALSE(shell_sim::task_bar_visible());
    // Hiding an already hidden bar is no change, so hide and then show count as exactly two
    // changes.
    show_window(tb, false);
    show_window(tb, true);
    EXPECT_TRUE(shell_sim::task_bar_visible());
    EXPECT_EQ(shell_sim::task_bar_show_changes(), 2);
}

TEST_F(PlatShell, BroadcastsReachTheMainWindowUnderTheRegisteredId) {
    std::vector<std::pair<uint32_t, uintptr_t>> got;
    window_class wc;
    wc.name = u"LUMIVEX";
    wc.proc = [&](window_handle, uint32_t m, uintptr_t wp, intptr_t) -> intptr_t {
        // Only registered messages are kept, and the system messages that window creation may send
        // are skipped.
        if (m >= msg_registered_first) got.emplace_back(m, wp);
        return 0;
    };
    ASSERT_TRUE(register_window_class(wc));
    window_handle w = create_window(u"LUMIVEX", u"lumivex", true);
    ASSERT_NE(w, 0u);
    shell_sim::lock_phone(0);
    shell_sim::incoming_call(1);
    shell_sim::incoming_sms(0);
    shell_sim::unlock_phone(1);
    message m;
    while (peek_message(m, true)) dispatch_message(m);
    ASSERT_EQ(got.size(), 4u);
    // The expected ids come from registering the same names again, in narrow or wide form, so this
    // relies on a name always mapping to one id; wparam carries the argument given to shell_sim.
    EXPECT_EQ(got[0], std::make_pair(register_message(kLockEnterMessageName), uintptr_t{0}));
    EXPECT_EQ(got[1], std::make_pair(register_message(kCallMessageName), uintptr_t{1}));
    EXPECT_EQ(got[2], std::make_pair(register_message(u"SMS_MESSAGE"), uintptr_t{0}));
    EXPECT_EQ(got[3], std::make_pair(register_message("ShellNotifyMsg/LeaveLockPhone"), uintptr_t{1}));
}

TEST(PlatDebug, OutputIsKept) {
    // While quiet, output is only logged; the UTF-16 line comes back as the same text in a narrow
    // string.
    set_debug_output_quiet(true);
    clear_debug_output_log();
    debug_output("Cannot open Shell Notify message queue!\n");
    debug_output(u"第二行\n");
    EXPECT_EQ(debug_output_log(), (std::vector<std::string>{"Cannot open Shell Notify message queue!\n", "第二行\n"}));
    set_debug_output_quiet(false);
}

}  // namespace
