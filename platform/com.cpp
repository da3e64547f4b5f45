/*
 * Counts initialisations in an atomic depth; initialising always succeeds, and uninitialising
 * decrements but never below zero.
 */
#include "platform/com.h"

#include <atomic>

namespace plat {
namespace {
std::atomic<int> g_depth{0};
}

bool com_initialize(bool) {
    ++g_depth;
    return true;
}

void com_uninitialize() {
    int v = g_depth.load();
    while (v > 0 && !g_depth.compare_exchange_weak(v, v - 1)) {
    }
}

int com_init_depth() { return g_depth.load(); }

}  // namespace plat
