/*
 * Keeps one atomic countdown per fault kind; inject_fault sets it, a negative count as zero, and
 * take_fault spends one use per call.
 */
#include "platform/faults.h"

#include <atomic>

namespace plat {
namespace {
std::atomic<int> g_faults[static_cast<int>(fault::count_)];
}

void inject_fault(fault f, int count) { g_faults[static_cast<int>(f)] = count < 0 ? 0 : count; }

void clear_faults() {
    for (auto& f : g_faults) f = 0;
}

bool take_fault(fault f) {
    auto& n = g_faults[static_cast<int>(f)];
    int v = n.load();
    while (v > 0) {
        if (n.compare_exchange_weak(v, v - 1)) return true;
    }
    return false;
}

}  // namespace plat
