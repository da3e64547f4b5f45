#pragma once
// File permissions bind every user but root. A test of what a player may not
// read or write runs its body through run_unprivileged: as root in a forked
// child that has dropped to uid/gid 65534 (the exit status carries the
// result), otherwise right here. The body makes its own files (a temp_dir made
// inside it belongs to whoever runs it) and must leave no machine alive.
#include <functional>

namespace kit {

void run_unprivileged(const std::function<void()>& body);

}  // namespace kit
