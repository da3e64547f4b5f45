// The idle picture (no game, or the game paused): composed when what it shows
// changed, and only the pixels that changed go to the window. Nothing changes
// for most idle passes, which then cost a comparison of two small records.
#include "frontend/game_core.h"
#include "frontend/gdi_canvas.h"
#include "platform/gdi.h"

idle_scene QXgameCore::idleScene() const {
    idle_scene s;
    for (int i = 0; i < 3; ++i)
        if (m_menus[i]) s.menus[i] = m_menus[i]->look();
    s.indicatorVisible = m_indicatorVisible && m_indicator;
    if (s.indicatorVisible) {
        s.indicatorX = m_indicatorX;
        s.indicatorY = m_indicatorY;
        s.indicator = m_indicator->getPixels();
    }
    s.skins[0] = m_skinDefault.getPixels();
    s.skins[1] = m_skinControl.getPixels();
    s.skins[2] = m_skinAb.getPixels();
    s.pictureLeft = m_pictureLeft;
    s.pictureTop = m_pictureTop;
    s.controlRect = m_controlRect;
    s.abRect = m_abRect;
    return s;
}

void QXgameCore::drawIdleScreen() {
    if (!m_dib) return;
    auto windowDc = plat::device_context::for_window(m_window);
    if (!windowDc) return;
    {
        QXgdiCanvas canvas(*windowDc, m_backBuffer, m_dib);
        canvas.drawBitmap(m_skinDefault, static_cast<float>(m_pictureLeft), static_cast<float>(m_pictureTop));
        drawOverlays(canvas);
        // The window holds the last picture shown: only where the new one
        // differs is copied and presented.
        plat::irect changed{0, 0, m_screenWidth, m_screenHeight};
        if (const plat::dib_section* shown = windowDc->target()) changed = plat::changed_area(*m_dib, *shown);
        if (!changed.empty())
            plat::bit_blt(*windowDc, changed.left, changed.top, changed.width(), changed.height(), canvas.memoryDc(),
                          changed.left, changed.top);
        windowDc.reset();
    }
    m_idleShown = idleScene();
    m_idleSurfaceVersion = plat::window_surface_version(m_window);
}

void QXgameCore::refreshIdleScreen() {
    if (m_idleShown && m_idleSurfaceVersion == plat::window_surface_version(m_window) && *m_idleShown == idleScene())
        return;
    drawIdleScreen();
}
