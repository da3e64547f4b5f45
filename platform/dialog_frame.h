#pragma once
// How a modal dialog looks in the program's window: a caption bar above the
// template's client area with the title at its left and, at its right, the
// one button that closes the dialog (the phone's caption OK button), then the
// template's items: static texts and icons placed in dialog units.
#include "platform/frame_style.h"
#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/types.h"

namespace plat {

struct dialog_frame {
    irect frame;   // caption and client, in window coordinates
    irect client;  // the template's area
    irect button;  // the close button, in window coordinates
};

// The frame for a dialog whose client area is at (x, y) with the given size,
// in a window of window_width x window_height: the caption goes above the
// client area, and the whole frame is moved to stay inside the window.
dialog_frame place_dialog(int x, int y, int width, int height, int window_width, int window_height);

// Paints the dialog into dst, a 32-bit DIB of the frame's size. An icon item
// shows the icon resource of its id (nothing when it is missing).
void paint_dialog(const dib_handle& dst, const dialog_template& t, const dialog_frame& f, bool button_pressed);

// The window's picture with the dialog over it: a copy of surface (any depth)
// with the painted frame at its place. Null when no DIB can be made.
dib_handle compose_dialog(const dib_section& surface, const dialog_template& t, const dialog_frame& f,
                          bool button_pressed);

}  // namespace plat
