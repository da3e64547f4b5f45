#pragma once
// The core draws through this interface only.
#include <cstdint>

class NES;

struct frame_buffer_desc {
    uint8_t* pixels;  // palette indices 0-63, one byte per pixel
    uint32_t width;   // including the 8-pixel margins (272)
    uint32_t height;  // 240
    uint32_t pitch;   // bytes from one line to the next (272)
};

class NES_screen_mgr {
public:
    virtual ~NES_screen_mgr() = default;
    virtual int get_width() = 0;
    virtual int get_height() = 0;
    // True when the machine may draw this frame.
    virtual bool lock(frame_buffer_desc& desc) = 0;
    virtual bool unlock() = 0;
    virtual void blit() = 0;
    virtual void flip() = 0;
    virtual void spare1() {}
    virtual int spare2() { return 0; }
    virtual int spare3() { return 0; }
    virtual bool set_palette(int start, int count, const uint8_t* rgb) = 0;
    virtual int spare4() { return 0; }
    virtual void update_palette() = 0;
    virtual void set_NES(NES* nes) = 0;
    virtual void freeze() = 0;
    virtual void thaw() = 0;
};
