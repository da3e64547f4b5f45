#pragma once
// The CPU wrapper owned by the machine. At most one exists at a time; the
// memory handlers reach the machine through g_cpu_6502.
class NES;

class cpu_6502 {
public:
    // Throws "error" when another wrapper is registered.
    explicit cpu_6502(NES* nes);
    // Unregisters itself if still registered (the owner normally clears
    // g_cpu_6502 first).
    ~cpu_6502();

    cpu_6502(const cpu_6502&) = delete;
    cpu_6502& operator=(const cpu_6502&) = delete;

    NES* nes;
};

extern cpu_6502* g_cpu_6502;
