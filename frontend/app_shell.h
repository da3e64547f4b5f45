#pragma once
// The program's entry, its one full-screen window, the message loop that
// interleaves emulated frames with window messages, and the window procedure.
#include <cstdint>
#include <functional>

#include "platform/messages.h"
#include "platform/window.h"

class QXgameCore;

// Resource ids.
constexpr int kIconApp = 101;
constexpr char kIconImage[] = "icon.png";  // the embedded image behind icon 101
constexpr int kStringTitle = 1;
constexpr int kStringWindowClass = 2;
constexpr int kAcceleratorTable = 2;
constexpr int kDialogAbout = 103;
// Commands.
constexpr uint32_t kCmdExitProgram = 40001;
constexpr uint32_t kCmdAbout = 40002;
// What the program registers with the shell and asks of it.
constexpr uint32_t kShellNotifyValue = 12;
constexpr uint32_t kAppsAskArgument = 31;
// Timers the game core owns have ids above this.
constexpr uint32_t kFirstCoreTimer = 1000;

// Modifier bits with key messages (Ctrl, Alt, Shift are plat::mod_*).
constexpr uint32_t kModKeypad = 8;

extern plat::window_handle g_mainWindow;
extern uintptr_t g_instance;
// The game core startGame made; the only one deleted when the window goes.
extern QXgameCore* g_gameCoreInstance;

// COM, task bar, orientation, window, accelerators, loop, and the way back.
int WinMain(uintptr_t instance, uintptr_t previousInstance, const char* commandLine, int showCommand);
bool createMainWindow(uintptr_t instance, int showCommand);
void startGame(plat::window_handle window);
void runMessageLoop(plat::window_handle window, const plat::accelerator_table& accelerators);
intptr_t mainWndProc(plat::window_handle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool aboutDlgProc(plat::window_handle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// True when the display is at least as wide as it is tall; keeps the
// current orientation as the start-up and the wanted one.
bool readDisplayOrientation();
// False when the display already has it or the change fails.
bool setDisplayOrientation(int orientation);
int startupOrientation();
int wantedOrientation();

void activateApp();
void deactivateApp();

// Ctrl/Alt/Shift as held now, and the keypad bit for key kinds 1 and 2.
uint32_t getKeyModifiers(uint32_t keyCode, intptr_t lParam, int kind);

// The display is gone and the program ends with it (the display-lost hook
// WinMain installs): writes the game's battery RAM and the settings, as EXIT
// would, and shows nothing.
void saveForLostDisplay();

// Tests: runs at the top of every pass of the message loop.
void setMessageLoopHook(std::function<void()> hook);
// Tests: back to the state at load (no window, no game core, orientations -1).
void resetAppShell();
