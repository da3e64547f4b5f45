#pragma once
// The stand-in screen of the tests: it hands out its own 272x240 buffer (unless a
// test makes the lock fail) and counts what the machine asks of it. Header-only so
// that the fuzz targets, which link no test library, can use it.
#include <cstdint>
#include <vector>

#include "core/screen_mgr.h"

class NES;

namespace kit {

class test_screen : public NES_screen_mgr {
public:
    // The buffer starts out as `fill`.
    explicit test_screen(uint8_t fill = 0) : buffer(272 * 240, fill) {}

    std::vector<uint8_t> buffer;  // pitch 272
    bool lock_ok = true;
    int locks = 0, unlocks = 0, palette_updates = 0;
    NES* nes = nullptr;

    int get_width() override { return 272; }
    int get_height() override { return 240; }
    bool lock(frame_buffer_desc& d) override {
        ++locks;
        if (!lock_ok) return false;
        d = {buffer.data(), 272, 240, 272};
        return true;
    }
    bool unlock() override {
        ++unlocks;
        return true;
    }
    void blit() override {}
    void flip() override {}
    bool set_palette(int, int, const uint8_t*) override { return true; }
    void update_palette() override { ++palette_updates; }
    void set_NES(NES* n) override { nes = n; }
    void freeze() override {}
    void thaw() override {}

    // The last frame drawn, pitch 272.
    const uint8_t* pixels() const { return buffer.data(); }
};

}  // namespace kit
