#include "frontend/screen_mgr.h"

#include <new>

#include "core/nes.h"
#include "core/settings.h"
#include "frontend/game_core.h"

wince_ppc_NES_screen_mgr::wince_ppc_NES_screen_mgr(QXgameCore* core)
    : m_core(core), m_frame(new uint8_t[kWidth * kHeight]()) {}

bool wince_ppc_NES_screen_mgr::lock(frame_buffer_desc& desc) {
    desc.pixels = m_frame.get();
    desc.width = static_cast<uint32_t>(get_width());
    desc.height = static_cast<uint32_t>(get_height());
    desc.pitch = static_cast<uint32_t>(get_width());
    return true;
}

void wince_ppc_NES_screen_mgr::blit() {
    if (!m_core) return;
    // Without all scanlines the top and bottom 8 lines, which TVs hid, are
    // left out; the picture then starts at the top of the picture area.
    int top = g_settings.ShowAllScanlines ? 0 : 8;
    int height = g_settings.ShowAllScanlines ? kHeight : kHeight - 16;
    m_core->blitFrame(m_palette, m_frame.get(), kWidth, kMargin, top, kWidth - 2 * kMargin, height);
}

void wince_ppc_NES_screen_mgr::flip() {
    if (m_core) m_core->flip();
}

bool wince_ppc_NES_screen_mgr::set_palette(int start, int count, const uint8_t* rgb) {
    if (!rgb || start < 0 || count < 0 || start > 64 || count > 64 - start) return false;
    // The display palette is always RGB565; the game core widens it when the
    // back buffer has another depth.
    for (int i = 0; i < count; ++i) {
        const uint8_t* c = rgb + 3 * i;
        m_palette[start + i] = static_cast<uint16_t>(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
    }
    return true;
}

void wince_ppc_NES_screen_mgr::update_palette() {
    if (!m_nes) return;
    m_nes->calculate_palette();
    set_palette(0, 64, &m_nes->palette[0][0]);
}
