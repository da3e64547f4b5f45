// Skins and the on-screen controls: loading, layout, colour-keyed hit tests
// and the pen rules.
#include <cstring>

#include "frontend/emu_bridge.h"
#include "frontend/game_core.h"
#include "platform/png_decode.h"
#include "platform/window.h"
#include "resources/embedded_images.h"

namespace {

struct key_colour {
    uint32_t hit;
    uint32_t code;
};

// Searched in order; ended by 0xFFFFFFFF.
constexpr key_colour kKeyColours[] = {
    {0x0000FF, 0x10},    {0xFF0000, 0x20},    {0x00FFFF, 0x40},    {0x00FF00, 0x80},
    {0x009900, 0x50},    {0x990000, 0x90},    {0x000099, 0x60},    {0x009999, 0xA0},
    {0xFFFF00, 0x02},    {0xFF00FF, 0x01},    {0x996666, 0x03},    {0x000033, 0x08},
    {0x003333, 0x04},    {0x000044, kCmdReset}, {0x004444, kCmdPause}, {0x000055, kCmdMenu},
    {0x005555, kCmdExit}, {0xFFFFFFFF, 0},
};

// The hit value of a hit-map pixel, or 0 when (x, y) is not inside the map:
// a missing, smaller or undecodable map has no controls.
uint32_t readHitMap(const plat::bitmap& map, int x, int y) {
    if (!map.drawable() || map.getConfig() != plat::bitmap::kARGB_8888_Config) return 0;
    if (x < 0 || y < 0 || x >= map.width() || y >= map.height()) return 0;
    uint32_t p = *map.getAddr32(x, y);
    // Premultiplied ARGB: key colours are opaque, so R, G and B are the
    // painted values; the hit value is R + G * 256 + B * 65536.
    return plat::get_r(p) | (plat::get_g(p) << 8) | (plat::get_b(p) << 16);
}

}  // namespace

uint32_t lookupKeyColour(uint32_t hit) {
    for (const key_colour* k = kKeyColours; k->hit != 0xFFFFFFFF; ++k)
        if (k->hit == hit) return k->code;
    return 0;
}

void QXgameCore::loadSkin(const char* name, plat::bitmap& bm, plat::bitmap::config config) {
    bm.reset();
    const embedded_image* img = find_embedded_image(name);
    if (!img || !img->data) return;
    plat::bitmap decoded;
    if (plat::decode_png(img->data, img->size, decoded, config)) bm = decoded;
}

void QXgameCore::loadSkins() {
    const plat::bitmap::config screen = m_bitmapConfig;
    loadSkin("default.png", m_skinDefault, screen);
    loadSkin("control.png", m_skinControl, screen);
    loadSkin("ctrlsel.png", m_skinCtrlSel, plat::bitmap::kARGB_8888_Config);
    loadSkin("ab.png", m_skinAb, screen);
    loadSkin("absel.png", m_skinAbSel, plat::bitmap::kARGB_8888_Config);
    loadSkin("mainmenu.png", m_skinMainMenu, screen);
    loadSkin("mdisable.png", m_skinMDisable, screen);
    loadSkin("submenu.png", m_skinSubMenu, screen);
    loadSkin("mcheck.png", m_skinMCheck, screen);
    loadSkin("menu.png", m_skinMenu, screen);
    loadSkin("hand.png", m_skinHand, screen);
    m_indicatorHalfWidth = m_skinHand.width() / 2;
    m_indicatorHalfHeight = m_skinHand.height() / 2;
}

void QXgameCore::layoutControls() {
    m_controlRect = {0, 0, m_skinControl.width(), m_skinControl.height()};
    m_abRect = {kAbPadLeft, kAbPadTop, kAbPadLeft + m_skinAb.width(), kAbPadTop + m_skinAb.height()};
    m_pictureRect = {m_pictureLeft, m_pictureTop, m_screenWidth, m_screenHeight};
    layoutMenus();
}

uint32_t QXgameCore::hitTestControl(int x, int y) const {
    if (m_controlRect.contains(x, y)) return readHitMap(m_skinCtrlSel, x - m_controlRect.left, y - m_controlRect.top);
    if (m_abRect.contains(x, y)) return readHitMap(m_skinAbSel, x - m_abRect.left, y - m_abRect.top);
    return 0;
}

uint32_t QXgameCore::getPadState(bool& pressed) const {
    pressed = m_padPressed != 0;
    return m_padCode;
}

void QXgameCore::onPenDown(int x, int y, uint32_t buttons) {
    if (!(buttons & plat::pen_left)) return;
    for (QXmenuList* m : m_menus)
        if (m && m->layer > 0 && !m->inputDisabled && m->onPenDown(x, y)) return;
    // A tap outside an open menu only closes it.
    for (QXmenuList* m : m_menus) {
        if (m && m->layer > 0 && m->visible) {
            m->visible = 0;
            return;
        }
    }
    onControlDown(x, y);
}

bool QXgameCore::onControlDown(int x, int y) {
    // A new press: whatever was held before is not held now.
    m_pressedColour = 0;
    m_padPressed = 0;
    const uint32_t hit = hitTestControl(x, y);
    if (hit == 0) {
        if (m_pictureRect.contains(x, y)) resume();
        return false;
    }
    const uint32_t oldCode = m_padCode;
    m_padCode = 0;
    const uint32_t code = lookupKeyColour(hit);
    if (code > 0xFFFF) {
        m_indicatorX = x - m_indicatorHalfWidth;
        m_indicatorY = y - m_indicatorHalfHeight;
        m_indicatorVisible = 1;
        return onControlCommand(code);
    }
    if (code != 0) {
        if (m_emu && oldCode != 0) m_emu->releaseButtons(static_cast<uint8_t>(oldCode));
        m_pressedColour = hit;
        m_padCode = code;
        m_padPressed = 1;
        m_indicatorX = x - m_indicatorHalfWidth;
        m_indicatorY = y - m_indicatorHalfHeight;
        m_indicatorVisible = 1;
        return true;
    }
    m_indicatorVisible = 0;
    return false;
}

bool QXgameCore::onControlCommand(uint32_t code) {
    switch (code) {
        case kCmdMenu:
            m_mainMenu.visible = 1;
            return true;
        case kCmdExit:
            m_running = 0;
            // The normal close path destroys the window, which writes the settings.
            plat::post_message(m_window, plat::msg_close, 0, 0);
            return true;
        case kCmdReset:
            resume();
            if (m_emu) m_emu->resetGame();
            return true;
        case kCmdPause:
            pauseGame();
            return true;
        default:
            return false;
    }
}

void QXgameCore::onPenMove(int x, int y, uint32_t) {
    for (QXmenuList* m : m_menus)
        if (m && !m->inputDisabled && m->onPenMove(x, y)) return;
    onControlMove(x, y);
}

bool QXgameCore::onControlMove(int x, int y) {
    const uint32_t hit = hitTestControl(x, y);
    if (hit == 0) return false;
    if (hit == m_pressedColour) return true;
    const uint32_t code = lookupKeyColour(hit);
    if (code == 0) {
        m_indicatorVisible = 0;
        return true;
    }
    if (code > 0xFFFF) return true;  // commands act on a press only
    // Sliding from one pad control to another swaps the held buttons at once.
    if (m_emu) m_emu->releaseButtons(static_cast<uint8_t>(m_padCode));
    m_pressedColour = hit;
    m_padCode = code;
    m_indicatorX = x - m_indicatorHalfWidth;
    m_indicatorY = y - m_indicatorHalfHeight;
    return true;
}

void QXgameCore::onPenUp(int x, int y, uint32_t) {
    for (QXmenuList* m : m_menus)
        if (m && !m->inputDisabled && m->onPenUp(this, x, y)) return;
    releaseControls();
}

void QXgameCore::releaseControls() {
    // The pad code stays: the next poll sees it released.
    m_pressedColour = 0;
    m_padPressed = 0;
    m_indicatorVisible = 0;
}
