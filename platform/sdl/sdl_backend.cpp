#include "platform/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "platform/bitmap.h"
#include "platform/dialog_frame.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/internal.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/sdl/event_wait.h"
#include "platform/sdl/x_errors.h"
#include "platform/termination.h"
#include "platform/text_conv.h"
#include "platform/window.h"

namespace plat {

std::unique_ptr<audio_device> open_sdl_audio(const audio_format& f, audio_callback cb, void* instance);

namespace {

// A box's or dialog's loop looks at least this often for a signal that ends
// the program (the signal's own wake usually comes first), and so does any
// wait while no thread of its own takes the signals.
constexpr uint32_t kLoopCheckMs = 100;

uint32_t mods_from_sdl(Uint16 m) {
    uint32_t r = 0;
    if (m & KMOD_CTRL) r |= mod_ctrl;
    if (m & KMOD_ALT) r |= mod_alt;
    if (m & KMOD_SHIFT) r |= mod_shift;
    return r;
}

// Our key code for an SDL key, with the extended flag as the program's
// keypad rule expects it: the arrow and editing cluster and keypad Enter and
// Divide are extended, the keypad's own keys are not.
uint32_t key_code(const SDL_Keysym& k, bool& extended) {
    extended = false;
    SDL_Keycode c = k.sym;
    if (c >= SDLK_a && c <= SDLK_z) return static_cast<uint32_t>('A' + (c - SDLK_a));
    if (c >= SDLK_0 && c <= SDLK_9) return static_cast<uint32_t>('0' + (c - SDLK_0));
    if (c >= SDLK_F1 && c <= SDLK_F12) return key_f1 + static_cast<uint32_t>(c - SDLK_F1);
    if (c >= SDLK_KP_1 && c <= SDLK_KP_9) return key_numpad0 + 1 + static_cast<uint32_t>(c - SDLK_KP_1);
    switch (c) {
        case SDLK_BACKSPACE: return key_backspace;
        case SDLK_TAB: return key_tab;
        case SDLK_RETURN: return key_enter;
        case SDLK_KP_ENTER: extended = true; return key_enter;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return key_shift;
        case SDLK_LCTRL: return key_control;
        case SDLK_RCTRL: extended = true; return key_control;
        case SDLK_LALT: return key_alt;
        case SDLK_RALT: extended = true; return key_alt;
        case SDLK_PAUSE: return key_pause;
        case SDLK_ESCAPE: return key_escape;
        case SDLK_SPACE: return key_space;
        case SDLK_PAGEUP: extended = true; return key_page_up;
        case SDLK_PAGEDOWN: extended = true; return key_page_down;
        case SDLK_END: extended = true; return key_end;
        case SDLK_HOME: extended = true; return key_home;
        case SDLK_LEFT: extended = true; return key_left;
        case SDLK_UP: extended = true; return key_up;
        case SDLK_RIGHT: extended = true; return key_right;
        case SDLK_DOWN: extended = true; return key_down;
        case SDLK_INSERT: extended = true; return key_insert;
        case SDLK_DELETE: extended = true; return key_delete;
        case SDLK_KP_0: return key_numpad0;
        case SDLK_KP_MULTIPLY: return key_multiply;
        case SDLK_KP_PLUS: return key_add;
        case SDLK_KP_MINUS: return key_subtract;
        case SDLK_KP_PERIOD: return key_decimal;
        case SDLK_KP_DIVIDE: extended = true; return key_divide;
        case SDLK_NUMLOCKCLEAR: extended = true; return key_num_lock;
        default: return 0;
    }
}

// Shown, and neither hidden nor minimised.
bool on_screen(SDL_Window* w) {
    return (SDL_GetWindowFlags(w) & (SDL_WINDOW_SHOWN | SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == SDL_WINDOW_SHOWN;
}

// SDL's drivers that draw into nothing (defined with the backend's choice).
bool shows_nothing(const char* driver);

// A message box's own borderless window, showing its painted picture
// through a software renderer.
struct box_window {
    SDL_Window* win = nullptr;
    SDL_Renderer* ren = nullptr;
    SDL_Texture* tex = nullptr;

    ~box_window() { close(); }

    // Titled by the caption, so that window tools find it by name; modal for
    // the main window when there is one, raised and given the keyboard.
    bool open(const message_box_layout& l, const std::u16string& caption, SDL_Window* parent) {
        const irect& b = l.box;
        win = SDL_CreateWindow(to_utf8(caption).c_str(), b.left, b.top, b.width(), b.height(),
                               SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
        if (win) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
        if (ren) {
            tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, b.width(), b.height());
        }
        if (!tex) {
            close();
            return false;
        }
        if (parent) SDL_SetWindowModalFor(win, parent);
        SDL_ShowWindow(win);
        SDL_RaiseWindow(win);
        SDL_SetWindowInputFocus(win);
        return true;
    }

    void show(const message_box_layout& l, int pressed) {
        dib_handle picture = paint_message_box(l, pressed);
        if (!picture || !tex) return;
        SDL_UpdateTexture(tex, nullptr, picture->pixels(), picture->stride());
        SDL_RenderClear(ren);
        SDL_RenderCopy(ren, tex, nullptr, nullptr);
        SDL_RenderPresent(ren);
    }

    void close() {
        if (tex) SDL_DestroyTexture(tex);
        if (ren) SDL_DestroyRenderer(ren);
        if (win) SDL_DestroyWindow(win);
        tex = nullptr;
        ren = nullptr;
        win = nullptr;
    }
};

class sdl_backend final : public backend {
public:
    sdl_backend() : start_(std::chrono::steady_clock::now()) {}

    bool init() {
        // A click on an inactive window still reaches the program (touch).
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // The program's own handlers end it (plat::catch_termination_signals).
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            std::fprintf(stderr, "lumivex: SDL video cannot start: %s\n", SDL_GetError());
            return false;
        }
        waiter_ = std::make_unique<sdl_event_wait>();
        // Installed once SDL has its display open, so that it is ours that runs.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "x11") == 0) {
            install_x_error_handlers();
            // SDL would keep window surfaces in an OpenGL texture; without a GPU
            // that is Mesa's software GL, which cost more than all of our own
            // drawing. X11's shared-memory images show them directly.
            SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        }
        return true;
    }

    ~sdl_backend() override {
        drop_window();
        SDL_Quit();
    }

    std::string name() const override { return "sdl"; }

    uint64_t now_us() override {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count());
    }

    void sleep_ms(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    int display_width() override { return 720; }
    int display_height() override { return 480; }
    int display_bits_per_pixel() override { return 16; }

    bool create_window(window_handle w, const std::u16string& title, int width, int height) override {
        if (win_) return false;
        win_ = SDL_CreateWindow(to_utf8(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_HIDDEN);
        if (!win_) {
            std::fprintf(stderr, "lumivex: cannot create the window: %s\n", SDL_GetError());
            return false;
        }
        // The window's own surface unless asked for a renderer (or there is no
        // surface to be had): the picture is converted into it and only the
        // part that changed is shown.
        const char* accel = std::getenv("LUMIVEX_SDL_ACCEL");
        if (accel && accel[0] == '1') ren_ = SDL_CreateRenderer(win_, -1, 0);
        if (!ren_ && !SDL_GetWindowSurface(win_)) ren_ = SDL_CreateRenderer(win_, -1, 0);
        if (!ren_ && !SDL_GetWindowSurface(win_)) {
            std::fprintf(stderr, "lumivex: cannot draw in the window: %s\n", SDL_GetError());
            drop_window();
            return false;
        }
        waiter_->attach(win_);
        main_ = w;
        width_ = width;
        height_ = height;
        return true;
    }

    void destroy_window(window_handle w) override {
        if (w == main_) drop_window();
    }

    void show_window(window_handle w, bool visible) override {
        if (w != main_ || !win_) return;
        if (visible) {
            SDL_ShowWindow(win_);
            SDL_RaiseWindow(win_);
            focused_ = true;  // a shown window has the user until told otherwise
        } else {
            SDL_HideWindow(win_);
        }
    }

    void resize_window(window_handle w, int width, int height) override {
        if (w != main_ || !win_) return;
        width_ = width;
        height_ = height;
        SDL_SetWindowSize(win_, width, height);
    }

    void set_window_icon(window_handle w, const bitmap& icon) override {
        if (w != main_ || !win_ || !icon.drawable() || icon.getConfig() != bitmap::kARGB_8888_Config) return;
        // SDL wants straight alpha; the bitmap holds premultiplied pixels.
        std::vector<uint32_t> px(static_cast<size_t>(icon.width()) * icon.height());
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const uint32_t p = *icon.getAddr32(x, y);
                const uint32_t a = get_a(p);
                auto un = [a](uint32_t c) { return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
                px[static_cast<size_t>(y) * icon.width() + x] = pack_argb(a, un(get_r(p)), un(get_g(p)), un(get_b(p)));
            }
        }
        SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), icon.width(), icon.height(), 32,
                                                               icon.width() * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surf) return;
        SDL_SetWindowIcon(win_, surf);
        SDL_FreeSurface(surf);
    }

    void present(window_handle w, const dib_section& s, const irect& changed) override {
        if (w != main_ || !win_) return;
        const Uint32 fmt = s.bits_per_pixel() == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_ARGB8888;
        const int bpp = s.bits_per_pixel() / 8;
        const irect whole{0, 0, s.width(), s.height()};
        if (ren_) {
            irect r = changed;
            if (!tex_ || tex_w_ != s.width() || tex_h_ != s.height() || tex_fmt_ != fmt) {
                if (tex_) SDL_DestroyTexture(tex_);
                tex_ = SDL_CreateTexture(ren_, fmt, SDL_TEXTUREACCESS_STREAMING, s.width(), s.height());
                tex_w_ = s.width();
                tex_h_ = s.height();
                tex_fmt_ = fmt;
                if (!tex_) return;
                r = whole;
            }
            const SDL_Rect sr{r.left, r.top, r.width(), r.height()};
            const auto* from = static_cast<const uint8_t*>(s.pixels()) + static_cast<size_t>(r.top) * s.stride() +
                               static_cast<size_t>(r.left) * bpp;
            SDL_UpdateTexture(tex_, &sr, from, s.stride());
            ++presents_;
            redraw();
            return;
        }
        SDL_Surface* surf = SDL_GetWindowSurface(win_);
        if (!surf) return;
        // A new window surface (the window was resized) holds nothing yet.
        irect r = surf == shown_ ? changed : whole;
        r.right = std::min(r.right, surf->w);
        r.bottom = std::min(r.bottom, surf->h);
        if (r.empty()) return;
        if (SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) != 0) return;
        const auto* from = static_cast<const uint8_t*>(s.pixels()) + static_cast<size_t>(r.top) * s.stride() +
                           static_cast<size_t>(r.left) * bpp;
        auto* to = static_cast<uint8_t*>(surf->pixels) + static_cast<size_t>(r.top) * surf->pitch +
                   static_cast<size_t>(r.left) * surf->format->BytesPerPixel;
        const int converted =
            SDL_ConvertPixels(r.width(), r.height(), fmt, from, s.stride(), surf->format->format, to, surf->pitch);
        if (SDL_MUSTLOCK(surf)) SDL_UnlockSurface(surf);
        if (converted != 0) return;
        shown_ = surf;
        const SDL_Rect sr{r.left, r.top, r.width(), r.height()};
        SDL_UpdateWindowSurfaceRects(win_, &sr, 1);
        ++presents_;
    }

    bool pump_events(bool wait, uint32_t timeout_ms) override {
        SDL_Event e;
        // With no thread to take the signals, one may land on any thread and
        // wake nobody: the wait ends often enough to look (termination.h).
        if (wait && termination_unwatched()) timeout_ms = std::min(timeout_ms, kLoopCheckMs);
        if (wait && waiter_->wait(e, timeout_ms)) handle(e);
        while (SDL_PollEvent(&e)) handle(e);
        return true;
    }

    void wake() override {
        if (waiter_) waiter_->wake();
    }

    uint32_t async_modifiers() override { return mods_from_sdl(static_cast<Uint16>(SDL_GetModState())); }

    window_handle foreground(window_handle main) override { return (win_ && focused_ && main == main_) ? main : 0; }

    // Our own box in a window of its own, run by its own loop, so that it
    // wraps to the screen and a signal still ends the program at once.
    int message_box(window_handle owner, const std::u16string& text, const std::u16string& caption,
                    uint32_t flags) override {
        const int answer = show_box(owner, text, caption, flags);
        if (answer) return answer;
        // No way to show it (no display): the text still reaches the user.
        std::string t = to_utf8(text), c = to_utf8(caption);
        std::fprintf(stderr, "%s%s%s\n", c.c_str(), c.empty() ? "" : ": ", t.c_str());
        return id_ok;
    }

    // The dialog is drawn over the window's picture, as the phone does, and
    // runs its own modal loop: the close button and Enter answer OK, Escape
    // answers Cancel, closing the window dismisses it. Focus changes still
    // reach the main window's queue.
    void run_dialog(window_handle dlg, int, const dialog_template& t, int x, int y, int width,
                    int height) override {
        dib_handle surface = main_ ? window_surface(main_) : nullptr;
        if (!surface || !win_) {
            show_dialog_text(t);
            return;
        }
        const dialog_frame f = place_dialog(x, y, width, height, surface->width(), surface->height());
        bool pressed = false;
        held_ = 0;  // the dialog has the pointer now; the main window let go (msg_cancel_mode)
        auto show = [&] {
            if (dib_handle picture = compose_dialog(*surface, t, f, pressed))
                present(main_, *picture, {0, 0, picture->width(), picture->height()});
        };
        auto answer = [&](uintptr_t id) { send_message(dlg, msg_command, id, 0); };
        show();
        // A signal that ends the program ends the dialog too.
        while (!detail::dialog_ended(dlg) && !termination_signal()) {
            SDL_Event e;
            if (!waiter_->wait(e, kLoopCheckMs)) continue;
            bool leave = false;
            switch (e.type) {
                case SDL_MOUSEBUTTONDOWN:
                    if (e.button.button == SDL_BUTTON_LEFT && f.button.contains(e.button.x, e.button.y)) {
                        pressed = true;
                        show();
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (e.button.button == SDL_BUTTON_LEFT && pressed) {
                        pressed = false;
                        show();
                        if (f.button.contains(e.button.x, e.button.y)) answer(id_ok);
                    }
                    break;
                case SDL_KEYDOWN:
                    if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) answer(id_ok);
                    if (e.key.keysym.sym == SDLK_ESCAPE) answer(id_cancel);
                    break;
                case SDL_QUIT:
                    leave = true;
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                        leave = true;
                    } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                        show();
                    } else {
                        handle(e);  // focus changes
                    }
                    break;
                default:
                    break;
            }
            if (leave) {
                // The window's own close comes once the dialog is gone.
                SDL_PushEvent(&e);
                break;
            }
        }
        present(main_, *surface, {0, 0, surface->width(), surface->height()});
    }

    std::unique_ptr<audio_device> open_audio(const audio_format& f, audio_callback cb, void* instance) override {
        return open_sdl_audio(f, cb, instance);
    }

    int presents() const { return presents_; }

private:
    // Without a window to draw in, the dialog's words still reach the user.
    void show_dialog_text(const dialog_template& t) {
        std::u16string text;
        for (const dialog_item& it : t.items) {
            if (it.kind != dialog_item::static_text || it.text.empty()) continue;
            if (!text.empty()) text += u'\n';
            text += it.text;
        }
        if (!show_box(main_, text, t.caption, mb_ok | mb_icon_info))
            std::fprintf(stderr, "%s\n%s\n", to_utf8(t.caption).c_str(), to_utf8(text).c_str());
    }

    // The answer a box gets when it goes without one: as Escape.
    static int escape_answer(uint32_t flags) { return (flags & mb_ok_cancel) ? id_cancel : id_ok; }

    // Shows the box (message_box.h) and runs it until answered: a left click
    // on OK or Cancel, Return (OK), Escape or closing it (Cancel, or OK for
    // an OK-only box). A signal that ends the program ends the box at once,
    // without a word: the text is in the program's log, and stderr may block
    // before the exit save. 0 when no window can show it.
    int show_box(window_handle owner, const std::u16string& text, const std::u16string& caption, uint32_t flags) {
        if (termination_signal()) return escape_answer(flags);
        if (shows_nothing(SDL_GetCurrentVideoDriver())) return 0;
        const bool over_main = win_ && owner && owner == main_;
        const int index = win_ ? std::max(SDL_GetWindowDisplayIndex(win_), 0) : 0;
        SDL_Rect bounds;
        if (SDL_GetDisplayUsableBounds(index, &bounds) != 0 && SDL_GetDisplayBounds(index, &bounds) != 0) return 0;
        const irect display{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
        std::optional<irect> over;
        if (over_main && on_screen(win_)) {
            int x = 0, y = 0, w = 0, h = 0;
            SDL_GetWindowPosition(win_, &x, &y);
            SDL_GetWindowSize(win_, &w, &h);
            over = irect{x, y, x + w, y + h};
        }
        const message_box_layout l = lay_out_message_box(text, caption, flags, display, over);
        box_window box;
        if (!box.open(l, caption, over_main ? win_ : nullptr)) return 0;
        waiter_->attach(box.win);
        held_ = 0;  // the box has the pointer now; the main window let go (msg_cancel_mode)

        const Uint32 box_id = SDL_GetWindowID(box.win);
        const Uint32 main_id = win_ ? SDL_GetWindowID(win_) : 0;
        int pressed = 0, answer = 0;
        box.show(l, pressed);
        while (!answer) {
            if (termination_signal()) {
                answer = escape_answer(flags);
                break;
            }
            SDL_Event e;
            if (!waiter_->wait(e, kLoopCheckMs)) continue;
            switch (e.type) {
                case SDL_MOUSEBUTTONDOWN:
                    if (e.button.windowID == box_id && e.button.button == SDL_BUTTON_LEFT) {
                        pressed = l.button_at(e.button.x, e.button.y);
                        if (pressed) box.show(l, pressed);
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (e.button.button == SDL_BUTTON_LEFT && pressed) {
                        const bool on = e.button.windowID == box_id && l.button_at(e.button.x, e.button.y) == pressed;
                        if (on) answer = pressed;
                        pressed = 0;
                        box.show(l, pressed);
                    }
                    break;
                case SDL_KEYDOWN:
                    // Whichever window has the keyboard: the box is modal.
                    if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) answer = id_ok;
                    if (e.key.keysym.sym == SDLK_ESCAPE) answer = escape_answer(flags);
                    break;
                case SDL_QUIT:
                    // The program's own close comes once the box is gone.
                    SDL_PushEvent(&e);
                    answer = escape_answer(flags);
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.windowID == box_id) {
                        if (e.window.event == SDL_WINDOWEVENT_CLOSE) answer = escape_answer(flags);
                        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) box.show(l, pressed);
                    } else if (e.window.windowID == main_id) {
                        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                            SDL_PushEvent(&e);
                            answer = escape_answer(flags);
                        } else {
                            handle(e);  // focus changes, the main window's own redraw
                        }
                    }
                    break;
                default:
                    break;
            }
        }
        box.close();
        // Without a window manager the keyboard would stay with the box that
        // went. Only a window still on screen can take it (X refuses the focus
        // to an unmapped one).
        if (over && !termination_signal() && on_screen(win_)) {
            SDL_RaiseWindow(win_);
            SDL_SetWindowInputFocus(win_);
        }
        return answer;
    }

    void drop_window() {
        if (tex_) SDL_DestroyTexture(tex_);
        if (ren_) SDL_DestroyRenderer(ren_);
        if (win_) SDL_DestroyWindow(win_);
        tex_ = nullptr;
        ren_ = nullptr;
        win_ = nullptr;
        shown_ = nullptr;
        main_ = 0;
        focused_ = false;
        held_ = 0;
    }

    // Shows the whole picture again (the window was exposed).
    void redraw() {
        if (ren_) {
            if (!tex_) return;
            SDL_RenderClear(ren_);
            SDL_RenderCopy(ren_, tex_, nullptr, nullptr);
            SDL_RenderPresent(ren_);
        } else if (dib_handle s = main_ ? window_surface(main_) : nullptr) {
            present(main_, *s, {0, 0, s->width(), s->height()});
        }
    }

    uint32_t pen_flags() const {
        uint32_t f = held_;
        uint32_t m = mods_from_sdl(static_cast<Uint16>(SDL_GetModState()));
        if (m & mod_ctrl) f |= pen_ctrl;
        if (m & mod_shift) f |= pen_shift;
        return f;
    }

    intptr_t point(int x, int y) const {
        x = x < 0 ? 0 : x >= width_ ? width_ - 1 : x;
        y = y < 0 ? 0 : y >= height_ ? height_ - 1 : y;
        return make_point_param(x, y);
    }

    static uint32_t button_bit(Uint8 b) {
        return b == SDL_BUTTON_LEFT ? pen_left : b == SDL_BUTTON_MIDDLE ? pen_middle : b == SDL_BUTTON_RIGHT ? pen_right : 0u;
    }

    void handle(const SDL_Event& e) {
        if (waiter_->take_if_wake(e)) return;
        if (!main_) return;
        switch (e.type) {
            case SDL_QUIT:
                post_message(main_, msg_close, 0, 0);
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        if (!focused_) post_message(main_, msg_set_focus, 0, 0);
                        focused_ = true;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        if (focused_) post_message(main_, msg_kill_focus, 0, 0);
                        focused_ = false;
                        held_ = 0;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                        redraw();
                        invalidate_window(main_);
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        post_message(main_, msg_close, 0, 0);
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN: {
                uint32_t bit = button_bit(e.button.button);
                if (!bit) break;
                held_ |= bit;
                uint32_t msg = bit == pen_left ? msg_left_down : bit == pen_right ? msg_right_down : msg_middle_down;
                post_message(main_, msg, pen_flags(), point(e.button.x, e.button.y));
                break;
            }
            case SDL_MOUSEBUTTONUP: {
                uint32_t bit = button_bit(e.button.button);
                if (!bit || !(held_ & bit)) break;  // a release whose press went elsewhere
                held_ &= ~bit;
                uint32_t msg = bit == pen_left ? msg_left_up : bit == pen_right ? msg_right_up : msg_middle_up;
                post_message(main_, msg, pen_flags(), point(e.button.x, e.button.y));
                break;
            }
            case SDL_MOUSEMOTION:
                // A pen: no hover, only drags.
                if (held_) post_message(main_, msg_pen_move, pen_flags(), point(e.motion.x, e.motion.y));
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                bool ext = false;
                uint32_t code = key_code(e.key.keysym, ext);
                if (!code) break;
                // The modifiers as they were at this key, not when we get round to it.
                detail::post_message_with_mods(main_, e.type == SDL_KEYDOWN ? msg_key_down : msg_key_up, code,
                                               ext ? static_cast<intptr_t>(kKeyExtendedBit) : 0,
                                               mods_from_sdl(e.key.keysym.mod));
                break;
            }
            default:
                break;
        }
    }

    std::chrono::steady_clock::time_point start_;
    SDL_Window* win_ = nullptr;
    SDL_Renderer* ren_ = nullptr;
    SDL_Texture* tex_ = nullptr;
    SDL_Surface* shown_ = nullptr;  // the window surface the last present went to
    int tex_w_ = 0, tex_h_ = 0;
    Uint32 tex_fmt_ = 0;
    int width_ = 720, height_ = 480;
    window_handle main_ = 0;
    bool focused_ = false;
    uint32_t held_ = 0;
    std::unique_ptr<sdl_event_wait> waiter_;
    int presents_ = 0;
};

}  // namespace

std::unique_ptr<backend> make_sdl_backend() {
    auto b = std::make_unique<sdl_backend>();
    if (!b->init()) return nullptr;
    return b;
}

namespace {

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// SDL starts its offscreen driver where no display can be reached (over SSH,
// on a console, in CI) and its dummy ones when told to: both draw into
// nothing, so the program would run on with no window to show.
bool shows_nothing(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                      std::strcmp(driver, "evdev") == 0);
}

void report_no_display(const char* driver) {
    std::string why;
    if (driver) why = std::string("SDL has only its \"") + driver + "\" video driver, which shows nothing";
    else why = "SDL's video cannot start";
    if (env_set("SDL_VIDEODRIVER")) {
        why += std::string("; SDL_VIDEODRIVER is \"") + std::getenv("SDL_VIDEODRIVER") + "\"";
    } else if (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) {
        why += "; DISPLAY and WAYLAND_DISPLAY are not set";
    } else {
        why += "; the display in DISPLAY or WAYLAND_DISPLAY cannot be reached";
    }
    std::fprintf(stderr,
                 "lumivex: no display to open the window on (%s).\n"
                 "lumivex: start it in a graphical session, or under a virtual X server (xvfb-run).\n",
                 why.c_str());
}

}  // namespace

bool choose_backend_from_env() {
    const char* want = std::getenv("LUMIVEX_BACKEND");
    if (want && std::strcmp(want, "headless") == 0) {
        use_headless();
        return true;
    }
    auto b = make_sdl_backend();
    if (!b) {
        report_no_display(nullptr);
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (shows_nothing(driver)) {
        report_no_display(driver);
        return false;  // b goes, and SDL with it
    }
    use_backend(std::move(b));
    return true;
}

}  // namespace plat
