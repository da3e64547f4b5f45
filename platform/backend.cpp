#include "platform/backend.h"

#include <mutex>
#include <utility>

#include "platform/headless.h"
#include "platform/window.h"

namespace plat {
namespace {

struct backend_slot {
    std::recursive_mutex m;  // a hold may call what asks for current_backend()
    std::unique_ptr<backend> b;
};

backend_slot& slot() {
    static backend_slot s;
    return s;
}

// Under the slot's lock.
backend& current_or_default(backend_slot& s) {
    if (!s.b) s.b = std::make_unique<headless_backend>();
    return *s.b;
}

}  // namespace

void use_backend(std::unique_ptr<backend> b) {
    // Windows belong to the old backend: drop them before it goes.
    reset_window_system();
    std::unique_ptr<backend> old;
    {
        std::lock_guard<std::recursive_mutex> lock(slot().m);
        old = std::exchange(slot().b, std::move(b));
    }
    // Past the lock: no hold can reach it any more, and its end (SDL_Quit)
    // keeps no other thread waiting.
    old.reset();
}

backend& current_backend() {
    std::lock_guard<std::recursive_mutex> lock(slot().m);
    return current_or_default(slot());
}

backend_hold::backend_hold() {
    slot().m.lock();
    b_ = &current_or_default(slot());
}

backend_hold::~backend_hold() { slot().m.unlock(); }

}  // namespace plat
