/*
 * QXemuImpl owns one emulated NES together with its screen, input and sound managers, and is the
 * frontend's way into it. The constructor builds the screen, the input, then the machine; it logs
 * which part failed and tears down whatever was already built before rethrowing. destroyParts
 * deletes the machine before the managers it points at. Loading, saving, reset and sound switching
 * are bracketed by emulator::freeze and thaw, and on_freeze and on_thaw pass a freeze on to the
 * machine and the screen. Refused state files and unsaved battery RAM go through reportFailure to
 * the log and the player.
 */
#include "frontend/emu_bridge.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/apu_bridge.h"
#include "core/nes.h"
#include "core/rom_image.h"
#include "core/settings.h"
#include "frontend/game_core.h"
#include "frontend/log_file.h"
#include "frontend/screen_mgr.h"
#include "frontend/unsaved_battery.h"
#include "frontend/wince_input_mgr.h"
#include "frontend/wince_sound_mgr.h"
#include "host/file_failure.h"

namespace {

// Default factory: a sound manager that throws while being made becomes nullptr, which switchSound
// logs and replaces with the null device.
sound_mgr* makeWaveOutMgr(int sampleRate, int sampleBits, int blocks, int framesPerSecond) {
    try {
        return new wince_sound_mgr(sampleRate, sampleBits, blocks, framesPerSecond);
    } catch (...) {
        return nullptr;
    }
}

sound_mgr_factory g_soundFactory = makeWaveOutMgr;

}  // namespace

// Passing null restores the default, so g_soundFactory is never empty.
void setSoundMgrFactory(sound_mgr_factory f) { g_soundFactory = f ? f : makeWaveOutMgr; }

QXemuImpl::QXemuImpl(QXgameCore* core, plat::window_handle window, const char* romPath)
    : m_core(core), m_window(window) {
    freeze_count = 0;
    // The null device is in place before anything can fail, so destroyParts only deletes a sound
    // manager that was actually made.
    m_sound = &m_nullSound;
    try {
        initClock();
        try {
            m_screen = new wince_ppc_NES_screen_mgr(core);
        } catch (...) {
            appendLogLine("wince_ppc_NES_screen_mgr creation error\n");
            throw "error";
        }
        try {
            m_input = new wince_input_mgr();
        } catch (...) {
            appendLogLine("wince_input_mgr creation error\n");
            throw "error";
        }
        // Paths are handed on in the system's 260-byte form; a longer one is
        // refused here rather than cut into some other file's name.
        const bool fits = romPath && std::strlen(romPath) < kSavePathMax;
        try {
            if (!fits) throw "error";
            m_nes = new NES(romPath, m_screen, &m_nullSound,
                            [this](const battery_report& r) { reportBatteryFailure(r); });
        } catch (...) {
            // The logged reason is chosen in order: no path, a path too long, then what the ROM
            // check says, with a general line when it says nothing.
            std::string why = !romPath ? "no file name" : !fits ? "path too long" : NES::rom_refusal(romPath);
            if (why.empty()) why = "the machine could not be started";
            appendLogLine(("NES creation error: " + std::string(romPath ? romPath : "") + ": " + why + "\n").c_str());
            throw "error";
        }
        m_screen->set_NES(m_nes);
        m_nextFrameTime = static_cast<double>(clockNowMs());
        m_lateCount = 0;
        // Through enable_sound, a device that cannot open only leaves the null device in place.
        enable_sound(g_settings.SoundEnabled != 0);
        m_nes->set_controller1(&m_pad1);
        m_nes->set_controller2(&m_pad2);
        m_resync = 1;
    } catch (...) {
        appendLogLine("QXemuImpl creation error\n");
        destroyParts();
        throw "error";
    }
}

QXemuImpl::~QXemuImpl() { destroyParts(); }

void QXemuImpl::destroyParts() {
    // The machine saves battery RAM as it goes and still points at the
    // managers, so it goes first.
    delete m_nes;
    m_nes = nullptr;
    delete m_screen;
    m_screen = nullptr;
    delete m_input;
    m_input = nullptr;
    // The null device is a member and is never deleted.
    if (m_sound != &m_nullSound) delete m_sound;
    m_sound = &m_nullSound;
}

bool QXemuImpl::isFrozen() { return m_nes && m_nes->freeze_count != 0; }

bool QXemuImpl::getStateFileName(char* out, size_t outSize, int slot, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why && reason) *why = reason;
        return false;
    };
    if (!out || outSize == 0) return fail("no room for a file name");
    out[0] = '\0';
    if (slot < 0 || slot > 4 || !m_nes) return fail("no such slot");
    // Slots 0 to 4 give the extensions .ss0 to .ss4; eight bytes hold the longest of these with
    // its terminator.
    char ext[8];
    std::snprintf(ext, sizeof ext, ".ss%i", slot);
    char path[kSavePathMax];
    make_save_filename(m_nes->get_rom_image(), path, g_settings.SaveStateDirType, g_settings.SaveStateOtherDir,
                       m_nes->get_rom_name(), ext, why);
    size_t len = std::strlen(path);
    // An empty name fails with why left as make_save_filename wrote it.
    if (len == 0) return false;
    // The name must fit with its terminator: a name of 10 characters needs an outSize of 11.
    if (len >= outSize) return fail("no room for a file name");
    std::memcpy(out, path, len + 1);
    return true;
}

void QXemuImpl::reportBatteryFailure(const battery_report& report) {
    // The game has ended with its RAM unsaved: a copy where the player can
    // find it is all that is left of the progress.
    if (!report.unsaved.empty())
        reportFailure(report.line + keepUnsavedBattery(report.game, report.unsaved));
    else
        reportFailure(report.line);
}

void QXemuImpl::saveBatteryNow() {
    if (m_nes) battery_save_reported(m_nes, true);
}

void QXemuImpl::reportFailure(const std::string& line) {
    const std::string text = line + "\n";
    // Where the player is told on stderr, a line the log cannot take is
    // already there: the log's own fallback would say it twice.
    if (m_core && m_core->tellsOnStderr())
        (void)writeLogLine(text.c_str());
    else
        appendLogLine(text.c_str());
    if (m_core) m_core->tellPlayer(line);
}

void QXemuImpl::blit() {
    if (m_screen) m_screen->blit();
}

void QXemuImpl::flip() {
    if (m_screen) m_screen->flip();
}

void QXemuImpl::updatePalette() {
    if (m_screen) m_screen->update_palette();
}

const char* QXemuImpl::get_rom_name() { return m_nes->get_rom_name(); }
const char* QXemuImpl::get_rom_filename() { return m_nes->get_rom_filename(); }
const char* QXemuImpl::get_rom_directory() { return m_nes->get_rom_directory(); }
rom_image* QXemuImpl::get_rom_image() { return m_nes->get_rom_image(); }

int QXemuImpl::load_state(const char* path) {
    emulator::freeze();
    // Cleared first, so a load that sets no error does not report a stale one from earlier calls.
    errno = 0;
    std::string why;
    int r = m_nes->load_state(path, &why);
    const int err = errno;  // before the thaw's own calls
    emulator::thaw();
    // A refused file leaves the game as it was; the player is told why.
    if (!r) reportFailure(state_failure_line("load the state", path, err, why));
    return r;
}

int QXemuImpl::save_state(const char* path) {
    emulator::freeze();
    errno = 0;
    int r = m_nes->save_state(path);
    const int err = errno;
    emulator::thaw();
    if (!r) reportFailure(file_failure_line("save the state", path, err));
    return r;
}

void QXemuImpl::reset() {
    emulator::freeze();
    m_nes->reset();
    emulator::thaw();
}

uint8_t QXemuImpl::emulate_frame(uint8_t draw) { return m_nes->emulate_frame(draw); }

double QXemuImpl::get_frame_rate() { return m_nes->get_frame_rate(); }

// A throwing switchSound still thaws, which keeps freezes balanced, and the exception then goes on
// to the caller.
void QXemuImpl::enable_sound(bool on) {
    emulator::freeze();
    try {
        switchSound(on);
    } catch (...) {
        emulator::thaw();
        throw;
    }
    emulator::thaw();
}

// Any current device is deleted first, then the machine is pointed at the new one or at the null
// device. fps is the frame rate rounded up: a rate of 59.94 asks for 60.
void QXemuImpl::switchSound(bool on) {
    if (m_sound != &m_nullSound) delete m_sound;
    m_sound = &m_nullSound;
    if (on) {
        int fps = static_cast<int>(std::ceil(m_nes->get_frame_rate()));
        sound_mgr* s = g_soundFactory(g_settings.SampleRate, g_settings.SampleSize, g_settings.BufferLength, fps);
        if (s)
            m_sound = s;
        else
            appendLogLine("wince_sound_mgr creation error\n");
    }
    m_nes->sound = m_sound;
    if (!m_nes->apu) return;
    // When the core refuses a real device, the null device replaces it and the core is
    // reinitialised again; a refusal of the null device itself is rethrown.
    try {
        m_nes->apu->reinit();
    } catch (...) {
        if (m_sound == &m_nullSound) throw;
        // The core refuses this device's rate or sample size: like a device
        // that cannot open, it only costs the sound.
        appendLogLine("wince_sound_mgr creation error\n");
        delete m_sound;
        m_sound = &m_nullSound;
        m_nes->sound = m_sound;
        m_nes->apu->reinit();
    }
}

bool QXemuImpl::sound_enabled() { return !m_sound->is_null_device(); }

// False with the null device; otherwise the device is asked for its rate, and anything that throws
// there reaches the caller.
bool QXemuImpl::probe_sound() {
    if (!sound_enabled()) return false;
    (void)m_sound->get_sample_rate();
    return true;
}

int QXemuImpl::get_sample_rate() { return m_sound->get_sample_rate(); }

void QXemuImpl::on_freeze() {
    m_nes->freeze();
    m_screen->freeze();
}

// Thaws in the reverse order of on_freeze and sets m_resync, as the constructor does.
void QXemuImpl::on_thaw() {
    m_screen->thaw();
    m_nes->thaw();
    m_resync = 1;
}
