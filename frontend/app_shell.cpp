/*
 * Runs the program's one full-screen window. WinMain sets up COM, the task bar and the display
 * orientation, and createMainWindow registers and sizes the window and makes the game core. While
 * the core is running, runMessageLoop alternates one emulated frame with draining every pending
 * message; when it is not, the loop blocks on the next message. mainWndProc hands each message to
 * handleMessage, which forwards focus, input and timers to g_gameCore; an exception there becomes
 * g_handlerFailed, which the loop's guard turns into a stopped game and the frame error box.
 * Closing goes through the destroy handler, which saves settings, deletes the core and posts the
 * quit.
 */
#include "frontend/app_shell.h"

#include <new>
#include <string>

#include "frontend/emu_bridge.h"
#include "frontend/game_core.h"
#include "frontend/shell_messages.h"
#include "platform/com.h"
#include "host/program_folder.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/termination.h"
#include "platform/text_conv.h"
#include "resources/embedded_images.h"

// Cleared by the destroy handler for the main window only, so the loop and WinMain can see it is
// gone.
plat::window_handle g_mainWindow = 0;
uintptr_t g_instance = 0;
// Owned here: only this pointer is ever deleted, and g_gameCore, which may point at the same core,
// is cleared with it.
QXgameCore* g_gameCoreInstance = nullptr;

namespace {

// Room for one resource string in UTF-16 units; each buffer adds one for the terminator.
constexpr int kMaxResourceChars = 100;
constexpr char kFrameError[] = "g_gameCore->doFrame() error";

// -1 until the display's orientation could be read; WinMain restores g_startupOrientation on the
// way out when the wanted one differs.
int g_startupOrientation = -1;
int g_wantedOrientation = -1;
// Registered message ids for incoming calls and texts; 0 means none was obtained, and
// handleMessage then never matches it.
uint32_t g_callMessage = 0;
uint32_t g_smsMessage = 0;
// Set by the window procedure when a handler failed; the loop's guard then
// stops the game and tells the player, as it does for a failed frame.
bool g_handlerFailed = false;
std::function<void()> g_loopHook;

// A throwing stopGame is swallowed, so the error box is shown either way.
void reportFailure() {
    try {
        if (g_gameCore) g_gameCore->stopGame();
    } catch (...) {
        // The game is gone either way; the box still has to come.
    }
    plat::message_box(g_mainWindow, kFrameError, "", plat::mb_ok | plat::mb_icon_error);
}

// Keeps every exception inside one step of the loop. A throw from the step, or a failure the
// window procedure recorded while the step dispatched, gives a single report, and the flag is
// cleared before reporting so the next step starts clean.
template <typename Step>
void guarded(Step step) {
    bool failed = false;
    try {
        step();
    } catch (...) {
        failed = true;
    }
    if (failed || g_handlerFailed) {
        g_handlerFailed = false;
        reportFailure();
    }
}

// An accelerator key becomes a command and is neither translated nor dispatched again; every other
// message gets character translation, then reaches the window procedure.
void dispatchOne(plat::window_handle window, const plat::accelerator_table& accelerators, const plat::message& m) {
    if (plat::translate_accelerator(window, accelerators, m)) return;
    plat::translate_message(m);
    plat::dispatch_message(m);
}

void leaveShell(plat::window_handle window) {
    unregisterShellNotify(window, kShellNotifyValue);
    appsAskShellCmd2(window);
    appsAskShellCmd4(window, kAppsAskArgument);
}

// Reads the keys as they are now; the 0x8000 bit of a key's state marks it as held.
uint32_t heldModifiers() {
    uint32_t mods = 0;
    if (plat::key_state(plat::key_control) & 0x8000) mods |= plat::mod_ctrl;
    if (plat::key_state(plat::key_alt) & 0x8000) mods |= plat::mod_alt;
    if (plat::key_state(plat::key_shift) & 0x8000) mods |= plat::mod_shift;
    return mods;
}

// Keeps only the button and modifier bits of a pen message's wParam; anything else in it is
// dropped.
uint32_t penButtons(uintptr_t wParam) {
    return static_cast<uint32_t>(wParam) &
           (plat::pen_left | plat::pen_middle | plat::pen_right | plat::pen_ctrl | plat::pen_shift);
}

// g_gameCore is read once into core, so every case tests the same pointer. x and y are taken from
// lParam for every message but only mean anything in the pen cases.
intptr_t handleMessage(plat::window_handle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    QXgameCore* core = g_gameCore;
    const int x = plat::param_x(lParam), y = plat::param_y(lParam);
    switch (message) {
    case plat::msg_create:
        return 0;
    case plat::msg_destroy:
        if (core) {
            // Settings first: deleting the core ends the game.
            try {
                core->saveSettings();
            } catch (...) {
            }
            // Only the core startGame made is owned here; any other core in g_gameCore is dropped
            // without being deleted.
            if (core == g_gameCoreInstance) {
                g_gameCoreInstance = nullptr;
                delete core;
            }
            g_gameCore = nullptr;
        }
        leaveShell(window);
        plat::post_quit_message(0);
        if (window == g_mainWindow) g_mainWindow = 0;
        return 0;
    case plat::msg_set_focus:
        // Activation flips only when it differs from the core's state, so repeated focus messages
        // do not repeat the shell requests.
        if (core && !core->isActive()) activateApp();
        return 0;
    case plat::msg_kill_focus:
        if (core && core->isActive()) deactivateApp();
        return 0;
    case plat::msg_cancel_mode:
        if (core) core->releaseControls();
        return 0;
    case plat::msg_paint: {
        // Always validated, even without a core: an unpainted window would
        // ask again for ever.
        auto dc = plat::begin_paint(window);
        // Black fills the client area while no game is running; while one runs, nothing is drawn
        // here.
        if (dc && (!core || !core->isRunning())) {
            plat::irect client;
            if (plat::get_client_rect(window, client)) dc->fill_rect(client, 0x000000);
        }
        plat::end_paint(window, std::move(dc));
        return 0;
    }
    case plat::msg_close:
        plat::destroy_window(window);
        return 0;
    case plat::msg_key_down:
        // Key kind 2 for down and 1 for up, both of which get the keypad bit; characters get only
        // the held modifiers.
        if (core) core->onKeyDown(static_cast<uint32_t>(wParam), getKeyModifiers(static_cast<uint32_t>(wParam), lParam, 2));
        return 0;
    case plat::msg_key_up:
        if (core) core->onKeyUp(static_cast<uint32_t>(wParam), getKeyModifiers(static_cast<uint32_t>(wParam), lParam, 1));
        return 0;
    case plat::msg_char:
        if (core) core->onChar(static_cast<uint32_t>(wParam), heldModifiers());
        return 0;
    case plat::msg_command:
        if (wParam == kCmdExitProgram) {
            plat::destroy_window(window);
            return 0;
        }
        if (wParam == kCmdAbout) {
            plat::dialog_box(kDialogAbout, window, aboutDlgProc);
            return 0;
        }
        return plat::default_window_proc(window, message, wParam, lParam);
    case plat::msg_timer:
        // Core timers are killed before the core hears of them, so each fires once unless it is
        // set again.
        if (wParam >= kFirstCoreTimer) {
            plat::kill_timer(window, static_cast<uint32_t>(wParam));
            if (core) core->onTimer(static_cast<uint32_t>(wParam));
            return 0;
        }
        return plat::default_window_proc(window, message, wParam, lParam);
    case plat::msg_pen_move:
        if (core) core->onPenMove(x, y, penButtons(wParam));
        return 0;
    case plat::msg_left_down:
    case plat::msg_right_down:
    case plat::msg_middle_down:
        if (core) core->onPenDown(x, y, penButtons(wParam));
        return 0;
    case plat::msg_left_up:
    case plat::msg_right_up:
    case plat::msg_middle_up:
        if (core) core->onPenUp(x, y, penButtons(wParam));
        return 0;
    case plat::msg_left_double:
    case plat::msg_right_double:
    case plat::msg_middle_double:
        if (core) core->onDoubleClick(x, y, penButtons(wParam));
        return 0;
    default:
        break;
    }
    // Registered ids are known only at run time, so they are compared here, after the switch.
    // Lock-screen leave, calls and texts act only when wParam is 1.
    if (message >= plat::msg_registered_first) {
        if (message == getLockPhoneEnterMessage()) {
            if (core && core->isActive()) deactivateApp();
            return 0;
        }
        if (message == getLockPhoneLeaveMessage()) {
            if (core && !core->isActive() && wParam == 1) activateApp();
            return 0;
        }
        if ((g_callMessage && message == g_callMessage) || (g_smsMessage && message == g_smsMessage)) {
            if (core && core->isActive() && wParam == 1) deactivateApp();
            return 0;
        }
    }
    return plat::default_window_proc(window, message, wParam, lParam);
}

}  // namespace

intptr_t mainWndProc(plat::window_handle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // A failure must not unwind through the system's dispatch: it is handed
    // to the message loop, which stops the game and shows the error.
    try {
        return handleMessage(window, message, wParam, lParam);
    } catch (...) {
        g_handlerFailed = true;
        return 0;
    }
}

// Centres the dialog in its parent's client area, clamped at the top left: a dialog 300 wide in a
// parent 240 wide gives (240 - 300) / 2 = -30, placed at 0. When a rectangle cannot be read, the
// dialog stays where it is.
bool aboutDlgProc(plat::window_handle dialog, uint32_t message, uintptr_t wParam, intptr_t) {
    switch (message) {
    case plat::msg_init_dialog: {
        plat::irect r;
        if (!plat::get_window_rect(dialog, r)) return true;
        plat::irect parent;
        if (!plat::get_client_rect(plat::get_parent(dialog), parent)) return true;
        int x = (parent.width() - r.width()) / 2;
        int y = (parent.height() - r.height()) / 2;
        plat::set_window_position(dialog, x < 0 ? 0 : x, y < 0 ? 0 : y);
        return true;
    }
    case plat::msg_command:
        if (wParam == plat::id_ok || wParam == plat::id_cancel) {
            plat::end_dialog(dialog, static_cast<int>(wParam));
            return true;
        }
        return false;
    case plat::msg_close:
        plat::end_dialog(dialog, 16);
        return true;
    default:
        return false;
    }
}

// Keeps the orientation as both start-up and wanted when it can be read. With no screen context it
// reports true, so WinMain leaves the orientation alone.
bool readDisplayOrientation() {
    int o = 0;
    if (plat::query_display_orientation(&o)) {
        g_startupOrientation = o;
        g_wantedOrientation = o;
    }
    auto screen = plat::device_context::for_screen();
    if (!screen) return true;
    return screen->caps(plat::cap_width) >= screen->caps(plat::cap_height);
}

bool setDisplayOrientation(int orientation) {
    int current = 0;
    // Asking for the orientation already in force does nothing and returns false; when the current
    // one cannot be read, the change is still attempted.
    if (plat::query_display_orientation(&current) && current == orientation) return false;
    return plat::set_display_orientation(orientation);
}

int startupOrientation() { return g_startupOrientation; }
int wantedOrientation() { return g_wantedOrientation; }

// The shell and orientation come first and the core is made active last; deactivateApp undoes this
// in reverse, core first.
void activateApp() {
    hideTaskBar();
    appsAskShellCmd1(g_mainWindow);
    appsAskShellCmd3(g_mainWindow, kAppsAskArgument);
    if (g_wantedOrientation != -1) setDisplayOrientation(g_wantedOrientation);
    if (g_gameCore) g_gameCore->setActive(true);
}

void deactivateApp() {
    if (g_gameCore) g_gameCore->setActive(false);
    showTaskBar();
    appsAskShellCmd2(g_mainWindow);
    appsAskShellCmd4(g_mainWindow, kAppsAskArgument);
}

// For key messages (kinds 1 and 2) the keypad bit comes from the extended-key flag. Enter is the
// keypad key when extended; page up through the arrows, Insert and Delete are keypad keys when not
// extended; the numpad range and Num Lock always are. Any other kind gets only the held modifiers.
uint32_t getKeyModifiers(uint32_t keyCode, intptr_t lParam, int kind) {
    uint32_t mods = heldModifiers();
    if (kind != 1 && kind != 2) return mods;
    const bool extended = (static_cast<uint64_t>(lParam) & plat::kKeyExtendedBit) != 0;
    bool keypad = false;
    if (keyCode == plat::key_enter)
        keypad = extended;
    else if ((keyCode >= plat::key_page_up && keyCode <= plat::key_down) || keyCode == plat::key_insert ||
             keyCode == plat::key_delete)
        keypad = !extended;
    else if ((keyCode >= plat::key_numpad0 && keyCode <= plat::key_divide) || keyCode == plat::key_num_lock)
        keypad = true;
    return keypad ? mods | kModKeypad : mods;
}

// The core is made once and reused on later calls. If making it throws, the player is told and a
// quit is posted; createMainWindow then destroys the window.
void startGame(plat::window_handle window) {
    const std::string folder = program_folder();
    // Both may exist already; that is fine.
    plat::create_folder(rom_folder(folder));
    plat::create_folder(folder + "/Save");
    if (!g_gameCoreInstance) {
        try {
            g_gameCoreInstance = new QXgameCore(window, plat::to_utf16(folder));
        } catch (...) {
            g_gameCoreInstance = nullptr;
        }
    }
    g_gameCore = g_gameCoreInstance;
    if (!g_gameCore) {
        plat::message_box(window, "Can't start game!", "Error", plat::mb_ok);
        plat::post_quit_message(0);
    }
}

bool createMainWindow(uintptr_t instance, int showCommand) {
    g_instance = instance;
    // Zero-filled, so a failed load leaves an empty title or class name rather than garbage.
    char16_t title[kMaxResourceChars + 1] = {};
    char16_t className[kMaxResourceChars + 1] = {};
    plat::load_string(kStringTitle, title, kMaxResourceChars + 1);
    plat::load_string(kStringWindowClass, className, kMaxResourceChars + 1);

    // The icon is one of the program's embedded images.
    if (const embedded_image* icon = find_embedded_image(kIconImage))
        plat::add_icon_resource(kIconApp, icon->data, icon->size);

    plat::window_class wc;
    wc.name = className;
    wc.proc = mainWndProc;
    wc.background_rgb = 0xFFFFFF;
    wc.icon_id = kIconApp;
    if (!plat::register_window_class(wc)) return false;

    plat::window_handle window = plat::create_window(className, title, true);
    if (!window) return false;
    g_mainWindow = window;
    {
        // The window covers the whole screen, sized from the screen context's caps or, with no
        // context, from the display size.
        auto screen = plat::device_context::for_screen();
        const int width = screen ? screen->caps(plat::cap_width) : plat::display_width();
        const int height = screen ? screen->caps(plat::cap_height) : plat::display_height();
        plat::move_window(window, 0, 0, width, height, false);
    }

    // Their results are not kept; handleMessage asks for the ids again when registered messages
    // arrive.
    getLockPhoneEnterMessage();
    getLockPhoneLeaveMessage();
    registerShellNotify(window, kShellNotifyValue);
    g_callMessage = getCallMessage();
    g_smsMessage = getSmsMessage();
    appsAskShellCmd1(window);
    appsAskShellCmd3(window, kAppsAskArgument);

    startGame(window);

    // Shown only when a core exists. Otherwise the window is destroyed like any other close, and
    // returning false keeps WinMain out of the loop.
    if (g_gameCore) {
        plat::show_window(window, showCommand != 0);
        plat::update_window(window);
        return true;
    }
    // The destroy handler gives the screen back to the shell and quits.
    plat::destroy_window(window);
    g_mainWindow = 0;
    return false;
}

// Each pass runs the hook, checks for a signal, then either runs one frame and every pending
// message without waiting, so frames keep coming, or, with no game running, blocks until one
// message arrives. A quit message ends the loop in either branch.
void runMessageLoop(plat::window_handle window, const plat::accelerator_table& accelerators) {
    plat::message m;
    for (;;) {
        if (g_loopHook) g_loopHook();
        // Once the window is destroyed, is_window fails, so this runs once; the destroy handler's
        // quit message then ends the loop.
        if (plat::termination_signal() && plat::is_window(window)) {
            // Asked to end by a signal: as EXIT does, the destroy handler
            // writes the settings and the game's battery RAM, then quits.
            guarded([&] { plat::destroy_window(window); });
            continue;
        }
        if (g_gameCore && g_gameCore->isRunning()) {
            guarded([] { g_gameCore->doFrame(); });
            while (plat::peek_message(m, true)) {
                if (m.id == plat::msg_quit) return;
                guarded([&] { dispatchOne(window, accelerators, m); });
            }
        } else {
            if (plat::get_message(m) == 0) return;
            guarded([&] { dispatchOne(window, accelerators, m); });
        }
    }
}

// Battery RAM first, then settings, each in its own try so that one failing does not stop the
// other; the stored settings failure is then said.
void saveForLostDisplay() {
    if (!g_gameCore) return;
    try {
        if (g_gameCore->m_emu) g_gameCore->m_emu->saveBatteryNow();
    } catch (...) {
        // The settings still go out.
    }
    try {
        g_gameCore->saveSettings();
    } catch (...) {
    }
    plat::say_registry_failure();
}

// The display-lost hook goes in before anything can lose the display. When the display is taller
// than it is wide, orientation 0 is wanted and set before the window is made and sized from the
// screen.
int WinMain(uintptr_t instance, uintptr_t, const char*, int showCommand) {
    plat::set_display_lost_hook(saveForLostDisplay);
    plat::com_initialize(true);
    hideTaskBar();
    if (!readDisplayOrientation()) {
        g_wantedOrientation = 0;
        setDisplayOrientation(0);
    }
    if (createMainWindow(instance, showCommand)) {
        plat::accelerator_table accelerators;
        plat::load_accelerators(kAcceleratorTable, accelerators);
        runMessageLoop(g_mainWindow, accelerators);
    }
    // The loop can end while the window lives (the system's queue gave up):
    // close it properly so settings and battery RAM are still written.
    if (g_mainWindow && plat::is_window(g_mainWindow)) plat::destroy_window(g_mainWindow);
    g_mainWindow = 0;
    if (g_wantedOrientation != g_startupOrientation) setDisplayOrientation(g_startupOrientation);
    showTaskBar();
    plat::com_uninitialize();
    return 0;
}

void setMessageLoopHook(std::function<void()> hook) { g_loopHook = std::move(hook); }

// Deletes the owned core and puts every global this file keeps, and the shell messages' state,
// back to its value at load.
void resetAppShell() {
    if (g_gameCoreInstance) {
        if (g_gameCore == g_gameCoreInstance) g_gameCore = nullptr;
        delete g_gameCoreInstance;
        g_gameCoreInstance = nullptr;
    }
    g_gameCore = nullptr;
    g_mainWindow = 0;
    g_instance = 0;
    g_startupOrientation = -1;
    g_wantedOrientation = -1;
    g_callMessage = g_smsMessage = 0;
    g_handlerFailed = false;
    g_loopHook = nullptr;
    resetShellMessages();
}
