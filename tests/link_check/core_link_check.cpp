// Links against core and mappers only: a front-end symbol creeping into the core fails this link.
#include "core/settings.h"
#include "core/sound_mgr.h"

int main() {
    null_sound_mgr s;
    return (g_settings.SpeedThrottle == 1 && s.is_null_device()) ? 0 : 1;
}
