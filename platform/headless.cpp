/*
 * A backend with no real display. Time is a virtual clock that moves by a fixed step on each read
 * and jumps on sleeps and timed waits; presents copy the changed area into a kept frame that can
 * be read back; message boxes and dialogs are laid out, painted into bitmaps and recorded,
 * answering with a preset value. Foreground changes, injected keys and pen input become posted
 * messages. use_headless installs a fresh instance and resets shell, resource, orientation, fault
 * and audio state so each run starts alike.
 */
#include "platform/headless.h"

#include <cstring>

#include "platform/dialog_frame.h"
#include "platform/faults.h"
#include "platform/gdi.h"
#include "platform/internal.h"
#include "platform/phone_shell.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace plat {

headless_backend::headless_backend() = default;

// Every read advances the clock by read_step_.
uint64_t headless_backend::now_us() { return now_ += read_step_.load(); }

// Sleeps never block: they advance the clock and count the time and the calls.
void headless_backend::sleep_ms(uint32_t ms) {
    now_ += static_cast<uint64_t>(ms) * 1000;
    slept_ms_ += ms;
    ++sleeps_;
}

bool headless_backend::create_window(window_handle, const std::u16string&, int, int) { return true; }

void headless_backend::destroy_window(window_handle w) {
    if (fg_ == w) fg_ = 0;
}

void headless_backend::show_window(window_handle w, bool visible) {
    // The first window shown becomes foreground unless set_foreground was called.
    if (visible && !fg_set_) fg_ = w;
}

// The kept frame is reallocated and zeroed when the stride or size changes; then only the changed
// rows and columns are copied, so pixels outside changed keep what an earlier present left.
void headless_backend::present(window_handle, const dib_section& surface, const irect& changed) {
    ++presents_;
    last_area_ = changed;
    if (last_stride_ != surface.stride() || last_.size() != surface.size_bytes()) {
        last_stride_ = surface.stride();
        last_.assign(surface.size_bytes(), 0);
    }
    const auto* p = static_cast<const uint8_t*>(surface.pixels());
    const size_t bpp = static_cast<size_t>(surface.bits_per_pixel() / 8);
    const size_t from = static_cast<size_t>(changed.left) * bpp, bytes = static_cast<size_t>(changed.width()) * bpp;
    for (int y = changed.top; y < changed.bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(last_stride_);
        std::memcpy(last_.data() + row + from, p + row + from, bytes);
    }
}

uint16_t headless_backend::present_pixel16(int x, int y) const {
    size_t off = static_cast<size_t>(y) * last_stride_ + static_cast<size_t>(x) * 2;
    // Coordinates outside the kept frame read as 0.
    if (x < 0 || y < 0 || off + 2 > last_.size()) return 0;
    uint16_t v;
    std::memcpy(&v, last_.data() + off, 2);
    return v;
}

// Non-waiting pumps succeed at once. A waiting pump first runs the idle hook and succeeds if it
// queued messages; a timed wait advances the clock by the whole timeout; an endless wait with
// nothing to do counts as starved and returns false instead of blocking.
bool headless_backend::pump_events(bool wait, uint32_t timeout_ms) {
    if (!wait) return true;
    if (idle_) {
        size_t before = detail::queued_message_count();
        idle_();
        if (detail::queued_message_count() != before) return true;
    }
    if (timeout_ms != kWaitForever) {
        // Waiting for a timer: the virtual clock jumps to it.
        now_ += static_cast<uint64_t>(timeout_ms) * 1000;
        return true;
    }
    ++starved_;
    return false;
}

window_handle headless_backend::foreground(window_handle) { return fg_; }

// The box is placed over the owner only when it is visible and its rect is known, otherwise on the
// display; box_answer_ is returned as the choice.
int headless_backend::message_box(window_handle owner, const std::u16string& text, const std::u16string& caption,
                                  uint32_t flags) {
    std::optional<irect> over;
    irect rc;
    if (owner && is_window_visible(owner) && get_window_rect(owner, rc)) over = rc;
    message_box_layout l = lay_out_message_box(text, caption, flags, {0, 0, width_, height_}, over);
    dib_handle picture = paint_message_box(l);
    boxes_.push_back({owner, text, caption, flags, std::move(l), std::move(picture)});
    return box_answer_;
}

void headless_backend::run_dialog(window_handle dlg, int resource_id, const dialog_template& t, int x, int y,
                                  int width, int height) {
    const dialog_frame f = place_dialog(x, y, width, height, width_, height_);
    // A 32-bit top-down bitmap the size of the placed frame.
    dib_handle picture = create_dib_section({f.frame.width(), -f.frame.height(), 32});
    paint_dialog(picture, t, f, false);
    if (dialog_hook_) dialog_hook_(dlg);
    // rc starts as the requested placement and is read after dialog_hook_ runs, so the record
    // reflects where the hook left the dialog.
    irect rc{x, y, x + width, y + height};
    get_window_rect(dlg, rc);
    dialogs_.push_back({dlg, resource_id, t.caption, rc.left, rc.top, rc.width(), rc.height(), picture});
}

void headless_backend::set_window_icon(window_handle, const bitmap& icon) { icon_ = icon; }

std::unique_ptr<audio_device> headless_backend::open_audio(const audio_format& f, audio_callback cb, void* instance) {
    return detail::open_fake_audio(f, cb, instance);
}

// Sizes outside 1-8192 and depths other than 16, 24 or 32 are ignored.
void headless_backend::set_display(int width, int height, int bits_per_pixel) {
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return;
    if (bits_per_pixel != 16 && bits_per_pixel != 24 && bits_per_pixel != 32) return;
    width_ = width;
    height_ = height;
    bpp_ = bits_per_pixel;
}

// Marks the foreground as explicitly set, and posts kill-focus or set-focus to the main window
// only when it loses or gains the foreground.
void headless_backend::set_foreground(window_handle w) {
    window_handle old = fg_;
    fg_ = w;
    fg_set_ = true;
    window_handle main = main_window();
    if (!main) return;
    if (old == main && w != main) post_message(main, msg_kill_focus, 0, 0);
    if (w == main && old != main) post_message(main, msg_set_focus, 0, 0);
}

// Posts a key-down and key-up pair, with the extended bit in the parameter when asked; mods_ holds
// mods only for the length of this call.
void headless_backend::inject_key(window_handle w, uint32_t key, uint32_t mods, bool extended) {
    uint32_t saved = mods_;
    mods_ = mods;
    intptr_t l = extended ? static_cast<intptr_t>(kKeyExtendedBit) : 0;
    post_message(w, msg_key_down, key, l);
    post_message(w, msg_key_up, key, l);
    mods_ = saved;
}

void headless_backend::inject_pen(window_handle w, uint32_t msg, int x, int y, uint32_t flags) {
    post_message(w, msg, flags, make_point_param(x, y));
}

// Installs the new backend before resetting the shared state, and returns a reference to it.
headless_backend& use_headless() {
    auto b = std::make_unique<headless_backend>();
    headless_backend& ref = *b;
    use_backend(std::move(b));
    shell_sim::reset(true);
    reset_resources();
    reset_display_orientation(0);
    clear_faults();
    fake_audio_device::fail_next_opens(0);
    return ref;
}

// Null when the current backend is not a headless_backend.
headless_backend* headless() { return dynamic_cast<headless_backend*>(&current_backend()); }

}  // namespace plat
