#pragma once
// A screen manager without a display: the machine's 272x240 frame of palette
// indices and the 64 RGB colours it was last given.
#include <cstdint>
#include <vector>

#include "core/screen_mgr.h"

class headless_screen_mgr : public NES_screen_mgr {
public:
    static constexpr int kWidth = 272;
    static constexpr int kHeight = 240;

    int get_width() override { return kWidth; }
    int get_height() override { return kHeight; }
    bool lock(frame_buffer_desc& desc) override;
    bool unlock() override { return true; }
    void blit() override {}
    void flip() override {}
    bool set_palette(int start, int count, const uint8_t* rgb) override;
    void update_palette() override;
    void set_NES(NES* nes) override { machine_ = nes; }
    void freeze() override {}
    void thaw() override {}

    const uint8_t* pixels() const { return pixels_.data(); }
    uint8_t* pixels() { return pixels_.data(); }
    // The visible 256x240 picture as RGB triples, through the palette.
    std::vector<uint8_t> picture_rgb() const;
    const uint8_t* palette_rgb() const { return palette_; }

private:
    NES* machine_ = nullptr;
    std::vector<uint8_t> pixels_ = std::vector<uint8_t>(kWidth * kHeight, 0);
    uint8_t palette_[64 * 3] = {};
};
