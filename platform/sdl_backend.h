#pragma once
// The SDL2 backend (library lumivex_platform_sdl): a 720x480 window titled by
// the program, presented through an RGB565 texture with SDL's software
// renderer, with the window class's icon; mouse buttons act as a pen; focus,
// close and expose become messages; message boxes are SDL's, dialogs are
// drawn over the picture (dialog_frame.h); audio is SDL's (any driver,
// including dummy and disk).
#include <memory>

#include "platform/backend.h"

namespace plat {

// Null (with the reason on stderr) when SDL's video cannot start.
std::unique_ptr<backend> make_sdl_backend();

// At start-up: LUMIVEX_BACKEND=headless picks the headless backend;
// otherwise SDL, falling back to headless when SDL cannot start. Returns the
// chosen backend's name.
std::string choose_backend_from_env();

}  // namespace plat
