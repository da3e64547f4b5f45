// The program on the headless backend: start-up and shut-down with the shell,
// the guarded message loop, pausing for calls, texts and the lock screen, the
// About box and the keys that go nowhere.
#include <signal.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "bridge_fixture.h"
#include "core/nes.h"
#include "frontend/app_shell.h"
#include "frontend/shell_messages.h"
#include "platform/com.h"
#include "platform/gdi.h"
#include "platform/phone_shell.h"
#include "platform/registry.h"
#include "platform/dialog_frame.h"
#include "platform/png_decode.h"
#include "platform/resources.h"
#include "platform/termination.h"
#include "resources/embedded_images.h"
#include "support/send_signal.h"

using namespace fe_test;
using plat::shell_sim::record3;

namespace {

// Screen points of the controls and menu items.
constexpr int kMenuX = 138, kMenuY = 31;
constexpr int kPauseX = 145, kPauseY = 166;
constexpr int kItemX = 100;
constexpr int itemY(int i) { return 56 + 36 * i + 18; }

// A sound manager whose every frame fails.
struct failing_sound_mgr : device_sound_mgr {
    int submit_block() override { throw "error"; }
    int get_position() override { return ++position; }
};

sound_mgr* makeFailingSound(int, int, int, int) { return new failing_sound_mgr; }

class AppShell : public ::testing::Test {
protected:
    void SetUp() override {
        hb = &plat::use_headless();
        resetAppShell();
        g_settings = QXsettings();
        store = std::make_shared<plat::registry_store>();
        plat::use_registry_store(store);
        root = dir.path();
        stateHome = root + "/state";
        ASSERT_TRUE(plat::create_folder(stateHome));
        setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
        appFolder = root + "/App";
        ASSERT_TRUE(plat::create_folder(appFolder));
        set_program_folder(appFolder.c_str());
        setSoundMgrFactory(nullptr);
        baseCom = plat::com_init_depth();
    }

    void TearDown() override {
        setMessageLoopHook(nullptr);
        plat::reset_termination();
        resetAppShell();
        g_settings = QXsettings();
        setSoundMgrFactory(nullptr);
        set_program_folder(nullptr);
        plat::use_registry_store(nullptr);
        plat::reset_window_system();
        unsetenv("XDG_STATE_HOME");
    }

    void writeRom(const std::string& name, const kit::bytes& image) {
        plat::create_folder(appFolder + "/ROMs");
        std::FILE* f = std::fopen((appFolder + "/ROMs/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }

    // Runs the program. Each pass of the message loop takes the next step;
    // when the steps run out the window is closed, as the exit control does.
    void run(std::deque<std::function<void()>> steps) {
        int passes = 0;
        bool closed = false;
        setMessageLoopHook([&] {
            ++passes;
            if (!steps.empty()) {
                auto step = std::move(steps.front());
                steps.pop_front();
                step();
            } else if (!closed) {
                closed = true;
                if (g_mainWindow) plat::post_message(g_mainWindow, plat::msg_close, 0, 0);
            }
            if (passes > 5000) plat::post_quit_message(0);  // a runaway test still ends
        });
        EXPECT_EQ(WinMain(1, 0, "", 1), 0);
        setMessageLoopHook(nullptr);
    }

    void tap(int x, int y) {
        hb->inject_pen(g_mainWindow, plat::msg_left_down, x, y);
        hb->inject_pen(g_mainWindow, plat::msg_left_up, x, y);
    }
    // Menu, open game, the n-th ROM: three steps.
    void openRomSteps(std::deque<std::function<void()>>& s, int item) {
        s.push_back([this] { tap(kMenuX, kMenuY); });
        s.push_back([this] { tap(kItemX, itemY(0)); });
        s.push_back([this, item] { tap(kItemX, itemY(item)); });
    }
    static void frames(std::deque<std::function<void()>>& s, int n) {
        for (int i = 0; i < n; ++i) s.push_back([] {});
    }

    std::string logText() { return readFile(stateHome + "/lumivex/ferrundlog.txt"); }
    static std::vector<record3> notify() { return plat::shell_sim::records3(plat::kShellNotifyQueueName); }
    static std::vector<record3> appsAsk() { return plat::shell_sim::records3(plat::kAppsAskShellQueueName); }
    std::vector<std::u16string> boxTexts() const {
        std::vector<std::u16string> out;
        for (auto& b : hb->message_boxes()) out.push_back(b.text);
        return out;
    }

    kit::temp_dir dir;
    std::string root, stateHome, appFolder;
    plat::headless_backend* hb = nullptr;
    std::shared_ptr<plat::registry_store> store;
    int baseCom = 0;
};

TEST_F(AppShell, StartUpTakesTheScreenFromTheShellAndExitGivesItBack) {
    plat::window_handle w = 0;
    run({[&] {
        w = g_mainWindow;
        ASSERT_NE(w, 0u);
        EXPECT_FALSE(plat::shell_sim::task_bar_visible());
        EXPECT_EQ(plat::com_init_depth(), baseCom + 1);
        EXPECT_EQ(notify(), (std::vector<record3>{{1, w, 12}}));
        EXPECT_EQ(appsAsk(), (std::vector<record3>{{1, w, 0}, {3, w, 31}}));
        EXPECT_TRUE(plat::is_window_visible(w));
        plat::irect r;
        ASSERT_TRUE(plat::get_window_rect(w, r));
        EXPECT_EQ(r, (plat::irect{0, 0, 720, 480}));
        ASSERT_NE(g_gameCore, nullptr);
        EXPECT_TRUE(g_gameCore->isRunning());
        EXPECT_EQ(plat::get_window_title(w), u"lumivex");
    }});
    EXPECT_EQ(notify(), (std::vector<record3>{{1, w, 12}, {2, w, 12}}));
    EXPECT_EQ(appsAsk(), (std::vector<record3>{{1, w, 0}, {3, w, 31}, {2, w, 0}, {4, w, 31}}));
    EXPECT_TRUE(plat::shell_sim::task_bar_visible());
    EXPECT_EQ(plat::com_init_depth(), baseCom);
    EXPECT_EQ(g_gameCore, nullptr);
    EXPECT_FALSE(plat::is_window(w));
    // The folders beside the program, and the settings of the run.
    EXPECT_NE(plat::file_attributes(appFolder + "/ROMs") & plat::kAttrDirectory, 0u);
    EXPECT_NE(plat::file_attributes(appFolder + "/Save") & plat::kAttrDirectory, 0u);
    EXPECT_EQ(store->get_value("Software\\lumivex\\NES\\Preferences", "Frameskip")->as_dword(), 0xFFFFFFFFu);
    EXPECT_TRUE(hb->message_boxes().empty());
}

TEST_F(AppShell, ClosingWithAGameWritesSettingsAndBatteryRamThenLeavesTheShell) {
    writeRom("Game.nes", cartridge());
    std::deque<std::function<void()>> s;
    openRomSteps(s, 0);
    frames(s, 5);
    s.push_back([&] {
        ASSERT_NE(g_gameCore, nullptr);
        ASSERT_NE(g_gameCore->m_emu, nullptr) << "the game did not open";
        plat::shell_sim::clear_records();
        // The exit control closes the window through its normal path.
        g_gameCore->onControlCommand(kCmdExit);
    });
    plat::window_handle w = 0;
    s.push_front([&] { w = g_mainWindow; });
    run(std::move(s));
    EXPECT_EQ(notify(), (std::vector<record3>{{2, w, 12}}));
    EXPECT_EQ(appsAsk(), (std::vector<record3>{{2, w, 0}, {4, w, 31}}));
    const std::string sav = root + "/AppSave/Game.sav";
    ASSERT_TRUE(fileExists(sav));
    EXPECT_EQ(static_cast<uint8_t>(readFile(sav)[0]), 0x42);
    auto open = store->get_value("Software\\lumivex", "OpenPath");
    ASSERT_TRUE(open);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(open->data.data())), appFolder + "/ROMs/");
}

// SIGHUP (the terminal closed, a logout), SIGTERM, SIGINT and SIGQUIT end the
// program as EXIT does: the window goes, the settings and the game's battery
// RAM are written, and no box waits for a player who may not be there.
class AppShellSignal : public AppShell, public ::testing::WithParamInterface<int> {};

TEST_P(AppShellSignal, EndsTheProgramAsExitDoes) {
    const int sig = GetParam();
    writeRom("Game.nes", cartridge());
    plat::catch_termination_signals();
    std::deque<std::function<void()>> s;
    openRomSteps(s, 0);
    frames(s, 5);
    s.push_back([&] {
        ASSERT_NE(g_gameCore, nullptr);
        ASSERT_NE(g_gameCore->m_emu, nullptr) << "the game did not open";
        ASSERT_TRUE(kit::send_termination_signal(sig));
    });
    s.push_back([&] { EXPECT_EQ(g_mainWindow, 0u) << "the window outlived the signal"; });
    run(std::move(s));
    EXPECT_EQ(plat::termination_signal(), sig);
    EXPECT_EQ(static_cast<uint8_t>(readFile(root + "/AppSave/Game.sav")[0]), 0x42);
    EXPECT_TRUE(store->get_value("Software\\lumivex\\NES\\Preferences", "Frameskip"));
    EXPECT_TRUE(hb->message_boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, AppShellSignal, ::testing::Values(SIGHUP, SIGTERM, SIGINT, SIGQUIT));

// A signal while a save fails: the line goes to the log and to stderr, the RAM
// to a copy, and no box holds the end up. Without a state folder neither the
// log nor a copy can be made: the line is still said on stderr, once.
TEST_F(AppShell, ASignalWhoseSaveFailsShowsNoBoxAndSaysEachLineOnce) {
    const std::string cannotSave =
        "cannot save battery RAM of Game.nes: cannot create the folder " + root + "/AppSave: File exists";
    const std::string kept = cannotSave + "; a copy is kept in " + stateHome + "/lumivex/unsaved/Game.sav";
    const struct {
        const char* label;
        std::function<void()> arrange;
        std::string line;
        std::string log;  // after the run
    } rows[] = {
        {"a copy is kept", [] {}, kept, kept + "\n"},
        {"no state folder",
         [&] {
             ASSERT_NE(plat::open_file(root + "/not-a-folder", "wb"), nullptr);
             setenv("XDG_STATE_HOME", (root + "/not-a-folder").c_str(), 1);
         },
         cannotSave + "; no copy could be kept either: there is no state folder to keep it in", kept + "\n"},
    };
    writeRom("Game.nes", cartridge());
    ASSERT_NE(plat::open_file(root + "/AppSave", "wb"), nullptr);  // no save folder can be made
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        resetAppShell();
        plat::reset_window_system();
        r.arrange();
        plat::catch_termination_signals();
        std::deque<std::function<void()>> s;
        openRomSteps(s, 0);
        frames(s, 3);
        s.push_back([&] { ASSERT_TRUE(kit::send_termination_signal(SIGTERM)); });
        testing::internal::CaptureStderr();
        run(std::move(s));
        const std::string err = testing::internal::GetCapturedStderr();
        plat::reset_termination();
        EXPECT_EQ(logText(), r.log);
        std::istringstream lines(err);
        std::vector<std::string> said;
        for (std::string l; std::getline(lines, l);) {
            EXPECT_EQ(std::count(said.begin(), said.end(), l), 0) << "said twice: " << l;
            said.push_back(l);
        }
        EXPECT_EQ(std::count(said.begin(), said.end(), "lumivex: " + r.line), 1) << err;
        EXPECT_TRUE(hb->message_boxes().empty());
    }
}

// The display going away ends the program from inside the display library:
// the hook WinMain installs writes what EXIT would, and shows nothing.
TEST_F(AppShell, LosingTheDisplayWritesBatteryRamAndSettings) {
    writeRom("Game.nes", cartridge());
    std::deque<std::function<void()>> s;
    openRomSteps(s, 0);
    frames(s, 5);
    s.push_back([&] {
        ASSERT_NE(g_gameCore->m_emu, nullptr) << "the game did not open";
        g_gameCore->m_emu->machine()->sram[5] = 0x55;
        plat::run_display_lost_hook();
        // What the backend's _exit would leave on disk.
        EXPECT_EQ(static_cast<uint8_t>(readFile(root + "/AppSave/Game.sav")[5]), 0x55);
        EXPECT_TRUE(store->get_value("Software\\lumivex\\NES\\Preferences", "Frameskip"));
        EXPECT_TRUE(plat::display_lost());
    });
    run(std::move(s));
    EXPECT_TRUE(hb->message_boxes().empty());
}

TEST_F(AppShell, AFailingFrameStopsTheGameShowsTheErrorAndTheProgramGoesOn) {
    writeRom("Game.nes", cartridge());
    g_settings.SoundEnabled = 1;
    setSoundMgrFactory(makeFailingSound);
    std::deque<std::function<void()>> s;
    openRomSteps(s, 0);
    frames(s, 3);
    s.push_back([&] {
        ASSERT_NE(g_gameCore, nullptr);
        EXPECT_EQ(g_gameCore->m_emu, nullptr) << "the failing game was not stopped";
        EXPECT_TRUE(g_gameCore->isRunning());
        ASSERT_EQ(hb->message_boxes().size(), 1u);
        const auto& box = hb->message_boxes()[0];
        EXPECT_EQ(box.text, u"g_gameCore->doFrame() error");
        EXPECT_EQ(box.caption, u"");
        EXPECT_EQ(box.flags, static_cast<uint32_t>(plat::mb_icon_error));
        EXPECT_EQ(box.owner, g_mainWindow);
    });
    // The idle screen goes on: the loop still waits its 20 ms a pass, and the
    // window shows the idle picture where the game was.
    uint64_t slept = 0;
    s.push_back([&] { slept = hb->total_slept_ms(); });
    frames(s, 10);
    s.push_back([&] {
        EXPECT_GE(hb->total_slept_ms() - slept, 200u);
        EXPECT_EQ(idlePictureMismatches(*hb, *g_gameCore), 0);
    });
    run(std::move(s));
    EXPECT_EQ(hb->message_boxes().size(), 1u);
}

TEST_F(AppShell, ARomThatFailsToOpenInAPenHandlerShowsTheErrorAndTheLoopGoesOn) {
    writeRom("Bad.nes", kit::bytes(100, 0x55));
    std::deque<std::function<void()>> s;
    openRomSteps(s, 0);
    frames(s, 2);
    s.push_back([&] {
        EXPECT_EQ(boxTexts(), std::vector<std::u16string>{u"g_gameCore->doFrame() error"});
        ASSERT_NE(g_gameCore, nullptr);
        EXPECT_EQ(g_gameCore->m_emu, nullptr);
        EXPECT_TRUE(g_gameCore->isRunning());
    });
    run(std::move(s));
    EXPECT_EQ(logText(), "NES creation error: " + appFolder + "/ROMs/Bad.nes: not an iNES image\n"
                         "QXemuImpl creation error\n");
}

TEST_F(AppShell, CallsAndTextsWithWParamOnePauseTheGameAndShowTheTaskBar) {
    writeRom("Game.nes", cartridge());
    struct row {
        const char16_t* message;
        uintptr_t wparam;
        bool pauses;
    } rows[] = {
        {plat::kCallMessageName, 0, false}, {plat::kSmsMessageName, 0, false}, {plat::kSmsMessageName, 2, false},
        {plat::kCallMessageName, 1, true},  {plat::kSmsMessageName, 1, true},  {plat::kLockEnterMessageName, 0, true},
        {plat::kLockEnterMessageName, 1, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::string(r.message, r.message + std::char_traits<char16_t>::length(r.message))
                                        << " wParam " << r.wparam);
        hb = &plat::use_headless();
        resetAppShell();
        std::deque<std::function<void()>> s;
        openRomSteps(s, 0);
        frames(s, 2);
        s.push_back([&] {
            ASSERT_NE(g_gameCore->m_emu, nullptr);
            plat::shell_sim::clear_records();
            plat::shell_sim::broadcast(r.message, r.wparam);
        });
        s.push_back([&, r] {
            plat::window_handle w = g_mainWindow;
            EXPECT_EQ(g_gameCore->isActive(), !r.pauses);
            EXPECT_EQ(g_gameCore->m_paused != 0, r.pauses);
            EXPECT_EQ(plat::shell_sim::task_bar_visible(), r.pauses);
            if (r.pauses) {
                EXPECT_EQ(appsAsk(), (std::vector<record3>{{2, w, 0}, {4, w, 31}}));
                EXPECT_TRUE(g_gameCore->m_emu->isFrozen());
                // Inactive: the loop waits for messages. Unlocking with
                // wParam 0 changes nothing; with 1 the game comes back.
                plat::shell_sim::unlock_phone(0);
            } else {
                EXPECT_TRUE(appsAsk().empty());
                plat::post_message(w, plat::msg_null, 0, 0);
            }
        });
        s.push_back([&, r] {
            EXPECT_EQ(g_gameCore->isActive(), !r.pauses);
            plat::shell_sim::clear_records();
            plat::shell_sim::unlock_phone(1);
        });
        s.push_back([&, r] {
            plat::window_handle w = g_mainWindow;
            EXPECT_TRUE(g_gameCore->isActive());
            EXPECT_EQ(g_gameCore->m_paused, 0);
            EXPECT_FALSE(g_gameCore->m_emu->isFrozen());
            EXPECT_FALSE(plat::shell_sim::task_bar_visible());
            if (r.pauses)
                EXPECT_EQ(appsAsk(), (std::vector<record3>{{1, w, 0}, {3, w, 31}}));
            else
                EXPECT_TRUE(appsAsk().empty()) << "unlock while active does nothing";
        });
        run(std::move(s));
    }
}

TEST_F(AppShell, LosingAndRegainingTheFocusPausesAndResumesEvenAPlayerPause) {
    writeRom("Game.nes", cartridge());
    std::deque<std::function<void()>> s;
    openRomSteps(s, 0);
    frames(s, 2);
    s.push_back([&] { tap(kPauseX, kPauseY); });
    s.push_back([&] {
        ASSERT_NE(g_gameCore->m_emu, nullptr);
        EXPECT_EQ(g_gameCore->m_paused, 1) << "the pause control";
        hb->set_foreground(0);
    });
    s.push_back([&] {
        EXPECT_FALSE(g_gameCore->isActive());
        EXPECT_TRUE(plat::shell_sim::task_bar_visible());
        hb->set_foreground(g_mainWindow);
    });
    s.push_back([&] {
        EXPECT_TRUE(g_gameCore->isActive());
        EXPECT_EQ(g_gameCore->m_paused, 0);
        EXPECT_FALSE(plat::shell_sim::task_bar_visible());
    });
    run(std::move(s));
}

TEST_F(AppShell, CtrlAOpensTheCentredAboutBoxAndCtrlQShowsNothing) {
    std::vector<std::u16string> texts;
    hb->set_dialog_hook([&](plat::window_handle dlg) {
        EXPECT_EQ(plat::get_parent(dlg), g_mainWindow);
        // OK and Cancel end it with their ids, other commands are not handled.
        EXPECT_FALSE(aboutDlgProc(dlg, plat::msg_command, 3, 0));
        EXPECT_FALSE(aboutDlgProc(dlg, plat::msg_paint, 0, 0));
    });
    run({[&] { hb->inject_key(g_mainWindow, 'A', plat::mod_ctrl); },
         [&] { hb->inject_key(g_mainWindow, 'Q', plat::mod_ctrl); }, [] {}, [] {}});
    ASSERT_EQ(hb->dialogs().size(), 1u);
    const auto& d = hb->dialogs()[0];
    EXPECT_EQ(d.resource_id, 103);
    EXPECT_EQ(d.caption, u"关于 lumivex");
    // 125 x 55 dialog units, centred over the 720 x 480 window.
    const int w = 125 * plat::kDialogUnitPixels, h = 55 * plat::kDialogUnitPixels;
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    EXPECT_EQ(d.x, (720 - w) / 2);
    EXPECT_EQ(d.y, (480 - h) / 2);
    EXPECT_TRUE(hb->message_boxes().empty());
    const plat::dialog_template* t = plat::find_dialog(103);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->items[1].text, u"lumivex 1.0 版");

    // The box shows the program's icon where the template places it: its
    // opaque middle pixel lands at (11, 17) du + 10 du into the client area.
    plat::bitmap icon;
    ASSERT_TRUE(plat::load_icon(kIconApp, icon));
    const uint32_t mid = *icon.getAddr32(icon.width() / 2, icon.height() / 2);
    ASSERT_EQ(plat::get_a(mid), 255u);
    ASSERT_TRUE(d.picture);
    const int u = plat::kDialogUnitPixels;
    const uint32_t shown = d.picture->row32(plat::kDialogCaptionPixels + 27 * u)[21 * u];
    EXPECT_EQ(shown & 0xFFFFFF, mid & 0xFFFFFF);
}

TEST_F(AppShell, TheWindowShowsTheProgramsIcon) {
    run({[] {}});
    const plat::bitmap& icon = hb->window_icon();
    ASSERT_TRUE(icon.drawable());
    const embedded_image* png = find_embedded_image(kIconImage);
    ASSERT_NE(png, nullptr);
    plat::bitmap expected;
    ASSERT_TRUE(plat::decode_png(png->data, png->size, expected, plat::bitmap::kARGB_8888_Config));
    ASSERT_EQ(icon.width(), expected.width());
    ASSERT_EQ(icon.height(), expected.height());
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) ASSERT_EQ(*icon.getAddr32(x, y), *expected.getAddr32(x, y));
}

TEST_F(AppShell, KeysReachNeitherTheMenusNorTheGame) {
    writeRom("Game.nes", cartridge());
    std::deque<std::function<void()>> s;
    openRomSteps(s, 0);
    frames(s, 2);
    const uint32_t keys[] = {plat::key_up, plat::key_down, plat::key_left, plat::key_right, plat::key_enter,
                             plat::key_space, 'A', 'Z', plat::key_escape, 0xC1, 0xC4, plat::key_f1};
    for (uint32_t k : keys)
        s.push_back([this, k] {
            hb->inject_key(g_mainWindow, k, 0);
            hb->inject_key(g_mainWindow, k, plat::mod_shift, true);
        });
    s.push_back([&] {
        ASSERT_NE(g_gameCore->m_emu, nullptr);
        EXPECT_EQ(g_gameCore->m_emu->pad1().get_buttons(0xFF), 0);
        for (QXmenuList* m : g_gameCore->m_menus) EXPECT_FALSE(m->visible);
        EXPECT_TRUE(hb->dialogs().empty());
        EXPECT_EQ(g_gameCore->m_paused, 0);
    });
    run(std::move(s));
}

TEST_F(AppShell, AnUprightDisplayIsTurnedForTheRunAndRestoredAtExit) {
    struct row {
        int width, height, startOrientation;
        std::vector<int> changes;
    } rows[] = {
        {480, 720, 1, {0, 1}},  // upright: unrotated for the run, then back
        {480, 720, 0, {}},      // upright but already unrotated: nothing to change
        {720, 480, 2, {}},      // landscape: left alone
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << "x" << r.height << " at " << r.startOrientation);
        hb = &plat::use_headless();
        resetAppShell();
        hb->set_display(r.width, r.height);
        plat::reset_display_orientation(r.startOrientation);
        run({[] {}});
        EXPECT_EQ(plat::display_orientation_changes(), r.changes);
    }
}

TEST_F(AppShell, ActivationReappliesTheWantedOrientation) {
    hb->set_display(480, 720);
    plat::reset_display_orientation(3);
    run({[&] { EXPECT_EQ(wantedOrientation(), 0); EXPECT_EQ(startupOrientation(), 3); },
         [&] { hb->set_foreground(0); },
         [&] {
             plat::set_display_orientation(3);  // someone turned it while we were away
             hb->set_foreground(g_mainWindow);
         },
         [&] {
             int o = -1;
             ASSERT_TRUE(plat::query_display_orientation(&o));
             EXPECT_EQ(o, 0);
         }});
}

TEST_F(AppShell, AWindowThatCannotBeMadeSkipsTheLoopAndStillRestores) {
    plat::inject_fault(plat::fault::register_class);
    EXPECT_EQ(WinMain(1, 0, "", 1), 0);
    EXPECT_EQ(g_gameCore, nullptr);
    EXPECT_TRUE(plat::shell_sim::task_bar_visible());
    EXPECT_EQ(plat::com_init_depth(), baseCom);
    EXPECT_TRUE(notify().empty());
}

TEST_F(AppShell, TheIdleWindowPaintsBlackWithoutAGameCore) {
    run({[&] {
        // Paint without a core validates the window and fills it black.
        QXgameCore* core = g_gameCore;
        g_gameCore = nullptr;
        plat::invalidate_window(g_mainWindow);
        plat::update_window(g_mainWindow);
        g_gameCore = core;
        EXPECT_EQ(hb->present_pixel16(400, 200), 0);
    }});
}

struct modifier_case {
    uint32_t key;
    bool extended;
    int kind;
    uint32_t held;
    uint32_t want;
};

TEST(AppShellKeys, ModifiersCarryTheKeypadBitForKeyKindsOneAndTwo) {
    plat::headless_backend& hb = plat::use_headless();
    const modifier_case cases[] = {
        {plat::key_enter, true, 1, 0, 8},       {plat::key_enter, false, 1, 0, 0},
        {plat::key_page_up, false, 2, 0, 8},    {plat::key_down, false, 1, 0, 8},
        {plat::key_left, true, 1, 0, 0},        {plat::key_insert, false, 1, 0, 8},
        {plat::key_delete, true, 2, 0, 0},      {plat::key_numpad0, true, 1, 0, 8},
        {plat::key_divide, false, 2, 0, 8},     {plat::key_num_lock, false, 1, 0, 8},
        {'A', false, 1, 0, 0},                  {plat::key_f1, false, 1, 0, 0},
        {plat::key_numpad0, false, 0, 0, 0},    {plat::key_enter, true, 3, 0, 0},
        {'A', false, 1, plat::mod_ctrl, 1},     {plat::key_up, false, 1, plat::mod_alt | plat::mod_shift, 2 | 4 | 8},
        {plat::key_numpad0, false, 0, plat::mod_ctrl | plat::mod_shift, 1 | 4},
    };
    plat::window_class wc;
    wc.name = u"K";
    wc.proc = plat::default_window_proc;
    ASSERT_TRUE(plat::register_window_class(wc));
    plat::window_handle w = plat::create_window(u"K", u"k", true);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " ext " << c.extended << " kind " << c.kind);
        // Key state answers for the last retrieved message.
        hb.set_modifiers(c.held);
        plat::post_message(w, plat::msg_null, 0, 0);
        plat::message m;
        ASSERT_TRUE(plat::peek_message(m, true));
        hb.set_modifiers(0);
        intptr_t l = c.extended ? static_cast<intptr_t>(plat::kKeyExtendedBit) : 0;
        EXPECT_EQ(getKeyModifiers(c.key, l, c.kind), c.want);
    }
    plat::reset_window_system();
}

}  // namespace

// A box or dialog runs a loop of its own and takes the pointer, and a window
// that lost the focus never hears the finger lift: either way the held button
// is let go, as a release would, and not held again when the game goes on.
enum class pointer_taker { about_box, failure_box, lost_focus };

// Runs the steps, then checks that the game goes on, unpaused, with nothing
// held; and which boxes came.
class AppShellPress : public AppShell {
protected:
    static constexpr int kAx = 672, kAy = 339;  // the A button

    void runToNothingHeld(std::deque<std::function<void()>> s) {
        bool checked = false;
        s.push_back([&] {
            checked = true;
            ASSERT_NE(g_gameCore->m_emu, nullptr);
            EXPECT_TRUE(g_gameCore->isRunning());
            EXPECT_EQ(g_gameCore->m_paused, 0);
            EXPECT_EQ(g_gameCore->m_emu->pad1().buttons, 0) << "A held with no finger on it";
            EXPECT_FALSE(g_gameCore->m_indicatorVisible);
        });
        run(std::move(s));
        EXPECT_TRUE(checked);
    }
    void expectBoxes(bool dialog, bool messageBox) {
        EXPECT_EQ(hb->dialogs().size(), dialog ? 1u : 0u);
        EXPECT_EQ(hb->message_boxes().size(), messageBox ? 1u : 0u);
    }
};

class AppShellHeld : public AppShellPress, public ::testing::WithParamInterface<pointer_taker> {};

TEST_P(AppShellHeld, AButtonHeldWhenTheyTakeThePointerIsLetGo) {
    writeRom("Game.nes", cartridge());
    std::deque<std::function<void()>> s;
    openRomSteps(s, 0);
    frames(s, 2);
    s.push_back([&] { hb->inject_pen(g_mainWindow, plat::msg_left_down, kAx, kAy); });
    frames(s, 1);
    s.push_back([&] {
        ASSERT_NE(g_gameCore->m_emu, nullptr);
        EXPECT_EQ(g_gameCore->m_emu->pad1().buttons, NES_A);
        switch (GetParam()) {
            case pointer_taker::about_box:
                hb->inject_key(g_mainWindow, 'A', plat::mod_ctrl);
                break;
            case pointer_taker::failure_box:
                g_gameCore->tellPlayer("lumivex: Game.ss0: cannot be read");
                break;
            case pointer_taker::lost_focus:
                hb->set_foreground(0);
                break;
        }
    });
    // An inactive program waits for messages: the focus comes back at once.
    s.push_back([&] { hb->set_foreground(g_mainWindow); });
    frames(s, 3);
    runToNothingHeld(std::move(s));
    expectBoxes(GetParam() == pointer_taker::about_box, GetParam() == pointer_taker::failure_box);
}

INSTANTIATE_TEST_SUITE_P(Takers, AppShellHeld,
                         ::testing::Values(pointer_taker::about_box, pointer_taker::failure_box,
                                           pointer_taker::lost_focus));

// A busy machine hands the program a key and a press in one batch: the key
// opens a box, whose loop then takes the finger's release, and the press is
// dispatched only after the box. Whatever opened the box, the game sees the
// button let go once it ends, and the box's loop never passes the release on.
enum class box_opener { about_key, failed_quick_load };

class AppShellQueuedPress : public AppShellPress, public ::testing::WithParamInterface<box_opener> {};

TEST_P(AppShellQueuedPress, APressQueuedBehindWhatOpensABoxIsLetGoWhenTheBoxEnds) {
    writeRom("Game.nes", cartridge());
    std::deque<std::function<void()>> s;
    openRomSteps(s, 0);
    frames(s, 2);
    if (GetParam() == box_opener::failed_quick_load) s.push_back([&] { tap(kMenuX, kMenuY); });
    s.push_back([&] {
        ASSERT_NE(g_gameCore->m_emu, nullptr);
        // Slot 0 holds no state: its quick load fails and says so in a box.
        if (GetParam() == box_opener::about_key) hb->inject_key(g_mainWindow, 'A', plat::mod_ctrl);
        else tap(kItemX, itemY(kMainQuickLoad));
        hb->inject_pen(g_mainWindow, plat::msg_left_down, kAx, kAy);
    });
    frames(s, 3);
    runToNothingHeld(std::move(s));
    expectBoxes(GetParam() == box_opener::about_key, GetParam() == box_opener::failed_quick_load);
}

INSTANTIATE_TEST_SUITE_P(Openers, AppShellQueuedPress,
                         ::testing::Values(box_opener::about_key, box_opener::failed_quick_load));
