#pragma once
// The look that dialogs and message boxes share: the light client card under
// an accent-blue caption bar with its title in white bold at the left, a dark
// blue border, and the caption's buttons at the right of the bar.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi.h"
#include "platform/types.h"

namespace plat {

constexpr int kDialogCaptionPixels = 26;
constexpr int kCaptionButtonWidth = 40, kCaptionButtonHeight = 18, kCaptionButtonMargin = 5;
// Where the title starts in the bar.
constexpr int kCaptionTitleLeft = 8;
// The title's cell height, bold.
constexpr int kCaptionTitlePixels = kDialogCaptionPixels * 5 / 8;

constexpr uint32_t kFrameClient = 0xF4F5F8;  // the program's light menu card
constexpr uint32_t kFrameInk = 0x1C2029;
constexpr uint32_t kFrameBorder = 0x1D55A6;

font_handle frame_font(const std::u16string& face, int height, int weight);

// Paints the card, the caption bar (down to caption_bottom) and the border of
// frame into d, with dc drawing into d; coordinates are d's.
void paint_frame_chrome(dib_section& d, device_context& dc, const irect& frame, int caption_bottom);

// A caption button's face, border and label in the font selected in dc.
void paint_caption_button(device_context& dc, const irect& r, std::u16string_view label, bool pressed);

// Text in a cell of r's height, vertically centred, at r's left or centred
// in its width, in the font and colour selected in dc.
void text_in(device_context& dc, std::u16string_view text, const irect& r, bool centred);

}  // namespace plat
