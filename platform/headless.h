#pragma once
// The headless backend: a virtual clock, an in-memory display, recorded
// presents, message boxes and dialogs, settable foreground and modifiers.
// Tests install one with plat::use_headless() and reach it through it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/bitmap.h"
#include "platform/gdi.h"
#include "platform/message_box.h"

namespace plat {

class headless_backend : public backend {
public:
    headless_backend();
    std::string name() const override { return "headless"; }

    uint64_t now_us() override;
    void sleep_ms(uint32_t ms) override;
    int display_width() override { return width_; }
    int display_height() override { return height_; }
    int display_bits_per_pixel() override { return bpp_; }
    bool create_window(window_handle w, const std::u16string& title, int width, int height) override;
    void destroy_window(window_handle w) override;
    void show_window(window_handle w, bool visible) override;
    void resize_window(window_handle, int, int) override {}
    void set_window_icon(window_handle, const bitmap& icon) override;
    void present(window_handle w, const dib_section& surface, const irect& changed) override;
    bool pump_events(bool wait, uint32_t timeout_ms) override;
    uint32_t async_modifiers() override { return mods_; }
    window_handle foreground(window_handle main) override;
    int message_box(window_handle owner, const std::u16string& text, const std::u16string& caption,
                    uint32_t flags) override;
    void run_dialog(window_handle dlg, int resource_id, const dialog_template& t, int x, int y, int width,
                    int height) override;
    std::unique_ptr<audio_device> open_audio(const audio_format& f, audio_callback cb, void* instance) override;

    // Clock. Each read of the clock also moves it on by read_step_us (1 by
    // default) so that code polling it for a moment ends; 0 freezes it.
    void advance_us(uint64_t us) { now_ += us; }
    void advance_ms(uint64_t ms) { now_ += ms * 1000; }
    void set_read_step_us(uint64_t us) { read_step_ = us; }
    uint64_t peek_us() const { return now_.load(); }  // without moving the clock
    uint64_t total_slept_ms() const { return slept_ms_; }
    int sleeps() const { return sleeps_; }

    // Display; takes effect for windows made afterwards.
    void set_display(int width, int height, int bits_per_pixel = 16);

    // Presents: how many, the part the last one changed, and the window's
    // picture as the presents left it: a present copies only its changed
    // part, as a display does (a new size starts black).
    int present_count() const { return presents_; }
    const irect& last_present_area() const { return last_area_; }
    const std::vector<uint8_t>& last_present() const { return last_; }
    int last_present_stride() const { return last_stride_; }
    uint16_t present_pixel16(int x, int y) const;

    // Focus: set_foreground(0) hands the focus to another program (the main
    // window gets msg_kill_focus), set_foreground(main) brings it back
    // (msg_set_focus). Both are posted, as focus changes are.
    void set_foreground(window_handle w);
    // Modifier keys held from now on (mod_ctrl | mod_alt | mod_shift).
    void set_modifiers(uint32_t mods) { mods_ = mods; }
    // Posts a key press with the given modifiers held (down, then up).
    void inject_key(window_handle w, uint32_t key, uint32_t mods, bool extended = false);
    // Posts pen messages for a left-button tap or a drag.
    void inject_pen(window_handle w, uint32_t msg, int x, int y, uint32_t flags = 0x100);

    // Called by a blocking get_message that finds nothing; it may post.
    void set_idle_hook(std::function<void()> f) { idle_ = std::move(f); }
    int starved_waits() const { return starved_; }

    // A box as it would be shown: laid out on this display, over the main
    // window when it is the owner and visible; its picture is 32 bits.
    struct box_record {
        window_handle owner;
        std::u16string text, caption;
        uint32_t flags;
        message_box_layout layout;
        dib_handle picture;
    };
    const std::vector<box_record>& message_boxes() const { return boxes_; }
    void set_message_box_answer(int id) { box_answer_ = id; }

    struct dialog_record {
        window_handle dialog;
        int resource_id;
        std::u16string caption;
        int x, y, width, height;  // where the dialog was when it was dismissed
        dib_handle picture;       // the frame as it was shown (dialog_frame.h), 32 bits
    };
    const std::vector<dialog_record>& dialogs() const { return dialogs_; }
    // Runs while a dialog is up (before it is dismissed); may send it messages.
    void set_dialog_hook(std::function<void(window_handle)> f) { dialog_hook_ = std::move(f); }

    // The icon the window system gave the main window (empty until then).
    const bitmap& window_icon() const { return icon_; }

private:
    std::atomic<uint64_t> now_{0};
    std::atomic<uint64_t> read_step_{1};
    uint64_t slept_ms_ = 0;
    int sleeps_ = 0;
    int width_ = 720, height_ = 480, bpp_ = 16;
    int presents_ = 0, last_stride_ = 0, starved_ = 0;
    std::vector<uint8_t> last_;
    irect last_area_;
    window_handle fg_ = 0;
    bool fg_set_ = false;
    uint32_t mods_ = 0;
    std::function<void()> idle_;
    std::vector<box_record> boxes_;
    int box_answer_ = 1;
    std::vector<dialog_record> dialogs_;
    std::function<void(window_handle)> dialog_hook_;
    bitmap icon_;
};

// Installs a fresh headless backend (resetting the window system, the
// shell simulator, resources and the orientation) and returns it.
headless_backend& use_headless();
// The installed headless backend, or null when another one is active.
headless_backend* headless();

}  // namespace plat
