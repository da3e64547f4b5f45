#pragma once
#include <cstdint>

namespace kit {

// How long a test waits on a thread that only a hang keeps from answering. A loaded
// machine may hold a worker or device thread far past the program's own half-second
// stall limit without anything being wrong, so such waits bound a hang and nothing else.
constexpr uint32_t kHangMs = 20000;

}  // namespace kit
