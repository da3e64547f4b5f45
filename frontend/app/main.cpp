// lumivex: picks the backend (SDL on a display, or headless when asked),
// then runs the program's entry. With no display and no request for the
// headless backend it says what is missing and ends with status 1: running
// on with nothing on screen would look like a hang.
#include <string>

#include "frontend/app_shell.h"
#include "platform/sdl_backend.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    if (!plat::choose_backend_from_env()) return 1;
    return WinMain(1, 0, commandLine.c_str(), 1);
}
