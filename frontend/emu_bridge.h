#pragma once
// The bridge through which the game core runs one game: it owns the machine,
// its screen, input and sound managers and the two pads, and paces frames.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/battery_ram.h"
#include "core/controller.h"
#include "core/emulator.h"
#include "core/save_paths.h"
#include "core/sound_mgr.h"
#include "platform/messages.h"

class QXgameCore;
class NES;
class NES_screen_mgr;
class input_mgr;

// What the game core calls.
class QXemu {
public:
    virtual ~QXemu() = default;
    virtual bool isFrozen() = 0;
    virtual void doFrame() = 0;
    virtual void freeze() = 0;
    virtual bool thaw() = 0;  // true when the freeze count reached 0
    virtual void resetGame() = 0;
    virtual int loadState(const char* path) = 0;  // 1 ok, 0 failed
    virtual int saveState(const char* path) = 0;  // 1 ok, 0 failed
    virtual const char* getRomDirectory() = 0;
    // The state file of slot 0-4 into out (outSize bytes, kSavePathMax is
    // enough). False, with out "" and why (when given) saying why, for another
    // slot or when no name can be made.
    virtual bool getStateFileName(char* out, size_t outSize, int slot, std::string* why = nullptr) = 0;
    // Logs a failed save or load (one line naming the file) and tells the player.
    virtual void reportFailure(const std::string& line) = 0;
    virtual int spare1() = 0;
    virtual void releaseButtons(uint8_t mask) = 0;
    virtual void blit() = 0;
    virtual void flip() = 0;
    virtual void updatePalette() = 0;
};

// Millisecond frame clock, one per program (frame_pacing.cpp).
void initClock();
int clockNowMs();
// Sleeps whole milliseconds, then polls for the last one or two.
void waitUntil(int dueMs);

class QXemuImpl : public QXemu, public emulator {
public:
    // Throws "error" (after logging) when the machine cannot be made; nothing
    // made so far is left behind. Failed battery-RAM reads and writes, and
    // failed state loads and saves, are reported (reportFailure).
    QXemuImpl(QXgameCore* core, plat::window_handle window, const char* romPath);
    ~QXemuImpl() override;
    QXemuImpl(const QXemuImpl&) = delete;
    QXemuImpl& operator=(const QXemuImpl&) = delete;

    // QXemu
    bool isFrozen() override;
    void doFrame() override;  // frame_pacing.cpp
    void freeze() override { emulator::freeze(); }
    bool thaw() override { return emulator::thaw(); }
    void resetGame() override { reset(); }
    int loadState(const char* path) override { return load_state(path); }
    int saveState(const char* path) override { return save_state(path); }
    const char* getRomDirectory() override { return get_rom_directory(); }
    bool getStateFileName(char* out, size_t outSize, int slot, std::string* why = nullptr) override;
    void reportFailure(const std::string& line) override;
    // A battery-RAM failure of the machine; the last save's RAM is kept as a
    // copy (keepUnsavedBattery) and the line says where.
    void reportBatteryFailure(const battery_report& report);
    // The machine's last battery save, now: for a program that ends without
    // tearing the game down (the display went away).
    void saveBatteryNow();
    int spare1() override { return 0; }
    void releaseButtons(uint8_t mask) override { m_pad1.set_buttons(mask, false); }
    void blit() override;
    void flip() override;
    void updatePalette() override;

    // emulator
    const char* get_rom_name() override;
    const char* get_rom_filename() override;
    const char* get_rom_directory() override;
    rom_image* get_rom_image() override;
    int load_state(const char* path) override;
    int save_state(const char* path) override;
    uint8_t emulate_frame(uint8_t draw) override;
    double get_frame_rate() override;
    void reset() override;
    void set_controller1(controller*) override {}
    void set_controller2(controller*) override {}
    void reserved_op() override {}
    void enable_sound(bool on) override;
    bool sound_enabled() override;
    bool probe_sound() override;
    int get_sample_rate() override;
    void on_freeze() override;
    void on_thaw() override;

    // Copies the touch controls into pad 1 (frame_pacing.cpp).
    void pollInput();

    // Inspection for the game core and tests.
    NES* machine() const { return m_nes; }
    NES_screen_mgr* screenMgr() const { return m_screen; }
    sound_mgr* soundMgr() const { return m_sound; }
    bool usingNullSound() const { return m_sound == &m_nullSound; }
    pad& pad1() { return m_pad1; }
    pad& pad2() { return m_pad2; }
    bool resyncPending() const { return m_resync != 0; }
    int lateCount() const { return m_lateCount; }
    double nextFrameTime() const { return m_nextFrameTime; }

private:
    void destroyParts();
    // enable_sound inside its freeze: replaces the device and re-sizes the APU.
    void switchSound(bool on);

    QXgameCore* m_core;
    plat::window_handle m_window;
    NES_screen_mgr* m_screen = nullptr;
    input_mgr* m_input = nullptr;
    sound_mgr* m_sound = nullptr;
    NES* m_nes = nullptr;
    pad m_pad1, m_pad2;
    double m_nextFrameTime = 0;
    int32_t m_fixedSkip = 0;
    int32_t m_lateCount = 0;
    uint32_t m_resync = 0;
    null_sound_mgr m_nullSound;
    uint32_t m_bTurbo = 1;
    uint32_t m_aTurbo = 1;
};

// Builds the sound manager used when sound is switched on; null when the
// device cannot be opened. Tests replace it; the default makes the wave-out
// manager.
using sound_mgr_factory = sound_mgr* (*)(int sampleRate, int sampleBits, int blocks, int framesPerSecond);
void setSoundMgrFactory(sound_mgr_factory f);  // null: the default
