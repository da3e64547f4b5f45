/*
 * Lets the machine draw palette indices into a 272x240 buffer through lock, and turns the visible
 * part into RGB through the palette it was last given.
 */
#include "tools/headless/headless_screen.h"

#include <cstring>

#include "core/nes.h"

bool headless_screen_mgr::lock(frame_buffer_desc& desc) {
    desc.pixels = pixels_.data();
    desc.width = kWidth;
    desc.height = kHeight;
    desc.pitch = kWidth;
    return true;
}

bool headless_screen_mgr::set_palette(int start, int count, const uint8_t* rgb) {
    // Refuses ranges outside the 64 entries; comparing count with 64 - start avoids computing
    // start + count, which could overflow.
    if (start < 0 || count < 0 || start > 64 || count > 64 - start) return false;
    std::memcpy(palette_ + start * 3, rgb, static_cast<size_t>(count) * 3);
    return true;
}

void headless_screen_mgr::update_palette() {
    if (!machine_) return;
    machine_->calculate_palette();
    set_palette(0, 64, &machine_->palette[0][0]);
}

std::vector<uint8_t> headless_screen_mgr::picture_rgb() const {
    std::vector<uint8_t> rgb(256 * kHeight * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < kHeight; ++y) {
        // Each row starts 8 columns in, so the 272-wide buffer yields the 256 visible pixels.
        const uint8_t* row = pixels_.data() + y * kWidth + 8;
        for (int x = 0; x < 256; ++x) {
            const uint8_t* c = palette_ + (row[x] & 0x3F) * 3;
            *out++ = c[0];
            *out++ = c[1];
            *out++ = c[2];
        }
    }
    return rgb;
}
