// lumivex: catches the signals that end it, picks the backend (SDL on a
// display, or headless when asked), then runs the program's entry. With no
// display and no request for the headless backend it says what is missing and
// ends with status 1: running on with nothing on screen would look like a hang.
#include <cstdio>
#include <string>

#include "frontend/app_shell.h"
#include "host/program_folder.h"
#include "platform/registry.h"
#include "platform/sdl_backend.h"
#include "platform/termination.h"

namespace {

// "lumivex game.nes" would otherwise open a window with no game and no word of why.
void sayArgumentsIgnored() {
    std::fprintf(stderr,
                 "lumivex: the program takes no arguments and ignores them; games go in %s and are opened from "
                 "its ROM list (MENU, then open game)\n",
                 rom_folder(program_folder()).c_str());
}

int run(int argc, char** argv) {
    if (argc > 1) sayArgumentsIgnored();
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    if (!plat::choose_backend_from_env()) return 1;
    // The settings file is read now, so that what it has to say about itself
    // comes at the start, not on the way out before the battery RAM is saved.
    plat::registry();
    const int status = WinMain(1, 0, commandLine.c_str(), 1);
    // The settings went out before the game's battery RAM; why they could not
    // is said only now that the battery RAM is written too.
    plat::say_registry_failure();
    // Ended by a signal: say so in the status, as the shell's convention is.
    if (const int sig = plat::termination_signal()) return 128 + sig;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // First of all: a signal from here on ends the program as EXIT does.
    plat::catch_termination_signals();
    const int status = run(argc, argv);
    // The thread that takes the signals posts messages: it ends before the
    // statics it reaches do.
    plat::stop_termination_watch();
    return status;
}
