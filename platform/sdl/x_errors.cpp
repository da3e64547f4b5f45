#include "platform/sdl/x_errors.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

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

// The kinds already said (error, request and minor code, and a bit that marks
// the slot taken), in plain atomics: nothing to make or destroy, so the table
// still serves an error read as the display closes at exit, once every other
// static is gone. Kinds are few; past the table's end each is said again.
std::atomic<uint32_t> g_said[256];
static_assert(std::atomic<uint32_t>::is_always_lock_free);

bool first_of_its_kind(const XErrorEvent& e) {
    const uint32_t kind = 1u << 24 | uint32_t{e.error_code} << 16 | uint32_t{e.request_code} << 8 | e.minor_code;
    for (std::atomic<uint32_t>& slot : g_said) {
        uint32_t there = slot.load();
        while (there == 0 && !slot.compare_exchange_weak(there, kind)) {
        }
        if (there == 0) return true;  // taken now, by this one
        if (there == kind) return false;
    }
    return true;
}

// Xlib calls this with the connection locked, from whichever thread read the
// error, so it makes no request: the texts come from Xlib's own tables.
int on_protocol_error(Display* d, XErrorEvent* e) {
    if (!first_of_its_kind(*e)) return 0;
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
