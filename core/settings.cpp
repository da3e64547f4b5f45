/*
 * Defines the single global settings record, filled at compile time from the constructors'
 * defaults.
 */
#include "core/settings.h"

constinit QXsettings g_settings{};
