// lumivex: picks the backend (SDL, or headless when asked or when SDL cannot
// start), then runs the program's entry.
#include <cstdio>
#include <string>

#include "frontend/app_shell.h"
#include "platform/sdl_backend.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    plat::choose_backend_from_env();
    return WinMain(1, 0, commandLine.c_str(), 1);
}
