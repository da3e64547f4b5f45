#pragma once
// Writes the settings record under the user's "Software\lumivex" key when the
// program exits. Best effort: a key group that cannot be made is skipped and
// the rest is still written.
#include "core/settings.h"
#include "platform/registry.h"

// The product key and everything under it. False when the product key
// itself cannot be made (then nothing is written).
bool saveSettingsToRegistry(const QXsettings& settings);
// The "NES" key under parent with its groups Preferences, Graphics, Sound and Input.
void saveNesSettingsToRegistry(plat::reg_key parent, const NES_settings& settings);
// The "Controller1" key under parent with one key per button.
void saveControllerSettingsToRegistry(plat::reg_key parent, const NES_controller_settings& controller);
// One button's key under parent with its "Key" byte.
void saveButtonKey(plat::reg_key parent, const char* buttonName, const NES_controller_button& button);
