#pragma once
// A screen that accepts frames into its own 272x240 buffer for tests to read.
// Header-only so that the fuzz targets, which link no test library, can use it.
#include <cstdint>

#include "core/screen_mgr.h"

namespace kit {

class null_screen : public NES_screen_mgr {
public:
    int get_width() override { return 272; }
    int get_height() override { return 240; }
    bool lock(frame_buffer_desc& desc) override {
        desc.pixels = pixels_;
        desc.width = 272;
        desc.height = 240;
        desc.pitch = 272;
        return true;
    }
    bool unlock() override { return true; }
    void blit() override {}
    void flip() override {}
    bool set_palette(int, int, const uint8_t*) override { return true; }
    void update_palette() override {}
    void set_NES(NES*) override {}
    void freeze() override {}
    void thaw() override {}
    // The last frame drawn, pitch 272.
    const uint8_t* pixels() const { return pixels_; }

private:
    uint8_t pixels_[272 * 240] = {};
};

}  // namespace kit
