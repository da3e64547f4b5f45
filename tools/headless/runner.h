#pragma once
// The headless runner: command line, machine set-up with clear failure
// reasons, and the run itself. main() is headless_main; tests use the pieces.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/battery_ram.h"
#include "core/controller.h"
#include "core/sound_mgr.h"
#include "tools/headless/headless_screen.h"

class NES;

struct headless_options {
    struct peek_range {
        uint32_t address;
        uint32_t length;
    };

    std::string rom;
    int frames = 60;
    bool frames_given = false;
    std::string png;
    bool exact = false;
    std::vector<peek_range> peeks;
    bool bench = false;
    std::string nestest_trace;
    long steps = 8991;  // the length of nestest.log
    bool steps_given = false;
    std::string state_save;
    int state_save_frame = -1;
    std::string state_load;
    std::string wav;
    int wav_rate = 0;  // 0: the rate the core uses without a device
    int wav_bits = 0;  // 0: likewise
};

extern const char kHeadlessUsage[];

// False with a one-line reason when the arguments are unusable.
bool parse_headless_args(int argc, const char* const* argv, headless_options& options, std::string& problem);

// One machine with its headless managers. Only one can exist at a time (the
// machine's CPU is a single global).
class headless_machine {
public:
    // Null, with a one-line reason, when the ROM cannot be opened, is not an
    // image, needs a board that is not supported, or the machine fails to start.
    // A non-null sound manager replaces the silent one (it must outlive the machine).
    // on_battery_failure hears of every ".sav" that cannot be read or written,
    // up to the save when the machine goes.
    static std::unique_ptr<headless_machine> open(const std::string& rom_path, std::string* error,
                                                  sound_mgr* sound = nullptr,
                                                  battery_failure_sink on_battery_failure = nullptr);
    ~headless_machine();
    headless_machine(const headless_machine&) = delete;
    headless_machine& operator=(const headless_machine&) = delete;

    NES& nes() { return *nes_; }
    headless_screen_mgr& screen() { return screen_; }
    void force_exact_renderer();
    // Frames with drawing on; returns how many pictures were drawn.
    int run_frames(int count);
    // The byte the CPU would read at address, without side effects
    // ($0000-$1FFF RAM, $6000-$FFFF through the page table).
    static uint8_t peek(uint32_t address);

private:
    headless_machine() = default;

    headless_screen_mgr screen_;
    null_sound_mgr silent_;
    pad pad1_;
    pad pad2_;
    std::unique_ptr<NES> nes_;  // last: destroyed before the managers it points at
};

// Writes the trace of nestest's automation mode (PC = $C000) to path: one line
// per instruction, before it runs, for up to steps instructions or until the
// CPU jams, whole or not at all (host/replacement_file.h). Returns the number
// of lines, or -1, with errno, when the file cannot be written.
long write_nestest_trace(NES& nes, const std::string& path, long steps);

// The whole program; returns the exit status (0, 1 for a ROM, run or save
// failure, each told in one line naming the file; 2 for bad arguments).
int headless_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
