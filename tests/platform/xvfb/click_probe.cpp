// Opens the real window and waits for one left click; prints where it landed.
// Exit 0 after a click, 1 when none came within the time allowed, 2 when
// the window cannot be made.
#include <cstdio>
#include <cstdlib>

#include "platform/gdi.h"
#include "platform/sdl_backend.h"
#include "platform/window.h"

using namespace plat;

// Expected coordinates are taken from argv[1] and argv[2] only when at least two arguments follow
// the program name. Otherwise both stay -1, and a release anywhere counts.
int main(int argc, char** argv) {
    int expect_x = argc > 2 ? std::atoi(argv[1]) : -1;
    int expect_y = argc > 2 ? std::atoi(argv[2]) : -1;
    auto b = make_sdl_backend();
    if (!b) return 2;
    use_backend(std::move(b));
    bool down = false;
    int result = 1;
    window_class wc;
    wc.name = u"LUMIVEX";
    // The procedure captures down, result and the expected position by reference, so it reports
    // straight into main's locals. The message loop below ends once any branch posts a quit.
    wc.proc = [&](window_handle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        switch (m) {
            case msg_left_down:
                down = (wp & pen_left) != 0;
                std::printf("down %d %d\n", param_x(lp), param_y(lp));
                break;
            case msg_left_up:
                std::printf("up %d %d\n", param_x(lp), param_y(lp));
                // A release counts only after a press that had the left button bit set. A release
                // at the wrong position still quits, but result stays 1.
                if (down && (expect_x < 0 || (param_x(lp) == expect_x && param_y(lp) == expect_y))) result = 0;
                if (down) post_quit_message(0);
                break;
            case msg_timer:
                std::printf("no click arrived\n");
                post_quit_message(1);
                break;
            default:
                return default_window_proc(w, m, wp, lp);
        }
        std::fflush(stdout);
        return 0;
    };
    if (!register_window_class(wc)) return 2;
    window_handle w = create_window(u"LUMIVEX", u"lumivex", true);
    if (!w) return 2;
    {
        auto dc = device_context::for_window(w);
        dc->fill_rect({0, 0, 720, 480}, 0x2040A0);
    }
    // If no release has quit the loop by the time a msg_timer arrives, the probe prints its notice
    // and quits, and result is still 1.
    set_timer(w, 1000, 20000);
    std::printf("ready\n");
    std::fflush(stdout);
    message m;
    while (get_message(m)) dispatch_message(m);
    destroy_window(w);
    return result;
}
