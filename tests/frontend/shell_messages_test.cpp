// Records to the phone shell's queues, its registered messages and its task bar,
// against the platform's shell simulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/shell_messages.h"
#include "platform/debug.h"
#include "platform/headless.h"
#include "platform/phone_shell.h"
#include "platform/window.h"

namespace {

using plat::shell_sim::record3;

// Each test runs headless with a clean shell-message state and an empty, quiet debug log. TearDown
// resets the simulator with the shell present, so a test that removed the shell does not leave it
// missing for the next one.
class ShellMessages : public ::testing::Test {
protected:
    void SetUp() override {
        plat::use_headless();
        resetShellMessages();
        plat::clear_debug_output_log();
        plat::set_debug_output_quiet(true);
    }
    void TearDown() override {
        resetShellMessages();
        plat::set_debug_output_quiet(false);
        plat::shell_sim::reset(true);
    }
    // The records each queue holds, decoded into three-word tuples.
    static std::vector<record3> notify() { return plat::shell_sim::records3(plat::kShellNotifyQueueName); }
    static std::vector<record3> appsAsk() { return plat::shell_sim::records3(plat::kAppsAskShellQueueName); }
};

// Each record is three 32-bit words: command, window and argument, each stored least significant
// byte first, as the raw bytes 4, 3, 2, 1 show for window 0x01020304.
TEST_F(ShellMessages, RecordsCarryTheirFieldsAsThreeLittleEndianWords) {
    const plat::window_handle w = 0x01020304;
    EXPECT_TRUE(registerShellNotify(w, 12));
    EXPECT_TRUE(unregisterShellNotify(w, 12));
    // Register sends command 1 and unregister sends command 2, both with the same window and
    // argument.
    EXPECT_EQ(notify(), (std::vector<record3>{{1, w, 12}, {2, w, 12}}));
    auto raw = plat::shell_sim::records(plat::kShellNotifyQueueName);
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0], (std::vector<uint8_t>{1, 0, 0, 0, 4, 3, 2, 1, 12, 0, 0, 0}));

    EXPECT_TRUE(appsAskShellCmd1(w));
    EXPECT_TRUE(appsAskShellCmd3(w, 31));
    EXPECT_TRUE(appsAskShellCmd2(w));
    EXPECT_TRUE(appsAskShellCmd4(w, 31));
    // The helpers send commands 1 to 4; the third and fourth carry the given argument and the
    // others 0. A direct send of command 0 returns 0 and adds no record.
    EXPECT_EQ(sendAppsAskShell(0, w, 5), 0) << "command 0 sends nothing";
    EXPECT_EQ(appsAsk(), (std::vector<record3>{{1, w, 0}, {3, w, 31}, {2, w, 0}, {4, w, 31}}));
}

// Window 0 is refused before any record reaches either queue.
TEST_F(ShellMessages, ANullWindowSendsNothing) {
    EXPECT_FALSE(registerShellNotify(0, 12));
    EXPECT_FALSE(unregisterShellNotify(0, 12));
    EXPECT_FALSE(appsAskShellCmd1(0));
    EXPECT_FALSE(appsAskShellCmd2(0));
    EXPECT_FALSE(appsAskShellCmd3(0, 31));
    EXPECT_FALSE(appsAskShellCmd4(0, 31));
    EXPECT_TRUE(notify().empty());
    EXPECT_TRUE(appsAsk().empty());
}

// With no shell, each send fails and logs one line naming its queue. Each later send tries again,
// so once the shell is back the next sends succeed.
TEST_F(ShellMessages, WithoutTheShellEverySendFailsWithItsDebugLineAndTheNextTriesAgain) {
    plat::shell_sim::reset(false);
    EXPECT_FALSE(registerShellNotify(7, 12));
    EXPECT_EQ(sendShellNotify(7, 12, false), 0);
    EXPECT_EQ(sendAppsAskShell(1, 7, 0), 0);
    EXPECT_EQ(plat::debug_output_log(),
              (std::vector<std::string>{"Cannot open Shell Notify message queue!\n",
                                        "Cannot open Shell Notify message queue!\n",
                                        "Cannot open Apps Ask Shell Event message queue!\n"}));
    hideTaskBar();  // no task bar: nothing happens
    showTaskBar();

    plat::shell_sim::reset(true);
    EXPECT_TRUE(registerShellNotify(7, 12));
    EXPECT_TRUE(appsAskShellCmd1(7));
    EXPECT_EQ(notify(), (std::vector<record3>{{1, 7, 12}}));
    EXPECT_EQ(appsAsk(), (std::vector<record3>{{1, 7, 0}}));
}

// A queue stays writable after its shell reader is marked absent: records still land and the sends
// report success.
TEST_F(ShellMessages, AQueueWhoseReaderWentAwayStillTakesRecords) {
    EXPECT_TRUE(registerShellNotify(7, 12));
    plat::shell_sim::set_shell_reader_present(plat::kShellNotifyQueueName, false);
    plat::shell_sim::set_shell_reader_present(plat::kAppsAskShellQueueName, false);
    EXPECT_TRUE(unregisterShellNotify(7, 12));
    EXPECT_TRUE(appsAskShellCmd2(7));
    EXPECT_EQ(notify().size(), 2u);
    EXPECT_EQ(appsAsk().size(), 1u);
}

// With the reader stopped, nothing drains the notify queue; 16 records fit and the remaining four
// sends return false.
TEST_F(ShellMessages, AFullQueueRefusesTheRecordWithoutHarm) {
    plat::shell_sim::set_shell_reading(false);
    int written = 0;
    for (int i = 0; i < 20; ++i) written += registerShellNotify(7, 12) ? 1 : 0;
    EXPECT_EQ(written, 16);
}

// Each getter returns the id registered for its fixed name, in the registered-message range, and
// asking twice gives the same id.
TEST_F(ShellMessages, TheFourMessagesAreRegisteredByTheirNames) {
    EXPECT_EQ(getLockPhoneEnterMessage(), plat::register_message(std::u16string_view(u"ShellNotifyMsg/EntryLockphone")));
    EXPECT_EQ(getLockPhoneLeaveMessage(), plat::register_message(std::u16string_view(u"ShellNotifyMsg/LeaveLockPhone")));
    EXPECT_EQ(getCallMessage(), plat::register_message(std::u16string_view(u"CALL_MESSAGE")));
    EXPECT_EQ(getSmsMessage(), plat::register_message(std::u16string_view(u"SMS_MESSAGE")));
    EXPECT_GE(getLockPhoneEnterMessage(), static_cast<uint32_t>(plat::msg_registered_first));
    EXPECT_NE(getLockPhoneEnterMessage(), getLockPhoneLeaveMessage());
    EXPECT_NE(getCallMessage(), getSmsMessage());
    EXPECT_EQ(getCallMessage(), getCallMessage());
}

TEST_F(ShellMessages, TheTaskBarHidesAndShows) {
    // The simulator starts with the task bar shown.
    ASSERT_TRUE(plat::shell_sim::task_bar_visible());
    hideTaskBar();
    EXPECT_FALSE(plat::shell_sim::task_bar_visible());
    showTaskBar();
    EXPECT_TRUE(plat::shell_sim::task_bar_visible());
    // The shell starts over with a new task bar: it is found again.
    plat::shell_sim::reset(true);
    hideTaskBar();
    EXPECT_FALSE(plat::shell_sim::task_bar_visible());
}

}  // namespace
