#pragma once
// Window message ids, the message record, pen button flags and key codes.
#include <cstdint>

namespace plat {

using window_handle = uint32_t;  // 0 = none; fits the 32-bit fields of shell records

enum : uint32_t {
    msg_null = 0,
    msg_create = 1,
    msg_destroy = 2,
    msg_close = 3,
    msg_quit = 4,
    msg_paint = 5,
    msg_set_focus = 6,
    msg_kill_focus = 7,
    msg_key_down = 8,      // wparam key code, lparam bit 24 = extended key
    msg_key_up = 9,
    msg_char = 10,         // wparam UTF-16 unit
    msg_command = 11,      // wparam command id (accelerators send theirs here)
    msg_timer = 12,        // wparam timer id
    msg_init_dialog = 13,  // first message a dialog procedure receives
    msg_cancel_mode = 14,  // sent to the main window as a box or dialog takes the pointer
    // Pen messages: wparam = pen flags below, lparam = x | (y << 16).
    msg_pen_move = 20,     // only while a button is held (touch: no hover)
    msg_left_down = 21,
    msg_left_up = 22,
    msg_left_double = 23,  // never produced by the backends (touch semantics)
    msg_right_down = 24,
    msg_right_up = 25,
    msg_right_double = 26,
    msg_middle_down = 27,
    msg_middle_up = 28,
    msg_middle_double = 29,
    msg_user = 0x0400,     // first id free for the program's own messages
    msg_registered_first = 0xC000,  // register_message hands out ids from here
    msg_registered_last = 0xFFFF,
};

// Pen flags carried in wparam of pen messages: buttons held and modifiers.
enum : uint32_t {
    pen_ctrl = 0x1,
    pen_shift = 0x4,
    pen_left = 0x100,
    pen_middle = 0x200,
    pen_right = 0x400,
};

constexpr uint32_t kKeyExtendedBit = 1u << 24;  // in lparam of key messages

// Key codes (wparam of key messages). Letters and digits are their upper-case
// ASCII codes ('A' = 65, '0' = 48).
enum : uint32_t {
    key_backspace = 8,
    key_tab = 9,
    key_enter = 13,
    key_shift = 16,
    key_control = 17,
    key_alt = 18,
    key_pause = 19,
    key_escape = 27,
    key_space = 32,
    key_page_up = 33,
    key_page_down = 34,
    key_end = 35,
    key_home = 36,
    key_left = 37,
    key_up = 38,
    key_right = 39,
    key_down = 40,
    key_insert = 45,
    key_delete = 46,
    key_numpad0 = 96,  // to key_numpad9 = 105
    key_multiply = 106,
    key_add = 107,
    key_subtract = 109,
    key_decimal = 110,
    key_divide = 111,
    key_f1 = 112,      // to F12 = 123
    key_num_lock = 144,
};

struct message {
    window_handle window = 0;  // 0 for messages to the thread (quit)
    uint32_t id = msg_null;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    uint32_t time = 0;         // tick count when posted
    uint32_t key_mods = 0;     // modifier keys held when posted (internal use)
};

constexpr intptr_t make_point_param(int x, int y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFFu) |
                                 ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}
constexpr int param_x(intptr_t lparam) { return static_cast<int>(static_cast<uint32_t>(lparam) & 0xFFFFu); }
constexpr int param_y(intptr_t lparam) { return static_cast<int>((static_cast<uint32_t>(lparam) >> 16) & 0xFFFFu); }

}  // namespace plat
