// Text on the back buffer through GDI; everything else through the canvas.
#include "frontend/gdi_canvas.h"

#include <cmath>
#include <limits>

QXgdiCanvas::QXgdiCanvas(const plat::device_context& windowDc, const plat::bitmap& backBuffer, plat::dib_handle dib)
    : plat::canvas(backBuffer), m_memDc(windowDc.create_compatible()) {
    if (!m_memDc) throw "error";
    m_previous = m_memDc->select_bitmap(std::move(dib));
    m_memDc->set_bk_mode(plat::bk_transparent);
}

QXgdiCanvas::~QXgdiCanvas() {
    if (m_memDc) m_memDc->select_bitmap(std::move(m_previous));
}

namespace {

// Float to int the way a C cast truncates, without the undefined cases.
int truncateToInt(float v) {
    if (!std::isfinite(v)) return 0;
    if (v >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace

void QXgdiCanvas::drawText(const void* text, size_t byteLength, float x, float y, const plat::paint& p) {
    if (!text || byteLength < 2 || !m_memDc) return;
    const size_t units = byteLength / 2;
    if (units > static_cast<size_t>(std::numeric_limits<int>::max())) return;
    const int ix = truncateToInt(x), iy = truncateToInt(y);

    const int saved = m_memDc->save_state();
    plat::font_handle font = createTextFont(truncateToInt(p.getTextSize()), p.isFakeBoldText());
    // Without a font GDI would fall back to its default face at another size;
    // drawing nothing is the honest result.
    if (font) {
        m_memDc->select_font(font);
        // GDI has no alpha: a translucent paint draws opaque.
        m_memDc->set_text_color(p.getColor() & 0xFFFFFF);
        m_memDc->text_out(ix, iy, static_cast<const char16_t*>(text), static_cast<int>(units));
    }
    m_memDc->restore_state(saved);
}

plat::font_handle createTextFont(int height, bool bold) {
    plat::font_desc d;
    d.face = u"宋体";
    d.charset = 1;
    d.height = height;
    d.weight = bold ? 700 : 400;
    d.italic = false;
    return plat::create_font(d);
}

bool measureTextExtent(const char16_t* text, int count, int maxWidth, int* fitCount, int* width, int* height) {
    int fit = 0, w = 0, h = 0;
    bool ok = false;
    auto screen = plat::device_context::for_screen();
    if (screen) {
        const int saved = screen->save_state();
        plat::font_handle font = createTextFont(20, true);
        if (font) {
            screen->select_font(font);
            ok = screen->text_extent(text, count, maxWidth, &fit, &w, &h);
        }
        screen->restore_state(saved);
    }
    if (!ok) fit = w = h = 0;
    if (fitCount) *fitCount = fit;
    if (width) *width = w;
    if (height) *height = h;
    return ok;
}
