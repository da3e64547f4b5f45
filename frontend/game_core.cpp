// The game core: lifecycle, back buffer, frame and idle drawing, pausing.
#include "frontend/game_core.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "frontend/emu_bridge.h"
#include "frontend/gdi_canvas.h"
#include "frontend/registry_writer.h"
#include "platform/termination.h"
#include "platform/time.h"
#include "platform/window.h"

QXgameCore* g_gameCore = nullptr;

QXgameCore::QXgameCore(plat::window_handle window, std::u16string_view programFolder)
    : m_window(window), m_programFolder(programFolder) {
    // Sets the picture origin before anything that lays out or draws, so everything below uses the
    // 720x480 layout's picture position.
    m_pictureLeft = kPictureLeft;
    m_pictureTop = kPictureTop;
    // Without a back buffer the core never runs: the loop shows nothing.
    if (!createBackBuffer()) return;
    // Skins load before the menus are built because buildMenus initialises the menus from them;
    // layoutControls then places the controls and, through layoutMenus, the menus.
    loadSkins();
    buildMenus();
    m_indicator = &m_skinHand;
    layoutControls();
    // Set only once everything above exists; with m_active starting at 1, isRunning then reports
    // true. A failed back buffer leaves it 0.
    m_running = 1;
    // Starts the blit interval from construction, so the first blitFrame waits at most 8 ms.
    m_lastBlitTime = plat::tick_count();
}

QXgameCore::~QXgameCore() {
    // Cleared first so isRunning reports false while the game and the buffer are torn down.
    m_running = 0;
    m_active = 0;
    // The game's battery RAM is saved as its machine goes.
    stopGame();
    // Each ROM path is emptied, which is how an unused ROM-list entry is marked.
    for (auto& p : m_romPaths) p.clear();
    freeBackBuffer();
}

bool QXgameCore::isRunning() const { return m_running && m_active; }
bool QXgameCore::isActive() const { return m_active != 0; }
int QXgameCore::getBitsPerPixel() const { return m_bitsPerPixel; }

void QXgameCore::onDoubleClick(int, int, uint32_t) {}
void QXgameCore::onKeyDown(uint32_t, uint32_t) {}
void QXgameCore::onKeyUp(uint32_t, uint32_t) {}
void QXgameCore::onChar(uint32_t, uint32_t) {}
void QXgameCore::onTimer(uint32_t) {}
void QXgameCore::flip() {}

bool QXgameCore::createBackBuffer() {
    // Sizes the buffer from the screen's own width, height and depth each time it is made, so a
    // re-activation picks up a changed display.
    auto screen = plat::device_context::for_screen();
    if (!screen) return false;
    const int width = screen->caps(plat::cap_width);
    const int height = screen->caps(plat::cap_height);
    const int bpp = screen->caps(plat::cap_bits_per_pixel);

    plat::dib_desc d;
    d.width = width;
    d.height = -height;  // top-down rows
    plat::bitmap::config config;
    if (bpp == 16) {
        config = plat::bitmap::kRGB_565_Config;
        d.bits_per_pixel = 16;
        d.bitfields = true;
        d.red_mask = plat::kMaskRed565;
        d.green_mask = plat::kMaskGreen565;
        d.blue_mask = plat::kMaskBlue565;
        // Stride times rows: for a 720-pixel row at 16 bits the stride is 1440 bytes, and 480 rows
        // give 691200 bytes.
        d.image_size = static_cast<uint32_t>(plat::dib_stride(width, 16)) * static_cast<uint32_t>(height);
    } else {
        // Any other depth gets a 32-bit buffer; the copy to the window converts.
        config = plat::bitmap::kARGB_8888_Config;
        d.bits_per_pixel = 32;
    }

    // The old buffer goes before the new one is tried, and the recorded size and depth are updated
    // even when a step below fails; on failure there is no back buffer and blitFrame drops frames.
    freeBackBuffer();
    m_screenWidth = width;
    m_screenHeight = height;
    m_bitsPerPixel = bpp;
    m_bitmapConfig = config;
    if (width <= 0 || height <= 0) return false;
    plat::dib_handle dib = plat::create_dib_section(d);
    if (!dib) return false;
    // The bitmap uses the DIB's stride, not width times bytes, so padded rows are addressed
    // correctly.
    m_backBuffer.setConfig(config, width, height, dib->stride());
    if (m_backBuffer.getConfig() == plat::bitmap::kNo_Config) {
        m_backBuffer.reset();
        return false;
    }
    // The bitmap's pixels live inside the DIB; keeping the handle in m_dib ties their lifetimes
    // together.
    m_backBuffer.setPixels(dib->pixels());
    m_dib = std::move(dib);
    return true;
}

void QXgameCore::freeBackBuffer() {
    // The bitmap is reset before the DIB so it never points at released pixels; clearing
    // m_idleShown makes the next idle pass redraw.
    m_backBuffer.reset();
    m_dib.reset();
    m_idleShown.reset();
}

namespace {

// 16-bit RGB565 widened to the 32-bit back buffer's XRGB.
inline uint32_t widen565(uint16_t v) {
    // Alpha is always 0xFF, so the widened pixel is fully opaque.
    return plat::pack_argb(0xFF, plat::r565_to_8(v), plat::g565_to_8(v), plat::b565_to_8(v));
}

}  // namespace

void QXgameCore::copyFrame(const uint16_t* palette, const uint8_t* pixels, int pitch, int x, int y, int width,
                           int height) {
    // Palette indices are masked to 6 bits below, so the palette needs at least 64 entries.
    if (!palette || !pixels || !m_backBuffer.drawable()) return;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || pitch < x + width) return;
    // Everything that would land outside the back buffer is cut off: on a
    // display smaller than 720x480 the picture is clipped, never overrun.
    const int left = m_pictureLeft, top = m_pictureTop;
    // Each source pixel becomes a 2x2 block. On a 720-wide buffer with left 208 and width 256:
    // 720-208=512, the clamp keeps 512 columns and 256 pairs. On a 465-wide buffer: 257 columns,
    // 128 pairs, and the odd last column takes src[128].
    const int dstCols = std::clamp(m_backBuffer.width() - left, 0, 2 * width);
    const int dstRows = std::clamp(m_backBuffer.height() - top, 0, 2 * height);
    if (dstCols == 0 || dstRows == 0) return;
    const int pairs = dstCols / 2;
    const bool wide = m_backBuffer.getConfig() == plat::bitmap::kARGB_8888_Config;
    const size_t rowBytes = static_cast<size_t>(dstCols) * (wide ? 4 : 2);

    // Two destination rows per source row: the first is converted and the second copied from it;
    // an odd dstRows leaves the last source row a single row.
    for (int r = 0; r < dstRows; r += 2) {
        const uint8_t* src = pixels + static_cast<size_t>(y + r / 2) * pitch + x;
        if (wide) {
            uint32_t* dst = m_backBuffer.getAddr32(left, top + r);
            for (int i = 0; i < pairs; ++i) {
                uint32_t v = widen565(palette[src[i] & 63]);
                dst[2 * i] = v;
                dst[2 * i + 1] = v;
            }
            if (dstCols & 1) dst[2 * pairs] = widen565(palette[src[pairs] & 63]);
        } else {
            uint16_t* dst = m_backBuffer.getAddr16(left, top + r);
            for (int i = 0; i < pairs; ++i) {
                // One 32-bit store writes both horizontal copies.
                uint32_t v = palette[src[i] & 63];
                v |= v << 16;
                // memcpy keeps the store free of alignment and aliasing rules; both halves hold
                // the same value, so byte order does not matter.
                std::memcpy(dst + 2 * i, &v, sizeof v);
            }
            if (dstCols & 1) dst[2 * pairs] = palette[src[pairs] & 63];
        }
        if (r + 1 < dstRows) {
            void* second = wide ? static_cast<void*>(m_backBuffer.getAddr32(left, top + r + 1))
                                : static_cast<void*>(m_backBuffer.getAddr16(left, top + r + 1));
            const void* first = wide ? static_cast<const void*>(m_backBuffer.getAddr32(left, top + r))
                                     : static_cast<const void*>(m_backBuffer.getAddr16(left, top + r));
            std::memcpy(second, first, rowBytes);
        }
    }
}

void QXgameCore::blitFrame(const uint16_t* palette, const uint8_t* pixels, int pitch, int x, int y, int width,
                           int height) {
    // Frames reach the window at most every 8 ms; wait before taking the DC.
    uint32_t elapsed = plat::tick_count() - m_lastBlitTime;
    if (elapsed < kMinBlitIntervalMs) plat::sleep_ms(kMinBlitIntervalMs - elapsed);
    // The wait above happens even when there is no back buffer to draw into.
    if (!m_dib) return;
    auto windowDc = plat::device_context::for_window(m_window);
    if (!windowDc) return;
    {
        QXgdiCanvas canvas(*windowDc, m_backBuffer, m_dib);
        // The frame overwrites any idle picture, so the next idle pass must redraw it in full.
        m_idleShown.reset();
        copyFrame(palette, pixels, pitch, x, y, width, height);
        drawOverlays(canvas);
        plat::bit_blt(*windowDc, 0, 0, m_screenWidth, m_screenHeight, canvas.memoryDc(), 0, 0);
        windowDc.reset();  // presents the frame
        // Taken after presenting, so the 8 ms gap runs from the end of the last blit.
        m_lastBlitTime = plat::tick_count();
    }
}

void QXgameCore::drawOverlays(plat::canvas& canvas) {
    canvas.drawBitmap(m_skinControl, static_cast<float>(m_controlRect.left), static_cast<float>(m_controlRect.top));
    canvas.drawBitmap(m_skinAb, static_cast<float>(m_abRect.left), static_cast<float>(m_abRect.top));
    // Last in the list is drawn first, so the first menu ends up on top.
    for (int i = 2; i >= 0; --i) {
        QXmenuList* m = m_menus[i];
        if (m && m->visible) m->draw(canvas);
    }
    if (m_indicatorVisible && m_indicator)
        canvas.drawBitmap(*m_indicator, static_cast<float>(m_indicatorX), static_cast<float>(m_indicatorY));
}

void QXgameCore::doFrame() {
    if (m_emu && !m_paused) {
        // The bridge paces and draws the frame itself; the idle path below only runs without a
        // game or while paused.
        m_emu->doFrame();
        return;
    }
    plat::sleep_ms(kIdleFrameMs);
    refreshIdleScreen();
    flip();
}

void QXgameCore::setActive(bool on) {
    m_active = on ? 1 : 0;
    if (on) {
        // On activation the buffer is rebuilt before the game resumes, so the first resumed frame
        // has somewhere to go.
        createBackBuffer();
        resume();
        return;
    }
    // Controls are released first because, after a focus loss, the finger's own release never
    // arrives and the pad would stay held.
    releaseControls();
    pauseGame();
    freeBackBuffer();
}

void QXgameCore::pauseGame() {
    // m_paused ensures one freeze per pause, matching the single thaw in resume.
    if (m_emu && !m_paused) {
        m_paused = 1;
        m_emu->freeze();
    }
}

void QXgameCore::resume() {
    if (!m_emu || !m_paused) return;
    m_paused = 0;
    // Priority is reapplied only when the bridge's freeze count reached 0 and the game really runs
    // again.
    if (m_emu->thaw()) applyThreadPriority();
}

void QXgameCore::stopGame() {
    // Resuming first leaves m_paused 0 and the machine unfrozen before the bridge is destroyed;
    // with no game both steps do nothing.
    resume();
    m_emu.reset();
}

void QXgameCore::applyThreadPriority() {
    switch (g_settings.Priority) {
        case 0: plat::set_current_thread_priority(plat::thread_priority::normal); break;
        case 1: plat::set_current_thread_priority(plat::thread_priority::above_normal); break;
        case 2: plat::set_current_thread_priority(plat::thread_priority::highest); break;
        // Any other Priority value leaves the thread's priority as it is.
        default: break;
    }
}

void QXgameCore::saveSettings() { saveSettingsToRegistry(g_settings); }

bool QXgameCore::tellsOnStderr() const {
    // Ending on a signal or without a display, no one may be there to close a
    // box, and the program must not wait for it.
    return plat::termination_signal() || plat::display_lost();
}

void QXgameCore::tellPlayer(const std::string& line) {
    if (tellsOnStderr()) {
        // The line goes out with a "lumivex: " prefix, one message per line.
        std::fprintf(stderr, "lumivex: %s\n", line.c_str());
        return;
    }
    plat::message_box(m_window, line, "lumivex", plat::mb_ok | plat::mb_icon_error);
}
