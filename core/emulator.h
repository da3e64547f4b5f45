#pragma once
// The running console as the front end's bridge sees it.
#include <cstdint>

class controller;
class rom_image;

class emulator {
public:
    // Outstanding freezes; 0 while running.
    int32_t freeze_count = 0;

    virtual ~emulator() = default;

    virtual const char* get_rom_name() = 0;       // file name without its last extension
    virtual const char* get_rom_filename() = 0;   // file name with extension
    virtual const char* get_rom_directory() = 0;  // folder with its trailing separator
    virtual rom_image* get_rom_image() { return nullptr; }
    virtual int load_state(const char* path) = 0;  // 1 ok, 0 failed
    virtual int save_state(const char* path) = 0;  // 1 ok, 0 failed
    // Nonzero when a picture was drawn.
    virtual uint8_t emulate_frame(uint8_t draw) = 0;
    virtual double get_frame_rate() = 0;
    virtual void reset() = 0;
    virtual void set_controller1(controller*) {}
    virtual void set_controller2(controller*) {}
    virtual void reserved_op() {}
    virtual void enable_sound(bool) {}
    virtual bool sound_enabled() { return false; }
    virtual bool probe_sound() { return false; }
    virtual int get_sample_rate() { return 0; }
    virtual void on_freeze() {}
    virtual void on_thaw() {}

    // Not virtual: the count is the interface's own; the hooks fire on the
    // first freeze and the last thaw only.
    void freeze() {
        if (freeze_count == 0) on_freeze();
        ++freeze_count;
    }
    // True when the emulator runs again.
    bool thaw() {
        if (freeze_count <= 0) {
            freeze_count = 0;
            return true;
        }
        if (--freeze_count == 0) on_thaw();
        return freeze_count == 0;
    }
};
