#pragma once
// Injected failures for tests: the next `count` attempts of an operation fail
// as if the system had refused them.
namespace plat {

enum class fault { create_dib, register_class, create_window, create_font, open_audio, start_thread, count_ };

void inject_fault(fault f, int count = 1);
void clear_faults();
// Used by the operations themselves: true (and one use spent) when f is due.
bool take_fault(fault f);

}  // namespace plat
