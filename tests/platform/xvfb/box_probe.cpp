// Shows a message box over the real window and waits for its answer, for
// box_inside.sh:
//   box_probe ok|ok_cancel TEXT
// Prints "box" just before the box goes up and "answer N" when it returns.
// A box ended by a termination signal ends the probe at once with 128 + the
// signal, as it ends the program (1 should the box have given another answer
// than Escape's). Exit 0 after an answer, 2 when the window cannot be made.
#include <cstdio>
#include <cstring>

#include "platform/gdi.h"
#include "platform/sdl_backend.h"
#include "platform/termination.h"
#include "platform/window.h"

using namespace plat;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: box_probe ok|ok_cancel TEXT\n");
        return 2;
    }
    const uint32_t flags = (std::strcmp(argv[1], "ok_cancel") == 0 ? mb_ok_cancel : mb_ok) | mb_icon_error;
    catch_termination_signals();
    auto b = make_sdl_backend();
    if (!b) return 2;
    use_backend(std::move(b));
    window_class wc;
    wc.name = u"LUMIVEX";
    wc.proc = default_window_proc;
    if (!register_window_class(wc)) return 2;
    window_handle w = create_window(u"LUMIVEX", u"lumivex", true);
    if (!w) return 2;
    {
        auto dc = device_context::for_window(w);
        dc->fill_rect({0, 0, 720, 480}, 0x2040A0);
    }
    std::printf("box\n");
    std::fflush(stdout);
    const int answer = message_box(w, argv[2], "lumivex", flags);
    if (const int sig = termination_signal()) {
        const int escape = (flags & mb_ok_cancel) ? id_cancel : id_ok;
        return answer == escape ? 128 + sig : 1;
    }
    std::printf("answer %d\n", answer);
    std::fflush(stdout);
    destroy_window(w);
    return 0;
}
