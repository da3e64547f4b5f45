#pragma once
// The backend chosen at start-up: where time, the display, the window's
// presentation, native events, message boxes, dialogs and audio come from.
// Without a choice the headless backend is used.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/messages.h"
#include "platform/threads.h"
#include "platform/types.h"

namespace plat {

class bitmap;
class dib_section;
struct dialog_template;

class backend {
public:
    virtual ~backend() = default;
    virtual std::string name() const = 0;

    // Monotonic clock in microseconds; sleeping.
    virtual uint64_t now_us() = 0;
    virtual void sleep_ms(uint32_t ms) = 0;

    virtual int display_width() = 0;
    virtual int display_height() = 0;
    virtual int display_bits_per_pixel() = 0;

    // The top-level window's native side.
    virtual bool create_window(window_handle w, const std::u16string& title, int width, int height) = 0;
    virtual void destroy_window(window_handle w) = 0;
    virtual void show_window(window_handle w, bool visible) = 0;
    virtual void resize_window(window_handle w, int width, int height) = 0;
    // The window class's icon (premultiplied ARGB8888), once the window exists.
    virtual void set_window_icon(window_handle /*w*/, const bitmap& /*icon*/) {}
    // Shows the changed part of the surface (display depth) in the window;
    // the rest shows what earlier presents left there. changed lies inside
    // the surface and is not empty.
    virtual void present(window_handle w, const dib_section& surface, const irect& changed) = 0;

    // Turns native events into posted messages. With wait, blocks until
    // something arrives or timeout_ms passes (kWaitForever: no limit); it may
    // return sooner, and the caller then looks again. Returns false when
    // waiting could never end (nothing can arrive).
    virtual bool pump_events(bool wait, uint32_t timeout_ms) = 0;
    // Wakes a pump_events that waits (called when a message is posted).
    virtual void wake() {}
    // Modifiers (mod_ctrl / mod_alt / mod_shift) held right now.
    virtual uint32_t async_modifiers() = 0;
    virtual window_handle foreground(window_handle main) = 0;

    virtual int message_box(window_handle owner, const std::u16string& text, const std::u16string& caption,
                            uint32_t flags) = 0;
    // Shows a modal dialog; returns once the user dismissed it (the caller
    // then sends msg_close to the dialog procedure).
    virtual void run_dialog(window_handle dlg, int resource_id, const dialog_template& t, int x, int y, int width,
                            int height) = 0;

    virtual std::unique_ptr<audio_device> open_audio(const audio_format& f, audio_callback cb, void* instance) = 0;
};

// Installs b (replacing the current one; the window system is reset). The
// old one goes once no backend_hold holds it.
void use_backend(std::unique_ptr<backend> b);
// The current backend (the headless one when none was chosen), for the
// thread that installs backends: the reference lasts until it installs another.
backend& current_backend();

// The current backend for a call from any thread (a post from the signal
// watcher): while the hold lasts, use_backend waits. Keep it short, and wait
// for nothing under it (the window system's lock least of all).
class backend_hold {
public:
    backend_hold();
    ~backend_hold();
    backend_hold(const backend_hold&) = delete;
    backend_hold& operator=(const backend_hold&) = delete;
    backend& operator*() const { return *b_; }
    backend* operator->() const { return b_; }

private:
    backend* b_;
};

}  // namespace plat
