#include "platform/sdl/x_errors.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/termination.h"

namespace plat {
namespace {

// The status of a program whose display went away.
constexpr int kDisplayLostStatus = 1;

// Xlib calls this when the connection to the X server is gone and ends the
// program when it returns. It runs in the call that found out, outside any
// signal handler, so the hook may still write files; nothing may touch the
// display again. The saves come before the word on stderr: a stderr that
// blocks (a pipe nobody reads) must not cost them.
int on_display_lost(Display*) {
    run_display_lost_hook();
    std::fputs("lumivex: the connection to the display was lost\n", stderr);
    _exit(kDisplayLostStatus);
}

// Xlib calls this with the connection locked, from whichever thread read the
// error, so it makes no request: the texts come from Xlib's own tables. Seen
// kinds are few (an error, a request), so a set under a mutex does.
int on_protocol_error(Display* d, XErrorEvent* e) {
    static std::mutex m;
    static std::set<std::tuple<int, int, int>> seen;
    {
        std::lock_guard<std::mutex> lock(m);
        if (!seen.emplace(e->error_code, e->request_code, e->minor_code).second) return 0;
    }
    char error[160] = "";
    XGetErrorText(d, e->error_code, error, sizeof error);
    char request[96] = "";
    if (e->request_code < 128) {
        char number[8];
        std::snprintf(number, sizeof number, "%d", e->request_code);
        XGetErrorDatabaseText(d, "XRequest", number, "", request, sizeof request);
    }
    if (!request[0]) std::snprintf(request, sizeof request, "%d.%d", e->request_code, e->minor_code);
    std::fprintf(stderr, "lumivex: the display refused a request (%s, request %s); going on\n", error, request);
    return 0;
}

}  // namespace

void install_x_error_handlers() {
    XSetErrorHandler(on_protocol_error);
    XSetIOErrorHandler(on_display_lost);
}

}  // namespace plat
