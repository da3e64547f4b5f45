#pragma once
// Links between the roles inside the layer; not for the program.
#include <cstdint>
#include <string>

#include "platform/gdi.h"
#include "platform/messages.h"

namespace plat::detail {

// Windows that have no native side (the shell's task bar, dialogs).
window_handle create_pseudo_window(const std::u16string& cls, const std::u16string& title, bool visible);
void remove_pseudo_window(window_handle w);
int window_visibility_changes(window_handle w);
void validate_window(window_handle w);
// Presents the changed part of the window's surface through the backend.
void present_window(window_handle w, const irect& changed);
// True once the dialog's procedure ended it (or it is no dialog at all):
// a backend's modal loop stops there.
bool dialog_ended(window_handle dlg);
size_t queued_message_count();
// post_message with the modifiers held when the native event happened.
bool post_message_with_mods(window_handle w, uint32_t msg, uintptr_t wparam, intptr_t lparam, uint32_t mods);
bool has_timers();
// Milliseconds until the next timer is due (0 when one is due), or -1.
int64_t ms_to_next_timer();
uint64_t now_ms();

// Defined by the shell simulator: makes its windows exist when it runs.
void ensure_shell_windows();
// Defined by the window system: messages posted by a backend while the
// window system is being torn down go nowhere.
void reset_resource_and_display_state();

}  // namespace plat::detail

#include <memory>

#include "platform/audio.h"

namespace plat::detail {
// The fake device as the headless backend opens it (honours fail_next_opens).
std::unique_ptr<audio_device> open_fake_audio(const audio_format& f, audio_callback cb, void* instance);
}  // namespace plat::detail
