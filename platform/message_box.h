#pragma once
// How a message box looks, for both backends: the dialogs' frame
// (frame_style.h) with the caption and its OK (and Cancel) button in the bar,
// an icon at the left when asked for, and the text wrapped to lie wholly on
// the display, down to the phone's 720x480.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi.h"
#include "platform/types.h"

namespace plat {

// The text's width when the display leaves room, and its font's cell heights.
constexpr int kMessageBoxTextWidth = 440;
constexpr int kMessageBoxFontPixels = 16, kMessageBoxSmallestFontPixels = 10;
// Kept free between the box and the display's edges.
constexpr int kMessageBoxScreenMargin = 8;

struct message_box_line {
    std::u16string text;
    // What the break after the line took out: the spaces it fell on, the
    // "\n", or nothing (a break after "/" or between characters).
    std::u16string dropped;
};

struct message_box_layout {
    irect box;  // screen coordinates; everything below is in the box's own
    irect ok, cancel;  // caption buttons; cancel is empty for OK-only boxes
    irect icon;        // empty without an icon flag
    irect text;        // every line fits its width
    int font_pixels = 0, line_pixels = 0;
    std::u16string caption;  // as shown: ends with "…" when cut to the bar
    std::vector<message_box_line> lines;
    // The text did not fit even in the smallest font: the last line ends
    // with "…" and the rest is not shown.
    bool cut = false;
    uint32_t flags = 0;

    // id_ok or id_cancel for a point on that button (box coordinates), else 0.
    int button_at(int x, int y) const;
};

// Lays the box out on display (screen coordinates), centred over owner when
// there is one, else over the display, and then moved to lie wholly on the
// display. Wraps at spaces, after "/" inside a word too long for a line, else
// between characters; "\n" is a hard break.
message_box_layout lay_out_message_box(std::u16string_view text, std::u16string_view caption, uint32_t flags,
                                       const irect& display, const std::optional<irect>& owner);

// The box's picture: a 32-bit DIB of the box's size, with pressed (id_ok,
// id_cancel or 0) drawn held down. Null when no DIB can be made.
dib_handle paint_message_box(const message_box_layout& l, int pressed = 0);

}  // namespace plat
