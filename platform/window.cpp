/*
 * Keeps every window as a record in one map under a recursive mutex, along with the message queue,
 * a pending quit, timers, window classes and registered message ids. At most one window is native,
 * with a backend window and a pixel surface; pseudo windows and dialogs exist only as records.
 * Messages enter through post_message, leave through peek_message and get_message via take_next,
 * which ranks them, and reach procedures through dispatch_message or send_message via call_proc.
 * Procedures and most backend calls run with the lock released, because procedures re-enter these
 * functions.
 */
#include "platform/window.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/gdi.h"
#include "platform/internal.h"
#include "platform/resources.h"
#include "platform/termination.h"
#include "platform/text_conv.h"
#include "platform/time.h"

namespace plat {
namespace {

// Upper bound on each side of a window, used both when sizing from the display and in move_window.
constexpr int kMaxWindowSide = 8192;

// A native window starts invalid so that its first showing paints; dialog_ended and dialog_result
// belong to dialog_box's loop, and surface_version rises on each present and each surface
// replacement.
struct window_rec {
    std::u16string cls, title;
    window_proc proc;
    dialog_proc dproc;
    irect rect;
    bool visible = false;
    bool invalid = true;
    bool native = false;  // the top-level window with a backend side
    bool dialog = false;
    bool dialog_ended = false;
    int dialog_result = 0;
    window_handle parent = 0;
    uint32_t background = 0xFFFFFF;
    int visibility_changes = 0;
    dib_handle surface;
    uint64_t surface_version = 0;
};

// due_ms is absolute on the backend clock in milliseconds, and is pushed forward when the timer
// message is taken.
struct timer_rec {
    window_handle w;
    uint32_t id;
    uint32_t interval;
    uint64_t due_ms;
};

// main is 0 while no native window exists, and create_window refuses a second one; registered
// message ids are handed out upward from msg_registered_first.
struct state {
    std::recursive_mutex m;
    std::deque<message> queue;
    bool quit_pending = false;
    int quit_code = 0;
    std::map<window_handle, window_rec> windows;
    window_handle next_handle = 0x10;
    window_handle main = 0;
    std::map<std::u16string, window_class> classes;
    std::map<std::u16string, uint32_t> registered;
    uint32_t next_registered = msg_registered_first;
    std::vector<timer_rec> timers;
    uint32_t key_mods = 0;
};

state& S() {
    static state s;
    return s;
}

using lock_t = std::lock_guard<std::recursive_mutex>;

window_rec* find_rec(window_handle w) {
    auto& s = S();
    auto it = s.windows.find(w);
    return it == s.windows.end() ? nullptr : &it->second;
}

// Matches a 16-bit display and uses 32 bits otherwise; a failed allocation yields null rather than
// throwing.
dib_handle make_surface(int width, int height) {
    int bpp = current_backend().display_bits_per_pixel() == 16 ? 16 : 32;
    try {
        return std::make_shared<dib_section>(width, height, bpp);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Calls the procedure of w without holding the lock (procedures re-enter).
intptr_t call_proc(window_handle w, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    // The procedures are copied under the lock and called after it is released; a dialog procedure
    // takes precedence and its bool becomes 1 or 0, and a window with neither gets the default
    // procedure. An unknown handle yields 0.
    window_proc proc;
    dialog_proc dproc;
    {
        lock_t lock(S().m);
        window_rec* r = find_rec(w);
        if (!r) return 0;
        proc = r->proc;
        dproc = r->dproc;
    }
    if (dproc) return dproc(w, msg, wparam, lparam) ? 1 : 0;
    if (proc) return proc(w, msg, wparam, lparam);
    return default_window_proc(w, msg, wparam, lparam);
}

// The next message by priority: posted, quit, paint, timers.
bool take_next(message& out, bool remove) {
    // Posted messages come first, then the pending quit, then paint for the first visible, invalid
    // native window, then the first due timer. Paint is synthesised rather than queued, so it
    // keeps coming until the window is validated.
    auto& s = S();
    lock_t lock(s.m);
    if (!s.queue.empty()) {
        out = s.queue.front();
        if (remove) s.queue.pop_front();
        return true;
    }
    if (s.quit_pending) {
        out = message{};
        out.id = msg_quit;
        out.wparam = static_cast<uintptr_t>(s.quit_code);
        out.time = tick_count();
        if (remove) s.quit_pending = false;
        return true;
    }
    for (auto& [h, r] : s.windows) {
        if (r.visible && r.invalid && r.native) {
            out = message{};
            out.window = h;
            out.id = msg_paint;
            out.time = tick_count();
            out.key_mods = s.key_mods;
            return true;
        }
    }
    if (!s.timers.empty()) {
        uint64_t now = detail::now_ms();
        for (auto& t : s.timers) {
            if (now >= t.due_ms) {
                out = message{};
                out.window = t.w;
                out.id = msg_timer;
                out.wparam = t.id;
                out.time = static_cast<uint32_t>(now);
                out.key_mods = s.key_mods;
                // Rescheduled from now rather than from the old due time, so a late timer fires
                // once instead of catching up.
                if (remove) t.due_ms = now + t.interval;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

namespace detail {

uint64_t now_ms() { return current_backend().now_us() / 1000; }

// A record with no procedure that never becomes native and starts valid, so take_next never
// produces paint for it.
window_handle create_pseudo_window(const std::u16string& cls, const std::u16string& title, bool visible) {
    auto& s = S();
    lock_t lock(s.m);
    window_handle h = s.next_handle++;
    window_rec r;
    r.cls = cls;
    r.title = title;
    r.visible = visible;
    r.invalid = false;
    s.windows[h] = std::move(r);
    return h;
}

// Only pseudo records are erased; the native window is left to destroy_window.
void remove_pseudo_window(window_handle w) {
    lock_t lock(S().m);
    window_rec* r = find_rec(w);
    if (r && !r->native) S().windows.erase(w);
}

int window_visibility_changes(window_handle w) {
    lock_t lock(S().m);
    window_rec* r = find_rec(w);
    return r ? r->visibility_changes : 0;
}

void validate_window(window_handle w) {
    lock_t lock(S().m);
    if (window_rec* r = find_rec(w)) r->invalid = false;
}

// Clips the changed rectangle to the surface before presenting: {-5, 0, 2000, 10} on a surface
// 1920 wide becomes {0, 0, 1920, 10}; an empty result presents nothing.
void present_window(window_handle w, const irect& changed) {
    dib_handle surface;
    {
        lock_t lock(S().m);
        window_rec* r = find_rec(w);
        if (!r || !r->native) return;
        surface = r->surface;
        ++r->surface_version;
    }
    if (!surface) return;
    const irect cut{std::max(changed.left, 0), std::max(changed.top, 0), std::min(changed.right, surface->width()),
                    std::min(changed.bottom, surface->height())};
    if (!cut.empty()) current_backend().present(w, *surface, cut);
}

// The pending quit counts as one message.
size_t queued_message_count() {
    lock_t lock(S().m);
    return S().queue.size() + (S().quit_pending ? 1 : 0);
}

bool has_timers() {
    lock_t lock(S().m);
    return !S().timers.empty();
}

// -1 when there are no timers, 0 when one is already due, otherwise milliseconds until the
// earliest.
int64_t ms_to_next_timer() {
    lock_t lock(S().m);
    auto& s = S();
    if (s.timers.empty()) return -1;
    uint64_t now = now_ms();
    uint64_t next = UINT64_MAX;
    for (auto& t : s.timers) next = std::min(next, t.due_ms);
    return next <= now ? 0 : static_cast<int64_t>(next - now);
}

}  // namespace detail

// A class needs a name and a procedure; a name already registered fails.
bool register_window_class(const window_class& wc) {
    if (take_fault(fault::register_class)) return false;
    if (wc.name.empty() || !wc.proc) return false;
    lock_t lock(S().m);
    return S().classes.emplace(wc.name, wc).second;
}

void unregister_all_window_classes() {
    lock_t lock(S().m);
    S().classes.clear();
}

// Creates the one native window, sized to the display clamped to 1 to 8192 per side, with its
// surface made before the backend window. A create procedure returning -1 destroys it again and 0
// is returned; showing happens only after creation succeeded.
window_handle create_window(std::u16string_view class_name, std::u16string_view title, bool visible) {
    auto& s = S();
    window_handle h;
    {
        lock_t lock(s.m);
        auto cls = s.classes.find(std::u16string(class_name));
        if (cls == s.classes.end() || s.main != 0) return 0;
        if (take_fault(fault::create_window)) return 0;
        int w = std::clamp(current_backend().display_width(), 1, kMaxWindowSide);
        int hgt = std::clamp(current_backend().display_height(), 1, kMaxWindowSide);
        window_rec r;
        r.cls = cls->second.name;
        r.title = std::u16string(title);
        r.proc = cls->second.proc;
        r.background = cls->second.background_rgb;
        r.rect = {0, 0, w, hgt};
        r.native = true;
        r.surface = make_surface(w, hgt);
        if (!r.surface) return 0;
        h = s.next_handle++;
        // A failing backend still consumes the handle number, so handles are never reused.
        if (!current_backend().create_window(h, r.title, w, hgt)) return 0;
        s.windows[h] = std::move(r);
        s.main = h;
        bitmap icon;
        // The icon is optional; a class without one or an icon that fails to load leaves the
        // backend default.
        if (cls->second.icon_id && load_icon(cls->second.icon_id, icon)) current_backend().set_window_icon(h, icon);
    }
    if (call_proc(h, msg_create, 0, 0) == -1) {
        destroy_window(h);
        return 0;
    }
    if (visible) show_window(h, true);
    return h;
}

// For a dialog only the ended flag is set, and dialog_box removes the record. Otherwise the
// destroy procedure runs unlocked, then the record, its timers and its queued messages go, and a
// native window also clears main and its backend window.
bool destroy_window(window_handle w) {
    auto& s = S();
    bool native;
    {
        lock_t lock(s.m);
        window_rec* r = find_rec(w);
        if (!r) return false;
        native = r->native;
        if (r->dialog) {
            r->dialog_ended = true;
            return true;
        }
    }
    call_proc(w, msg_destroy, 0, 0);
    lock_t lock(s.m);
    if (!find_rec(w)) return true;  // destroyed again from inside its destroy handler
    s.windows.erase(w);
    std::erase_if(s.timers, [w](const timer_rec& t) { return t.w == w; });
    std::erase_if(s.queue, [w](const message& m) { return m.window == w; });
    if (native) {
        s.main = 0;
        current_backend().destroy_window(w);
    }
    return true;
}

bool is_window(window_handle w) {
    lock_t lock(S().m);
    return find_rec(w) != nullptr;
}

window_handle main_window() {
    lock_t lock(S().m);
    return S().main;
}

// Returns the previous visibility; a native window that becomes visible is marked invalid so a
// paint follows.
bool show_window(window_handle w, bool visible) {
    bool native;
    bool was;
    {
        lock_t lock(S().m);
        window_rec* r = find_rec(w);
        if (!r) return false;
        was = r->visible;
        if (was != visible) ++r->visibility_changes;
        r->visible = visible;
        if (visible && !was && r->native) r->invalid = true;
        native = r->native;
    }
    if (native) current_backend().show_window(w, visible);
    return was;
}

bool is_window_visible(window_handle w) {
    lock_t lock(S().m);
    window_rec* r = find_rec(w);
    return r && r->visible;
}

// Paints at once through the procedure when visible and invalid, then validates; succeeds for any
// existing window, painted or not.
bool update_window(window_handle w) {
    bool need;
    {
        lock_t lock(S().m);
        window_rec* r = find_rec(w);
        if (!r) return false;
        need = r->visible && r->invalid;
    }
    if (need) {
        call_proc(w, msg_paint, 0, 0);
        detail::validate_window(w);
    }
    return true;
}

bool invalidate_window(window_handle w) {
    lock_t lock(S().m);
    window_rec* r = find_rec(w);
    if (!r) return false;
    r->invalid = true;
    return true;
}

// Replaces a native window's surface only when its size changes; if that allocation fails the call
// fails and the old rectangle and surface stay.
bool move_window(window_handle w, int x, int y, int width, int height, bool repaint) {
    if (width < 1 || height < 1 || width > kMaxWindowSide || height > kMaxWindowSide) return false;
    bool native;
    {
        lock_t lock(S().m);
        window_rec* r = find_rec(w);
        if (!r) return false;
        native = r->native;
        bool resized = r->rect.width() != width || r->rect.height() != height;
        if (native && resized) {
            dib_handle fresh = make_surface(width, height);
            if (!fresh) return false;
            r->surface = fresh;
            ++r->surface_version;
        }
        r->rect = {x, y, x + width, y + height};
        if (repaint) r->invalid = true;
        if (native && resized) current_backend().resize_window(w, width, height);
    }
    return true;
}

bool set_window_position(window_handle w, int x, int y) {
    lock_t lock(S().m);
    window_rec* r = find_rec(w);
    if (!r) return false;
    // Keeps the current width and height and moves only the origin.
    r->rect = {x, y, x + r->rect.width(), y + r->rect.height()};
    return true;
}

bool get_window_rect(window_handle w, irect& out) {
    lock_t lock(S().m);
    window_rec* r = find_rec(w);
    if (!r) return false;
    out = r->rect;
    return true;
}

bool get_client_rect(window_handle w, irect& out) {
    lock_t lock(S().m);
    window_rec* r = find_rec(w);
    if (!r) return false;
    // The client area always starts at 0,0 with the window's size.
    out = {0, 0, r->rect.width(), r->rect.height()};
    return true;
}

window_handle get_parent(window_handle w) {
    lock_t lock(S().m);
    window_rec* r = find_rec(w);
    return r ? r->parent : 0;
}

std::u16string get_window_title(window_handle w) {
    lock_t lock(S().m);
    window_rec* r = find_rec(w);
    return r ? r->title : std::u16string();
}

// Dialogs are skipped and an empty title matches any title; the first match in handle order wins.
window_handle find_window(std::u16string_view class_name, std::u16string_view title) {
    detail::ensure_shell_windows();
    lock_t lock(S().m);
    for (auto& [h, r] : S().windows) {
        if (r.dialog) continue;
        if (r.cls == class_name && (title.empty() || r.title == title)) return h;
    }
    return 0;
}

dib_handle window_surface(window_handle w) {
    lock_t lock(S().m);
    window_rec* r = find_rec(w);
    return r ? r->surface : nullptr;
}

uint64_t window_surface_version(window_handle w) {
    lock_t lock(S().m);
    window_rec* r = find_rec(w);
    return r ? r->surface_version : 0;
}

// Posts come from any thread (the signal watcher's too): each use of the
// backend is under a hold of its own, none across the queue's lock, so a
// backend replaced meanwhile is never touched once it is gone.
bool post_message(window_handle w, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    // Modifier state is read from the backend at the time of posting, not when the message is
    // taken.
    const uint32_t mods = backend_hold()->async_modifiers();
    return detail::post_message_with_mods(w, msg, wparam, lparam, mods);
}

// Stamps time and modifiers before taking the lock; a non-zero window must still exist, while 0 is
// accepted for messages without a window.
bool detail::post_message_with_mods(window_handle w, uint32_t msg, uintptr_t wparam, intptr_t lparam,
                                    uint32_t mods) {
    message m;
    m.window = w;
    m.id = msg;
    m.wparam = wparam;
    m.lparam = lparam;
    m.time = static_cast<uint32_t>(backend_hold()->now_us() / 1000);
    m.key_mods = mods;
    {
        lock_t lock(S().m);
        if (w != 0 && !find_rec(w)) return false;
        // A posted quit only sets the pending flag, so the latest code wins and it is taken after
        // every queued message.
        if (msg == msg_quit) {
            S().quit_pending = true;
            S().quit_code = static_cast<int>(wparam);
        } else {
            S().queue.push_back(m);
        }
    }
    // The backend current now is the one that may be waiting.
    backend_hold()->wake();
    return true;
}

intptr_t send_message(window_handle w, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    return call_proc(w, msg, wparam, lparam);
}

void post_quit_message(int exit_code) {
    {
        lock_t lock(S().m);
        S().quit_pending = true;
        S().quit_code = exit_code;
    }
    backend_hold()->wake();
}

// Pumps backend events without waiting first, so input that already arrived is queued; taking a
// message also makes its modifiers those that key_state reports.
bool peek_message(message& out, bool remove) {
    current_backend().pump_events(false, 0);
    if (!take_next(out, remove)) return false;
    if (remove) {
        lock_t lock(S().m);
        S().key_mods = out.key_mods;
    }
    return true;
}

// Returns 0 for a quit and 1 otherwise. Between attempts it blocks in the backend until the next
// timer is due, or without limit when there are none, capped at 0x7FFFFFFF ms.
int get_message(message& out) {
    backend& b = current_backend();
    for (;;) {
        if (peek_message(out, true)) return out.id == msg_quit ? 0 : 1;
        // A signal that no watcher could post (termination.h) is heard here,
        // once its wait has ended.
        if (take_unwatched_termination()) {
            out = message{};
            out.id = msg_null;
            out.time = tick_count();
            return 1;
        }
        int64_t wait = detail::ms_to_next_timer();
        uint32_t timeout = wait < 0 ? kWaitForever : static_cast<uint32_t>(std::min<int64_t>(wait, 0x7FFFFFFF));
        if (!b.pump_events(true, timeout)) {
            // Nothing can ever arrive: end the loop instead of hanging.
            out = message{};
            out.id = msg_quit;
            return 0;
        }
    }
}

// Maps a key-down to a character and posts it, so it arrives after the current message: 'A' (65)
// without shift becomes 97, digits count only without shift, numpad keys give '0' to '9', and the
// listed control keys pass through as their code. Ctrl or Alt suppresses the character.
bool translate_message(const message& m) {
    if (m.id != msg_key_down) return false;
    uint32_t k = static_cast<uint32_t>(m.wparam);
    bool shift = m.key_mods & mod_shift;
    char16_t c = 0;
    if (k >= 'A' && k <= 'Z')
        c = static_cast<char16_t>(shift ? k : k + 32);
    else if (k >= '0' && k <= '9' && !shift)
        c = static_cast<char16_t>(k);
    else if (k >= key_numpad0 && k <= key_numpad0 + 9)
        c = static_cast<char16_t>('0' + (k - key_numpad0));
    else if (k == key_space || k == key_enter || k == key_backspace || k == key_escape || k == key_tab)
        c = static_cast<char16_t>(k);
    if (!c || (m.key_mods & (mod_ctrl | mod_alt))) return false;
    return post_message(m.window, msg_char, c, m.lparam);
}

// Messages without a window, such as a posted thread message, go to no procedure.
intptr_t dispatch_message(const message& m) {
    if (m.window == 0) return 0;
    intptr_t r = call_proc(m.window, m.id, m.wparam, m.lparam);
    // A procedure that did not paint must not get the same paint forever.
    if (m.id == msg_paint) detail::validate_window(m.window);
    return r;
}

// Close destroys the window; paint fills the paint rectangle with the class background, and
// end_paint is called even when begin_paint gave no context.
intptr_t default_window_proc(window_handle w, uint32_t msg, uintptr_t, intptr_t) {
    if (msg == msg_close) {
        destroy_window(w);
    } else if (msg == msg_paint) {
        uint32_t bg;
        {
            lock_t lock(S().m);
            window_rec* r = find_rec(w);
            if (!r) return 0;
            bg = r->background;
        }
        irect rc;
        auto dc = begin_paint(w, &rc);
        if (dc) dc->fill_rect(rc, bg);
        end_paint(w, std::move(dc));
    }
    return 0;
}

// Clears every record, class, timer and message under the lock, then destroys the collected native
// backend windows after releasing it; no procedure hears of this.
void reset_window_system() {
    auto& s = S();
    std::vector<window_handle> native;
    {
        lock_t lock(s.m);
        for (auto& [h, r] : s.windows)
            if (r.native) native.push_back(h);
        s.queue.clear();
        s.quit_pending = false;
        s.windows.clear();
        s.main = 0;
        s.classes.clear();
        s.registered.clear();
        s.next_registered = msg_registered_first;
        s.timers.clear();
        s.key_mods = 0;
    }
    for (window_handle h : native) current_backend().destroy_window(h);
}

// Only the Ctrl, Alt and Shift bits are compared and they must match exactly; the first matching
// entry sends its command synchronously.
bool translate_accelerator(window_handle w, const accelerator_table& table, const message& m) {
    if (m.id != msg_key_down || !is_window(w)) return false;
    uint32_t mods = m.key_mods & (mod_ctrl | mod_alt | mod_shift);
    for (const accelerator& a : table) {
        if (a.key == m.wparam && a.mods == mods) {
            send_message(w, msg_command, a.command, 0);
            return true;
        }
    }
    return false;
}

// The same name always gets the same id; an empty name or an exhausted range gives 0.
uint32_t register_message(std::u16string_view name) {
    if (name.empty()) return 0;
    auto& s = S();
    lock_t lock(s.m);
    auto it = s.registered.find(std::u16string(name));
    if (it != s.registered.end()) return it->second;
    if (s.next_registered > msg_registered_last) return 0;
    uint32_t id = s.next_registered++;
    s.registered.emplace(std::u16string(name), id);
    return id;
}

// Converts to UTF-16 so both overloads share one table.
uint32_t register_message(std::string_view name) { return register_message(to_utf16(name)); }

window_handle foreground_window() { return current_backend().foreground(main_window()); }

// Only Control, Alt and Shift are tracked, from the last message taken; any other key reports 0.
uint16_t key_state(uint32_t key) {
    uint32_t bit = key == key_control ? mod_ctrl : key == key_alt ? mod_alt : key == key_shift ? mod_shift : 0u;
    lock_t lock(S().m);
    return (S().key_mods & bit) ? 0x8000 : 0;
}

// Setting an existing window and id pair restarts it with the new interval instead of adding a
// second timer; an interval of 0 makes it due on every take.
bool set_timer(window_handle w, uint32_t id, uint32_t interval_ms) {
    auto& s = S();
    lock_t lock(s.m);
    if (!find_rec(w)) return false;
    uint64_t due = detail::now_ms() + interval_ms;
    for (auto& t : s.timers) {
        if (t.w == w && t.id == id) {
            t.interval = interval_ms;
            t.due_ms = due;
            return true;
        }
    }
    s.timers.push_back({w, id, interval_ms, due});
    return true;
}

// Also drops queued timer messages with that id; true only if a timer was removed.
bool kill_timer(window_handle w, uint32_t id) {
    auto& s = S();
    lock_t lock(s.m);
    size_t before = s.timers.size();
    std::erase_if(s.timers, [&](const timer_rec& t) { return t.w == w && t.id == id; });
    std::erase_if(s.queue, [&](const message& m) { return m.window == w && m.id == msg_timer && m.wparam == id; });
    return s.timers.size() != before;
}

namespace {

// A box or dialog runs a loop of its own that takes the pointer: the main
// window hears so first, since the release of a button held now will not
// reach it.
void cancel_mode() {
    if (window_handle main = main_window()) send_message(main, msg_cancel_mode, 0, 0);
}

// ...and again, posted, once the box is gone. A press that reached the queue
// in the batch that opened the box (its pen-down behind the key, say) is
// dispatched only now, and its release went to the box's loop, which keeps
// the pointer to itself: behind that press, the window hears that nothing is
// held.
void cancel_mode_after_box() {
    if (window_handle main = main_window()) post_message(main, msg_cancel_mode, 0, 0);
}

}  // namespace

// The owner's pointer state is cancelled both before the backend's box runs and again, posted,
// after it returns.
int message_box(window_handle owner, std::u16string_view text, std::u16string_view caption, uint32_t flags) {
    cancel_mode();
    const int answer = current_backend().message_box(owner, std::u16string(text), std::u16string(caption), flags);
    cancel_mode_after_box();
    return answer;
}

int message_box(window_handle owner, std::string_view text, std::string_view caption, uint32_t flags) {
    return message_box(owner, std::u16string_view(to_utf16(text)), std::u16string_view(to_utf16(caption)), flags);
}

// Runs a modal dialog as a record without a backend side, sized from template units times
// kDialogUnitPixels; returns -1 for a missing template or procedure. The procedure may end the
// dialog during init, and then the backend loop is skipped.
int dialog_box(int resource_id, window_handle parent, dialog_proc proc) {
    const dialog_template* t = find_dialog(resource_id);
    if (!t || !proc) return -1;
    dialog_template tpl = *t;
    window_handle dlg;
    {
        lock_t lock(S().m);
        dlg = S().next_handle++;
        window_rec r;
        r.cls = u"#dialog";
        r.title = tpl.caption;
        r.dproc = proc;
        r.dialog = true;
        r.parent = parent;
        r.invalid = false;
        r.rect = {0, 0, tpl.width * kDialogUnitPixels, tpl.height * kDialogUnitPixels};
        S().windows[dlg] = std::move(r);
    }
    auto ended = [dlg]() {
        lock_t lock(S().m);
        window_rec* r = find_rec(dlg);
        return !r || r->dialog_ended;
    };
    cancel_mode();
    call_proc(dlg, msg_init_dialog, 0, 0);
    if (!ended()) {
        irect rc;
        get_window_rect(dlg, rc);
        {
            lock_t lock(S().m);
            if (window_rec* r = find_rec(dlg)) r->visible = true;
        }
        current_backend().run_dialog(dlg, resource_id, tpl, rc.left, rc.top, rc.width(), rc.height());
    }
    // A dialog still open after the backend loop is sent a close; the result is 0 unless
    // end_dialog or destroy_window ended it.
    if (!ended()) call_proc(dlg, msg_close, 0, 0);
    cancel_mode_after_box();
    int result = 0;
    lock_t lock(S().m);
    if (window_rec* r = find_rec(dlg)) {
        // A procedure that ignores the close still gets its dialog closed.
        result = r->dialog_ended ? r->dialog_result : 0;
        S().windows.erase(dlg);
    }
    return result;
}

// A missing or non-dialog handle counts as ended, so a loop waiting on it stops.
bool detail::dialog_ended(window_handle dlg) {
    lock_t lock(S().m);
    window_rec* r = find_rec(dlg);
    return !r || !r->dialog || r->dialog_ended;
}

// Only the first result is kept; later calls on an ended dialog still succeed without changing it.
bool end_dialog(window_handle dlg, int result) {
    lock_t lock(S().m);
    window_rec* r = find_rec(dlg);
    if (!r || !r->dialog) return false;
    if (!r->dialog_ended) {
        r->dialog_ended = true;
        r->dialog_result = result;
    }
    return true;
}

}  // namespace plat
