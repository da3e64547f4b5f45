/*
 * Keeps a pressed-button mask of NES_* bits behind a virtual interface; pad stores it in the
 * shared buttons byte, sets or clears whole masks in one call and reports only the bits asked for.
 */
#pragma once
#include <cstdint>

// Button bits of the byte the machine reads when $4016 is strobed.
enum : uint8_t {
    NES_A = 1,
    NES_B = 2,
    NES_SELECT = 4,
    NES_START = 8,
    NES_UP = 16,
    NES_DOWN = 32,
    NES_LEFT = 64,
    NES_RIGHT = 128,
};

class controller {
public:
    virtual ~controller() = default;
    virtual void set_buttons(uint8_t mask, bool on) = 0;
    virtual uint8_t get_buttons(uint8_t mask) = 0;
    virtual void clear() = 0;

    uint8_t buttons = 0;  // bit set = pressed
};

class pad : public controller {
public:
    // Several bits can change in one call: mask NES_A | NES_START with on false clears bits 0 and
    // 3 and leaves the other six as they were.
    void set_buttons(uint8_t mask, bool on) override {
        if (on)
            buttons |= mask;
        else
            buttons &= static_cast<uint8_t>(~mask);
    }
    uint8_t get_buttons(uint8_t mask) override { return buttons & mask; }
    void clear() override { buttons = 0; }
};
