/*
 * Drives the display-less emulator from the command line. The arguments are parsed and checked
 * into headless_options first. Then a headless_machine is opened with a headless screen and either
 * its own silent sound manager or a frame-block manager that captures or drops sound. The run is
 * one of two kinds: a CPU-only nestest trace, or a number of frames with optional state load and
 * save, timing and a PNG of the last frame. Afterwards the requested peeks are printed. Finally
 * the machine is destroyed so that battery RAM gets written, and only then is the WAV file
 * written.
 */
#include "tools/headless/runner.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "core/cpu_context.h"
#include "core/cpu_trace.h"
#include "core/nes.h"
#include "core/save_state.h"
#include "host/file_failure.h"
#include "host/replacement_file.h"
#include "tools/png_writer/png_writer.h"
#include "tools/headless/wav_capture.h"

// Printed after any argument problem, which also makes the program exit with code 2.
const char kHeadlessUsage[] =
    "usage: lumivex-headless ROM [--frames N] [--png FILE] [--exact] [--peek ADDR[:LEN]]... [--bench]\n"
    "                        [--nestest-trace FILE [--steps N]] [--state-save FILE:N] [--state-load FILE]\n"
    "                        [--wav FILE] [--rate HZ --bits 8|16]\n"
    "  --frames N           frames to run (default 60)\n"
    "  --png FILE           the last frame's 256x240 picture\n"
    "  --exact              force the scanline-exact renderer\n"
    "  --peek ADDR[:LEN]    print LEN bytes (default 1) the CPU reads at hex ADDR after the run\n"
    "                       ($0000-$1FFF RAM, $6000-$7FFF, $8000-$FFFF PRG)\n"
    "  --bench              print frames=N seconds=S fps=F for the emulation alone (silent, or\n"
    "                       with --rate/--bits the sound rendered in that format and dropped)\n"
    "  --nestest-trace FILE run the CPU from $C000 and trace each instruction (--steps N, default 8991)\n"
    "  --state-save FILE:N  save a state after frame N (0: before the first)\n"
    "  --state-load FILE    load a state before the first frame\n"
    "  --wav FILE           the sound of the run as mono PCM (--rate 8000-96000 Hz, --bits 8 or 16;\n"
    "                       by default 11025 Hz, 8 bits, as the core renders without a device)\n";

namespace {

bool parse_unsigned(const std::string& text, int base, unsigned long max, unsigned long& value) {
    // strtoul skips leading whitespace and accepts a sign, negating the value, so a leading space,
    // '-' or '+' is refused before the call.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    // strtoul sets errno only on failure, so it is cleared first; ERANGE, trailing characters such
    // as the x in "12x", or a value above max each fail.
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v > max) return false;
    value = v;
    return true;
}

// Hex, with or without a "$" or "0x" prefix.
bool parse_hex(std::string text, unsigned long max, unsigned long& value) {
    // "$C000" and "0xC000" both become "C000"; a bare "0x" is not stripped.
    if (!text.empty() && text[0] == '$')
        text.erase(0, 1);
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.erase(0, 2);
    return parse_unsigned(text, 16, max, value);
}

// Decimal, or hex with a "$" or "0x" prefix.
bool parse_count(const std::string& text, unsigned long max, unsigned long& value) {
    // "$10" and "0x10" are sixteen, while "10" is ten.
    if (!text.empty() && (text[0] == '$' || (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))))
        return parse_hex(text, max, value);
    return parse_unsigned(text, 10, max, value);
}

// A range must lie wholly in $0000-$1FFF or start at $6000 or above; $1FF0 with length $20 ends at
// $200F and is refused, as is any range reaching past $FFFF.
bool peekable(uint32_t first, uint32_t last) {
    if (last > 0xFFFF || last < first) return false;
    if (last <= 0x1FFF) return true;
    return first >= 0x6000;
}

}  // namespace

// Options may come in any order; repeated options overwrite earlier values, except --peek, which
// accumulates. The rules between options are checked only after every argument has been read.
bool parse_headless_args(int argc, const char* const* argv, headless_options& o, std::string& problem) {
    bool have_rom = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and advances i, so the loop does not see
        // that value again.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                problem = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        unsigned long n = 0;
        if (arg == "--frames") {
            if (!value(v)) return false;
            // The cap keeps the count within int before the cast.
            if (!parse_count(v, 100000000, n)) {
                problem = "--frames takes a number of frames, not '" + v + "'";
                return false;
            }
            o.frames = static_cast<int>(n);
            o.frames_given = true;
        } else if (arg == "--png") {
            if (!value(o.png)) return false;
            if (o.png.empty()) {
                problem = "--png needs a file name";
                return false;
            }
        } else if (arg == "--exact") {
            o.exact = true;
        } else if (arg == "--peek") {
            if (!value(v)) return false;
            // Without a colon, substr(0, npos) takes the whole text as the address and the length
            // stays 1.
            const size_t colon = v.find(':');
            const std::string a = v.substr(0, colon);
            unsigned long address = 0, length = 1;
            // A length of 0 is refused before address + length - 1 could wrap; for $FFFF:2 the
            // last address is $10000, which peekable rejects.
            if (!parse_hex(a, 0xFFFF, address) ||
                (colon != std::string::npos && (!parse_count(v.substr(colon + 1), 0x10000, length) || length == 0)) ||
                !peekable(static_cast<uint32_t>(address), static_cast<uint32_t>(address + length - 1))) {
                problem = "--peek takes ADDR[:LEN] inside $0000-$1FFF or $6000-$FFFF, not '" + v + "'";
                return false;
            }
            o.peeks.push_back({static_cast<uint32_t>(address), static_cast<uint32_t>(length)});
        } else if (arg == "--bench") {
            o.bench = true;
        } else if (arg == "--nestest-trace") {
            if (!value(o.nestest_trace)) return false;
            if (o.nestest_trace.empty()) {
                problem = "--nestest-trace needs a file name";
                return false;
            }
        } else if (arg == "--steps") {
            if (!value(v)) return false;
            if (!parse_count(v, 100000000, n)) {
                problem = "--steps takes a number of instructions, not '" + v + "'";
                return false;
            }
            o.steps = static_cast<long>(n);
            o.steps_given = true;
        } else if (arg == "--state-save") {
            if (!value(v)) return false;
            // rfind keeps any colons inside the file name; a colon at 0 would leave the name
            // empty.
            const size_t colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0 || !parse_count(v.substr(colon + 1), 100000000, n)) {
                problem = "--state-save takes FILE:N, not '" + v + "'";
                return false;
            }
            o.state_save = v.substr(0, colon);
            o.state_save_frame = static_cast<int>(n);
        } else if (arg == "--state-load") {
            if (!value(o.state_load)) return false;
            if (o.state_load.empty()) {
                problem = "--state-load needs a file name";
                return false;
            }
        } else if (arg == "--wav") {
            if (!value(o.wav)) return false;
            if (o.wav.empty()) {
                problem = "--wav needs a file name";
                return false;
            }
        } else if (arg == "--rate") {
            if (!value(v)) return false;
            // parse_unsigned enforces the upper bound and the lower bound is checked here, so both
            // 7999 and 96001 fail.
            if (!parse_unsigned(v, 10, 96000, n) || n < 8000) {
                problem = "--rate takes a sample rate of 8000-96000 Hz, not '" + v + "'";
                return false;
            }
            o.wav_rate = static_cast<int>(n);
        } else if (arg == "--bits") {
            if (!value(v)) return false;
            if (v != "8" && v != "16") {
                problem = "--bits takes 8 or 16, not '" + v + "'";
                return false;
            }
            o.wav_bits = v == "8" ? 8 : 16;
        } else if (arg.size() > 1 && arg[0] == '-') {
            problem = "unknown option " + arg;
            return false;
        } else {
            if (have_rom) {
                problem = "only one ROM can be given ('" + o.rom + "' and '" + arg + "')";
                return false;
            }
            o.rom = arg;
            have_rom = true;
        }
    }
    // An empty string given as the ROM counts as none.
    if (!have_rom || o.rom.empty()) {
        problem = "no ROM given";
        return false;
    }
    if (o.steps_given && o.nestest_trace.empty()) {
        problem = "--steps goes with --nestest-trace";
        return false;
    }
    // Trace mode runs no frames, so every frame, picture, sound and state option is refused with
    // it.
    if (!o.nestest_trace.empty() && (o.frames_given || !o.png.empty() || o.bench || !o.state_save.empty() ||
                                     !o.state_load.empty() || !o.wav.empty())) {
        problem = "--nestest-trace runs the CPU alone: no --frames, --png, --bench, --wav or states with it";
        return false;
    }
    // Zero means rate or bits was not given; the defaults are filled in later, when the sound
    // manager is built.
    if (o.wav.empty() && !o.bench && (o.wav_rate || o.wav_bits)) {
        problem = "--rate and --bits go with --wav or --bench";
        return false;
    }
    // Checked after the loop, so --frames may come before or after --state-save; without --frames,
    // the default in o.frames is used.
    if (!o.state_save.empty() && o.state_save_frame > o.frames) {
        problem = "--state-save frame " + std::to_string(o.state_save_frame) + " is past the last frame (" +
                  std::to_string(o.frames) + ")";
        return false;
    }
    return true;
}

// Asks NES::rom_refusal first so a rejected image gets a specific reason. Any exception from the
// NES constructor becomes a generic failure. The controllers are attached only once construction
// has succeeded.
std::unique_ptr<headless_machine> headless_machine::open(const std::string& path, std::string* error,
                                                         sound_mgr* sound, battery_failure_sink on_battery_failure) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::unique_ptr<headless_machine>();
    };
    // Probe the image first so that the reason for a refusal can be told.
    const std::string refusal = NES::rom_refusal(path.c_str());
    if (!refusal.empty()) return fail(path + ": " + refusal);

    std::unique_ptr<headless_machine> m(new headless_machine());
    try {
        // The NES is given pointers to the machine's own screen and, unless a caller's manager is
        // passed, to its silent sound manager.
        m->nes_.reset(new NES(path.c_str(), &m->screen_, sound ? sound : &m->silent_, std::move(on_battery_failure)));
    } catch (...) {
        return fail("cannot start the machine for " + path);
    }
    m->nes_->set_controller1(&m->pad1_);
    m->nes_->set_controller2(&m->pad2_);
    return m;
}

headless_machine::~headless_machine() = default;

void headless_machine::force_exact_renderer() { nes_->exact_render = 1; }

// Returns how many of the count frames emulate_frame reported as drawn.
int headless_machine::run_frames(int count) {
    int drawn = 0;
    for (int i = 0; i < count; ++i)
        if (nes_->emulate_frame(1)) ++drawn;
    return drawn;
}

// Static and not tied to any machine object: the address is masked to 16 bits and read with
// cpu_peek_code.
uint8_t headless_machine::peek(uint32_t address) { return cpu_peek_code(address & 0xFFFF); }

// The NES argument is unused; the trace drives the CPU directly through its context. It returns
// the number of lines written, or -1 if the file cannot be opened, written or committed.
long write_nestest_trace(NES& /*nes*/, const std::string& path, long steps) {
    replacement_file out;
    if (!out.open(path.c_str())) return -1;

    // Automation mode: PC = $C000, P = $24, S = $FD, nothing pending; the
    // reference log counts the 7 cycles of the reset sequence.
    cpu_context ctx;
    // Starting from the current context keeps every field not set below.
    cpu_get_context(&ctx);
    ctx.pc = 0xC000;
    ctx.p = 0x24;
    ctx.s = 0xFD;
    ctx.a = ctx.x = ctx.y = 0;
    ctx.stall_cycles = 0;
    ctx.irq_pending = 0;
    cpu_set_context(&ctx);

    // The count starts at 7 because the reference log includes the reset sequence's cycles.
    uint64_t cycle = 7;
    long lines = 0;
    // Each line records the state before its instruction runs, and the cycles cpu_execute returns
    // advance the CYC column for the next line.
    while (lines < steps) {
        cpu_get_context(&ctx);
        // A jammed CPU ends the trace early, so fewer than steps lines are returned.
        if (ctx.jammed) break;
        const std::string line = cpu_trace_line(ctx, cycle) + '\n';
        // A short write returns -1 before commit is reached.
        if (std::fwrite(line.data(), 1, line.size(), out.stream()) != line.size()) return -1;
        ++lines;
        cycle += static_cast<uint64_t>(cpu_execute(1));
    }
    return out.commit() ? lines : -1;
}

// Exits with 2 for argument problems, 1 for any failure while opening, running or writing, and 0
// otherwise.
int headless_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    headless_options o;
    std::string problem;
    if (!parse_headless_args(argc, argv, o, problem)) {
        err << "lumivex-headless: " << problem << '\n' << kHeadlessUsage;
        return 2;
    }

    std::string why;
    // Battery RAM that cannot be read or written is told at once and fails the run.
    int battery_failures = 0;
    // The runner keeps no copy of RAM its last save could not write: the
    // failed run says so, and the caller still has the ROM and the old file.
    auto on_battery_failure = [&](const battery_report& r) {
        err << "lumivex-headless: " << r.line << '\n';
        ++battery_failures;
    };
    // A state file's failure, told with errno as the failed call left it, or with
    // why the loader refused a file it could read.
    auto state_failure = [&](const char* action, const std::string& path, int e, const std::string& why = "") {
        err << "lumivex-headless: " << state_failure_line(action, path.c_str(), e, why) << '\n';
    };
    // The sound manager outlives the machine that plays into it.
    std::unique_ptr<frame_block_sound_mgr> sound;
    wav_capture_sound_mgr* wav = nullptr;
    // A sound manager is built for --wav, and also for --bench with --rate or --bits, where the
    // sound is rendered and dropped.
    if (!o.wav.empty() || o.wav_rate || o.wav_bits) {
        // Blocks are one frame long, so the frame rate (PAL or not) comes first.
        int fps = 60;
        {
            // A throwaway machine with the default silent sound only reads the frame rate, which
            // is rounded up, so 59.94 would become 60. It is destroyed at the end of this block.
            std::unique_ptr<headless_machine> probe = headless_machine::open(o.rom, &why, nullptr, on_battery_failure);
            if (!probe) {
                err << "lumivex-headless: " << why << '\n';
                return 1;
            }
            if (battery_failures) return 1;
            fps = static_cast<int>(std::ceil(probe->nes().get_frame_rate()));
        }
        // Catches a battery failure reported while the probe was being destroyed.
        if (battery_failures) return 1;
        const int rate = o.wav_rate ? o.wav_rate : frame_block_sound_mgr::kDefaultRate;
        const int bits = o.wav_bits ? o.wav_bits : frame_block_sound_mgr::kDefaultBits;
        if (!o.wav.empty()) {
            auto capture = std::make_unique<wav_capture_sound_mgr>(rate, bits, fps);
            wav = capture.get();
            sound = std::move(capture);
        } else {
            sound = std::make_unique<frame_block_sound_mgr>(rate, bits, fps);
        }
    }
    // With no sound option, sound.get() is null, so open falls back to the machine's silent
    // manager.
    std::unique_ptr<headless_machine> m = headless_machine::open(o.rom, &why, sound.get(), on_battery_failure);
    if (!m) {
        err << "lumivex-headless: " << why << '\n';
        return 1;
    }
    if (battery_failures) return 1;
    NES& nes = m->nes();
    if (o.exact) m->force_exact_renderer();

    // The emulation may throw a C string or anything else; each is reported and ends the run with
    // exit code 1.
    try {
        if (!o.nestest_trace.empty()) {
            const long lines = write_nestest_trace(nes, o.nestest_trace, o.steps);
            if (lines < 0) {
                err << "lumivex-headless: " << file_failure_line("write", o.nestest_trace.c_str(), errno) << '\n';
                return 1;
            }
        } else {
            if (!o.state_load.empty()) {
                // errno is saved before thaw so that nothing thaw does can change the reported
                // cause.
                nes.freeze();
                errno = 0;
                std::string why;
                const int ok = nes.load_state(o.state_load.c_str(), &why);
                const int e = errno;
                nes.thaw();
                if (!ok) {
                    state_failure("load the state", o.state_load, e, why);
                    return 1;
                }
            }
            auto save_state = [&]() {
                nes.freeze();
                errno = 0;
                const int ok = nes.save_state(o.state_save.c_str());
                const int e = errno;
                nes.thaw();
                if (!ok) state_failure("save the state", o.state_save, e);
                return ok != 0;
            };
            // Frame 0 means saving before any frame has been emulated.
            if (!o.state_save.empty() && o.state_save_frame == 0 && !save_state()) return 1;

            const auto start = std::chrono::steady_clock::now();
            // Frames are counted from 1, so a save frame of N saves right after the Nth frame.
            for (int i = 1; i <= o.frames; ++i) {
                nes.emulate_frame(1);
                if (i == o.state_save_frame && !o.state_save.empty() && !save_state()) return 1;
            }
            // The timing covers the frame loop, including any state save inside it, but not
            // start-up or the PNG.
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (o.bench) {
                char line[128];
                std::snprintf(line, sizeof line, "frames=%d seconds=%.3f fps=%.1f", o.frames, seconds,
                              seconds > 0 ? o.frames / seconds : 0.0);
                out << line << '\n';
            }
            if (!o.png.empty()) {
                const std::vector<uint8_t> rgb = m->screen().picture_rgb();
                std::string png_error;
                if (!write_png(o.png, rgb.data(), 256, headless_screen_mgr::kHeight, png_pixels::rgb, -1, &png_error)) {
                    err << "lumivex-headless: " << png_error << '\n';
                    return 1;
                }
            }
        }
    } catch (const char* e) {
        err << "lumivex-headless: the emulation stopped (" << (e ? e : "error") << ")\n";
        return 1;
    } catch (...) {
        err << "lumivex-headless: the emulation stopped\n";
        return 1;
    }

    // Runs in both modes, after the run; each range prints as one line such as "0010: 3A 00".
    for (const auto& p : o.peeks) {
        // Large enough for "%04X:" (five characters) or " %02X" (three characters) plus the
        // terminator.
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X:", p.address);
        out << buf;
        for (uint32_t i = 0; i < p.length; ++i) {
            std::snprintf(buf, sizeof buf, " %02X", headless_machine::peek(p.address + i));
            out << buf;
        }
        out << '\n';
    }

    // The machine writes its battery RAM as it goes.
    m.reset();
    // m.reset destroys the machine so its final battery write happens, and any failure is counted
    // before this check. The WAV, owned by sound, which outlives the machine, is written only
    // after that.
    if (battery_failures) return 1;
    if (wav) {
        std::string wav_error;
        if (!wav->write_wav(o.wav, &wav_error)) {
            err << "lumivex-headless: " << wav_error << '\n';
            return 1;
        }
    }
    return 0;
}
