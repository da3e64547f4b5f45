#pragma once
// The machine's screen: a 272x240 frame of palette indices, a 64-entry
// display palette in the screen's pixel format, and the hand-over of each
// finished frame to the game core.
#include <cstdint>
#include <memory>

#include "core/screen_mgr.h"

class QXgameCore;

class wince_ppc_NES_screen_mgr : public NES_screen_mgr {
public:
    static constexpr int kWidth = 272;
    static constexpr int kHeight = 240;
    static constexpr int kMargin = 8;  // never-shown columns on each side

    explicit wince_ppc_NES_screen_mgr(QXgameCore* core);
    ~wince_ppc_NES_screen_mgr() override = default;

    int get_width() override { return kWidth; }
    int get_height() override { return kHeight; }
    bool lock(frame_buffer_desc& desc) override;
    bool unlock() override { return true; }
    void blit() override;
    void flip() override;
    bool set_palette(int start, int count, const uint8_t* rgb) override;
    void update_palette() override;
    void set_NES(NES* nes) override { m_nes = nes; }
    void freeze() override {}
    void thaw() override {}

    const uint16_t* palette() const { return m_palette; }
    uint8_t* frameBuffer() { return m_frame.get(); }
    NES* machine() const { return m_nes; }

private:
    NES* m_nes = nullptr;
    QXgameCore* m_core;
    uint16_t m_palette[64] = {};
    std::unique_ptr<uint8_t[]> m_frame;
};
