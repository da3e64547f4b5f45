#pragma once
// The SDL2 backend (library lumivex_platform_sdl): a 720x480 window titled by
// the program, presented through an RGB565 texture with SDL's software
// renderer, with the window class's icon; mouse buttons act as a pen; focus,
// close and expose become messages; message boxes are ours (message_box.h)
// in a window of their own, dialogs are drawn over the picture
// (dialog_frame.h); audio is SDL's (any driver, including dummy and disk).
#include <memory>

#include "platform/backend.h"

namespace plat {

// Null (with the reason on stderr) when SDL's video cannot start.
std::unique_ptr<backend> make_sdl_backend();

// At start-up: LUMIVEX_BACKEND=headless picks the headless backend;
// otherwise SDL on a real display. False, with what is missing on stderr,
// when SDL cannot start or reaches no display (only its offscreen or dummy
// video drivers): the program then has nowhere to show its window.
// make_sdl_backend itself still starts on the dummy drivers, for tests.
bool choose_backend_from_env();

}  // namespace plat
