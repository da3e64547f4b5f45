#include "platform/backend.h"

#include <mutex>

#include "platform/headless.h"
#include "platform/window.h"

namespace plat {
namespace {

std::unique_ptr<backend>& slot() {
    static std::unique_ptr<backend> b;
    return b;
}

std::mutex& slot_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

void use_backend(std::unique_ptr<backend> b) {
    // Windows belong to the old backend: drop them before it goes.
    reset_window_system();
    std::lock_guard<std::mutex> lock(slot_mutex());
    slot() = std::move(b);
}

backend& current_backend() {
    std::lock_guard<std::mutex> lock(slot_mutex());
    auto& b = slot();
    if (!b) b = std::make_unique<headless_backend>();
    return *b;
}

}  // namespace plat
