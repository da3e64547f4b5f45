#pragma once
// The front end's one application object: back buffer, skins, on-screen
// controls, menus and, while a game is open, its bridge.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/idle_scene.h"
#include "frontend/menu_list.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/gdi.h"
#include "platform/messages.h"
#include "platform/types.h"

class QXemuImpl;

// Layout of the 720x480 landscape screen.
constexpr int kPictureLeft = 208;
constexpr int kPictureTop = 0;
constexpr int kAbPadLeft = 555;
constexpr int kAbPadTop = 278;
// The shortest gap between two frame blits.
constexpr uint32_t kMinBlitIntervalMs = 8;
// Sleep of one idle frame (no game, or paused).
constexpr uint32_t kIdleFrameMs = 20;

// Codes above 0xFFFF are commands, the rest are pad masks.
enum : uint32_t {
    kCmdMenu = 0x10000,
    kCmdExit = 0x10001,
    kCmdReset = 0x10002,
    kCmdPause = 0x10003,
};

// Hit value (R + G*256 + B*65536 of a hit-map pixel) to control code;
// 0 when the value is no control's key colour.
uint32_t lookupKeyColour(uint32_t hit);

class QXgameCore {
public:
    // programFolder: the program's folder without a trailing separator.
    QXgameCore(plat::window_handle window, std::u16string_view programFolder);
    ~QXgameCore();
    QXgameCore(const QXgameCore&) = delete;
    QXgameCore& operator=(const QXgameCore&) = delete;

    // Pen (buttons: plat::pen_left etc.), keys, characters, timers.
    void onPenDown(int x, int y, uint32_t buttons);
    void onPenUp(int x, int y, uint32_t buttons);
    void onDoubleClick(int x, int y, uint32_t buttons);
    void onPenMove(int x, int y, uint32_t buttons);
    void onKeyDown(uint32_t key, uint32_t modifiers);
    void onKeyUp(uint32_t key, uint32_t modifiers);
    void onChar(uint32_t ch, uint32_t modifiers);
    void onTimer(uint32_t id);

    // Doubles the width x height block at (x, y) of the palette-index frame
    // into the picture area and shows it (at most once per 8 ms).
    void blitFrame(const uint16_t* palette, const uint8_t* pixels, int pitch, int x, int y, int width,
                   int height);
    void flip();
    // Pad code of the on-screen controls and whether it is held.
    uint32_t getPadState(bool& pressed) const;
    int getBitsPerPixel() const;
    bool isRunning() const;  // running and active: the loop runs frames
    bool isActive() const;
    void setActive(bool on);
    void doFrame();
    void stopGame();
    void saveSettings();
    // Tells the player of a failed save or load in the program's message box,
    // or on stderr while the program is ending (tellsOnStderr).
    void tellPlayer(const std::string& line);
    bool tellsOnStderr() const;

    void resume();
    void pauseGame();
    void applyThreadPriority();
    bool createBackBuffer();
    void freeBackBuffer();
    // Composes the idle picture into the back buffer and shows what of it
    // differs from the window's picture.
    void drawIdleScreen();
    // An idle pass: drawIdleScreen when the scene or the window's picture
    // changed since the last one, else nothing.
    void refreshIdleScreen();
    idle_scene idleScene() const;
    void drawOverlays(plat::canvas& canvas);
    // The doubling copy into the picture area, cut to the back buffer.
    void copyFrame(const uint16_t* palette, const uint8_t* pixels, int pitch, int x, int y, int width, int height);

    // Skins and controls.
    void loadSkin(const char* name, plat::bitmap& bm, plat::bitmap::config config);
    void loadSkins();
    void layoutControls();
    uint32_t hitTestControl(int x, int y) const;
    bool onControlDown(int x, int y);
    bool onControlMove(int x, int y);
    bool onControlCommand(uint32_t code);
    // Lets go of the held control as a lifted finger does: for a box or
    // dialog that takes the pointer, and for a lost focus, after which the
    // finger's own release never reaches us.
    void releaseControls();

    plat::window_handle m_window = 0;
    std::u16string m_programFolder;
    uint8_t m_running = 0;
    uint8_t m_active = 1;

    // Back buffer: the DIB and the bitmap over its pixels live and die together.
    plat::dib_handle m_dib;
    plat::bitmap m_backBuffer;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
    int32_t m_bitsPerPixel = 0;
    int32_t m_pictureLeft = kPictureLeft;
    int32_t m_pictureTop = kPictureTop;
    plat::bitmap::config m_bitmapConfig = plat::bitmap::kRGB_565_Config;
    uint32_t m_lastBlitTime = 0;
    // The scene of the idle picture the back buffer and the window hold, and
    // the window surface's version after it went there; empty once a frame,
    // a new back buffer or none replaced it.
    std::optional<idle_scene> m_idleShown;
    uint64_t m_idleSurfaceVersion = 0;

    std::unique_ptr<QXemuImpl> m_emu;  // null while no game is open
    uint8_t m_paused = 0;

    // Skins.
    plat::bitmap m_skinDefault;   // default.png: idle picture
    plat::bitmap m_skinControl;   // control.png: control strip
    plat::bitmap m_skinCtrlSel;   // ctrlsel.png: its hit map (ARGB8888)
    plat::bitmap m_skinAb;        // ab.png: A/B pad
    plat::bitmap m_skinAbSel;     // absel.png: its hit map (ARGB8888)
    plat::bitmap m_skinMainMenu;  // mainmenu.png
    plat::bitmap m_skinMDisable;  // mdisable.png
    plat::bitmap m_skinMCheck;    // mcheck.png
    plat::bitmap m_skinSubMenu;   // submenu.png
    plat::bitmap m_skinHand;      // hand.png: touch indicator
    plat::bitmap m_skinMenu;      // menu.png: ROM-list item

    plat::irect m_controlRect;
    plat::irect m_abRect;
    plat::irect m_pictureRect;

    uint32_t m_pressedColour = 0;  // hit value of the held control, 0 for none
    uint32_t m_padCode = 0;        // last pad code, kept after release
    uint8_t m_padPressed = 0;

    // --- menus ---
    QXcheckMenuList m_mainMenu;   // id 0: open, close, quick save, quick load, slot
    QXcheckMenuList m_slotMenu;   // id 1: slots 0-4
    int32_t m_selectedSlot = 0;
    QXlabelMenuList m_romList;    // id 2: up to ten ROM files
    static constexpr int kRomListMax = 10;
    std::u16string m_romPaths[kRomListMax];  // empty when unused
    QXmenuList* m_menus[3] = {};  // main menu, save-slot menu, ROM list

    // Initialises the three menus from the skins and fills m_menus; checks
    // the selected slot.
    void buildMenus();
    // Menu rects (called from layoutControls).
    void layoutMenus();
    void onMainMenuCommand(int item);
    // A save slot was picked: closes the menu and moves the check.
    void onSlotMenuCommand(int item);
    // Refills the ROM list from the "ROMs" folder beside the program.
    void scanRomFolder();
    void openRom(int item);
    void quickSave();
    void quickLoad();
    // --- end of menus ---

    int32_t m_indicatorHalfWidth = 0;
    int32_t m_indicatorHalfHeight = 0;
    plat::bitmap* m_indicator = nullptr;
    int32_t m_indicatorX = 0;
    int32_t m_indicatorY = 0;
    uint8_t m_indicatorVisible = 0;
};

// The game core the window procedure and the message loop use.
extern QXgameCore* g_gameCore;
