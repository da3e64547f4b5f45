/*
 * Writes the settings into the registry under the current user's "Software\\lumivex" key. The tree
 * is a key "NES" with the subkeys Preferences, Graphics, Sound and Input, and Input holds
 * Controller1 with one subkey per button; the binary OpenPath value sits beside NES. Every key is
 * held by an open_key that closes it when its scope ends, so inner keys close before outer ones.
 * Only a failure to make a key skips a branch; what each value write returns is not looked at.
 */
#include "frontend/registry_writer.h"

#include <cstdint>

namespace {

// A key opened here and closed by the routine that opened it, whatever happens.
class open_key {
public:
    // When the create fails the handle is put back to kRegNone, so ok() reports false and the
    // destructor has nothing to close.
    open_key(plat::reg_key parent, const char* name) {
        if (!plat::reg_create_key(parent, name, &key_)) key_ = plat::kRegNone;
    }
    ~open_key() {
        if (key_ != plat::kRegNone) plat::reg_close_key(key_);
    }
    open_key(const open_key&) = delete;
    open_key& operator=(const open_key&) = delete;
    bool ok() const { return key_ != plat::kRegNone; }
    plat::reg_key get() const { return key_; }

private:
    plat::reg_key key_ = plat::kRegNone;
};

void setDword(plat::reg_key k, const char* name, uint32_t v) { plat::reg_set_dword(k, name, v); }
// A signed value is stored as its two's-complement bit pattern in a DWORD: -1 becomes 0xFFFFFFFF,
// and a reader must cast it back to int32_t.
void setSigned(plat::reg_key k, const char* name, int32_t v) { plat::reg_set_dword(k, name, static_cast<uint32_t>(v)); }
void setBinary(plat::reg_key k, const char* name, const void* data, size_t size) {
    plat::reg_set_binary(k, name, data, size);
}

void writePreferences(plat::reg_key k, const NES_settings& s) {
    setDword(k, "RunInBackground", s.RunInBackground);
    setDword(k, "SpeedThrottle", s.SpeedThrottle);
    setSigned(k, "Frameskip", s.Frameskip);
    setSigned(k, "Priority", s.Priority);
    setSigned(k, "SaveRamDirType", s.SaveRamDirType);
    // The whole fixed-size array is written, including the bytes after the string's terminator, so
    // the value's size is always the array's size.
    setBinary(k, "SaveRamOtherDir", s.SaveRamOtherDir, sizeof s.SaveRamOtherDir);
    setSigned(k, "SaveStateDirType", s.SaveStateDirType);
    setBinary(k, "SaveStateOtherDir", s.SaveStateOtherDir, sizeof s.SaveStateOtherDir);
    setDword(k, "ForcePAL", s.ForcePAL);
}

void writeGraphics(plat::reg_key k, const NES_settings& s) {
    setDword(k, "BlackAndWhite", s.BlackAndWhite);
    setDword(k, "MoreThan8Sprites", s.MoreThan8Sprites);
    setDword(k, "ShowAllScanlines", s.ShowAllScanlines);
    setDword(k, "CalculatePalette", s.CalculatePalette);
    // Only one byte is written, starting at the field's address, so each of Tint and Hue is a
    // binary value of length 1.
    setBinary(k, "Tint", &s.Tint, 1);
    setBinary(k, "Hue", &s.Hue, 1);
    setDword(k, "FullScreen", s.FullScreen);
    setDword(k, "gapi", s.gapi);
    setDword(k, "ShowFPS", s.ShowFPS);
}

void writeSound(plat::reg_key k, const NES_settings& s) {
    setDword(k, "SoundEnabled", s.SoundEnabled);
    setSigned(k, "SampleRate", s.SampleRate);
    setSigned(k, "SampleSize", s.SampleSize);
    setDword(k, "Rectangle1", s.Rectangle1);
    setDword(k, "Rectangle2", s.Rectangle2);
    setDword(k, "Triangle", s.Triangle);
    setDword(k, "Noise", s.Noise);
    setDword(k, "DPCM", s.DPCM);
    setDword(k, "External", s.External);
    setSigned(k, "BufferLength", s.BufferLength);
    setSigned(k, "FilterType", s.FilterType);
}

// Writes one group; a group whose key cannot be made is skipped.
template <typename Writer>
void writeGroup(plat::reg_key parent, const char* name, const NES_settings& s, Writer write) {
    // The throw for a failed key lands in the catch below and skips write. Any const char* thrown
    // by write is also caught there, after k has closed its key.
    try {
        open_key k(parent, name);
        if (!k.ok()) throw "error";
        write(k.get(), s);
    } catch (const char*) {
        // Skipped: the other groups are still worth writing.
    }
}

}  // namespace

void saveButtonKey(plat::reg_key parent, const char* buttonName, const NES_controller_button& button) {
    open_key k(parent, buttonName);
    if (!k.ok()) return;
    setBinary(k.get(), "Key", &button.key, 1);
}

void saveControllerSettingsToRegistry(plat::reg_key parent, const NES_controller_settings& controller) {
    // The names follow the order of controller.btns: index 0 is "Up" and index 7 is "A". The array
    // size ties the count to NumButtons.
    static constexpr const char* kNames[NES_controller_settings::NumButtons] = {"Up",    "Down", "Left", "Right",
                                                                               "Select", "Start", "B",   "A"};
    open_key k(parent, "Controller1");
    if (!k.ok()) return;
    // Each button gets its own subkey holding a one-byte "Key" value; a button whose key cannot be
    // made is skipped and the others are still written.
    for (int i = 0; i < NES_controller_settings::NumButtons; ++i) saveButtonKey(k.get(), kNames[i], controller.btns[i]);
}

void saveNesSettingsToRegistry(plat::reg_key parent, const NES_settings& settings) {
    open_key nes(parent, "NES");
    if (!nes.ok()) return;
    writeGroup(nes.get(), "Preferences", settings, writePreferences);
    writeGroup(nes.get(), "Graphics", settings, writeGraphics);
    writeGroup(nes.get(), "Sound", settings, writeSound);
    // Input is written by a lambda because it holds a plain value and also the nested Controller1
    // key.
    writeGroup(nes.get(), "Input", settings, [](plat::reg_key k, const NES_settings& s) {
        setDword(k, "AltKeyScan", s.AltKeyScan);
        saveControllerSettingsToRegistry(k, s.controller1);
    });
}

bool saveSettingsToRegistry(const QXsettings& settings) {
    // False only when this key cannot be made; failures further down are skipped and the result is
    // still true.
    open_key product(plat::kRegCurrentUser, "Software\\lumivex");
    if (!product.ok()) return false;
    saveNesSettingsToRegistry(product.get(), settings);
    setBinary(product.get(), "OpenPath", settings.OpenPath, sizeof settings.OpenPath);
    return true;
}
