/*
 * Registers the one live wrapper in g_cpu_6502 and unregisters it on destruction.
 */
#include "core/cpu_6502.h"

cpu_6502* g_cpu_6502;

cpu_6502::cpu_6502(NES* owner) : nes(owner) {
    if (g_cpu_6502) throw "error";
    g_cpu_6502 = this;
}

cpu_6502::~cpu_6502() {
    if (g_cpu_6502 == this) g_cpu_6502 = nullptr;
}
