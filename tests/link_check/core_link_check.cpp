// Links against core and mappers only: a front-end symbol creeping into the core fails this
// link. Linking the board library alone is enough for the factory to have every board.
#include "core/board_factory.h"
#include "core/settings.h"
#include "core/sound_mgr.h"

int main() {
    null_sound_mgr s;
    const bool boards = cart_mapper_supported(4) && cart_mapper_supported(255) && !cart_mapper_supported(6) &&
                        supported_mapper_numbers().size() == 112;
    return (g_settings.SpeedThrottle == 1 && s.is_null_device() && boards) ? 0 : 1;
}
