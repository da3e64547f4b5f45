#pragma once
// One top-level window, its message queue, accelerators, registered messages,
// focus and key state, timers, message boxes and modal dialogs. The queue is
// the program's (there is one UI thread); the active backend feeds it with
// pen, key, focus, close and expose events.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages.h"
#include "platform/types.h"

namespace plat {

using window_proc = std::function<intptr_t(window_handle, uint32_t msg, uintptr_t wparam, intptr_t lparam)>;

struct window_class {
    std::u16string name;
    window_proc proc;
    uint32_t background_rgb = 0xFFFFFF;  // 0xRRGGBB, filled by default painting
    int icon_id = 0;
};

// False when the name is empty, there is no procedure, or the name is taken.
bool register_window_class(const window_class& wc);
void unregister_all_window_classes();  // tests

// Creates the top-level window (there is only one: a second attempt fails and
// returns 0). Its surface starts at the display's size; msg_create is sent to
// the procedure before this returns. A visible window becomes the foreground.
window_handle create_window(std::u16string_view class_name, std::u16string_view title, bool visible);
// Sends msg_destroy, then removes the window, its timers and surface.
bool destroy_window(window_handle w);
bool is_window(window_handle w);
window_handle main_window();  // 0 when none exists

bool show_window(window_handle w, bool visible);
bool is_window_visible(window_handle w);
// Sends msg_paint now when the window needs painting.
bool update_window(window_handle w);
bool invalidate_window(window_handle w);
// Position and size; for the top-level window the surface takes the new size.
bool move_window(window_handle w, int x, int y, int width, int height, bool repaint);
bool set_window_position(window_handle w, int x, int y);  // size and Z order kept
bool get_window_rect(window_handle w, irect& out);        // screen coordinates
bool get_client_rect(window_handle w, irect& out);        // (0, 0, width, height)
window_handle get_parent(window_handle w);
std::u16string get_window_title(window_handle w);
// First window of that class (and title, when one is given), or 0.
window_handle find_window(std::u16string_view class_name, std::u16string_view title = {});

// Queue. post_message is safe from any thread; everything else is UI-thread.
bool post_message(window_handle w, uint32_t msg, uintptr_t wparam, intptr_t lparam);
// Calls the window's procedure directly; 0 when the window does not exist.
intptr_t send_message(window_handle w, uint32_t msg, uintptr_t wparam, intptr_t lparam);
// Posts msg_quit to the thread; it is retrieved after every posted message.
void post_quit_message(int exit_code);
// Order of retrieval: posted messages, then quit, then paint for windows that
// need it, then due timers.
bool peek_message(message& out, bool remove);
// Blocks until a message arrives. Returns 0 for msg_quit, else 1.
// On the headless backend a queue with nothing to come (no message, no
// timer, nothing from the idle hook) returns 0 at once instead of hanging.
int get_message(message& out);
// Posts msg_char for key downs that produce a character.
bool translate_message(const message& m);
// Calls the procedure of m.window; 0 for thread messages and gone windows.
intptr_t dispatch_message(const message& m);
// close -> destroy_window, paint -> background fill; else 0.
intptr_t default_window_proc(window_handle w, uint32_t msg, uintptr_t wparam, intptr_t lparam);
// Drops every queued message, timer, window, class and registered id (tests).
void reset_window_system();

// Modifier bits (as key messages carry them to the program).
enum : uint32_t { mod_ctrl = 1, mod_alt = 2, mod_shift = 4 };

struct accelerator {
    uint32_t key;   // key code, letters upper-case
    uint32_t mods;  // exactly these of mod_ctrl / mod_alt / mod_shift must be held
    uint32_t command;
};
using accelerator_table = std::vector<accelerator>;

// For a key-down matching an entry (with the modifiers held when the message
// was posted), sends msg_command with wparam = command to w and returns true.
bool translate_accelerator(window_handle w, const accelerator_table& table, const message& m);

// The same name always gives the same id (msg_registered_first and up);
// 0 for an empty name or when the range is used up.
uint32_t register_message(std::u16string_view name);
uint32_t register_message(std::string_view name);

// The window that has the user's attention (0 when another program has it).
window_handle foreground_window();
// 0x8000 when the key (key_control, key_alt, key_shift) was held when the
// last retrieved message was posted; 0 otherwise.
uint16_t key_state(uint32_t key);

// Timers post msg_timer (wparam = id) to w every interval ms of the
// backend's clock; setting an existing id restarts it.
bool set_timer(window_handle w, uint32_t id, uint32_t interval_ms);
bool kill_timer(window_handle w, uint32_t id);

// Message boxes. Returns the button pressed (id_ok, id_cancel), 0 on failure.
enum : uint32_t { mb_ok = 0x0, mb_ok_cancel = 0x1, mb_icon_error = 0x10, mb_icon_info = 0x40 };
enum : int { id_ok = 1, id_cancel = 2 };
int message_box(window_handle owner, std::u16string_view text, std::u16string_view caption, uint32_t flags);
int message_box(window_handle owner, std::string_view text, std::string_view caption, uint32_t flags);

// Modal dialog from a dialog resource (platform/resources.h). The procedure
// gets msg_init_dialog, then whatever the user does (the backends end with
// msg_close when the user dismisses it); it returns true for handled
// messages. Returns the value given to end_dialog, or -1 when the resource is
// missing or the dialog cannot be made.
using dialog_proc = std::function<bool(window_handle dlg, uint32_t msg, uintptr_t wparam, intptr_t lparam)>;
int dialog_box(int resource_id, window_handle parent, dialog_proc proc);
bool end_dialog(window_handle dlg, int result);

}  // namespace plat
