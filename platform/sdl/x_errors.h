#pragma once
// What the X connection's errors do to the program. Xlib keeps one error
// handler and one I/O-error handler for the whole process, for every
// connection in it (SDL's own, and any other library's), and its defaults end
// the program: a refused request would take the game and its unsaved battery
// RAM with it.

namespace plat {

// Installs the program's two handlers. Called once SDL's video has started:
// SDL sets a handler of its own at start, and later only swaps one in around
// a call and puts the one before it back.
//  - A protocol error (a request the server refused, such as an event sent to
//    a window just destroyed) is said once per kind on stderr and the program
//    goes on: such a request concerns one window, never the game.
//  - A lost connection (the server ended, the session was closed) runs the
//    display-lost hook (termination.h), which saves, and ends the program.
void install_x_error_handlers();

}  // namespace plat
