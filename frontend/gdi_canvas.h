#pragma once
// The canvas every frame is drawn with: bitmaps through the canvas, text
// through GDI on a memory DC holding the same back-buffer DIB, so both land
// in the same pixels.
#include <cstddef>
#include <memory>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/gdi.h"

class QXgdiCanvas : public plat::canvas {
public:
    // backBuffer must be the bitmap over dib's pixels.
    QXgdiCanvas(const plat::device_context& windowDc, const plat::bitmap& backBuffer, plat::dib_handle dib);
    ~QXgdiCanvas() override;
    QXgdiCanvas(const QXgdiCanvas&) = delete;
    QXgdiCanvas& operator=(const QXgdiCanvas&) = delete;

    // UTF-16 text, byteLength / 2 units, (x, y) the top-left of the text
    // (truncated). Colour without its alpha, size and fake bold from the
    // paint; no background fill.
    void drawText(const void* text, size_t byteLength, float x, float y, const plat::paint& p) override;

    // The memory DC with the back buffer selected, for the copy to the window.
    plat::device_context& memoryDc() { return *m_memDc; }

private:
    std::unique_ptr<plat::device_context> m_memDc;
    plat::dib_handle m_previous;
};

// The menu font: face "宋体" (any CJK-capable face when missing), weight 700
// or 400. Null when no font can be made.
plat::font_handle createTextFont(int height, bool bold);

// Measures count units of text in the bold 20-pixel font: how many leading
// characters fit in maxWidth and the whole text's size. On failure width
// and height are 0 and false is returned.
bool measureTextExtent(const char16_t* text, int count, int maxWidth, int* fitCount, int* width, int* height);
