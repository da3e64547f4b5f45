#pragma once
// What the idle picture shows: the menus, the touch indicator and the images
// and places it is drawn from. Two equal scenes compose the same picture, so
// an idle pass whose scene is the one on the window has nothing to do.
#include <cstdint>

#include "frontend/menu_list.h"
#include "platform/types.h"

struct idle_scene {
    menu_look menus[3];  // main menu, save-slot menu, ROM list
    uint8_t indicatorVisible = 0;
    int32_t indicatorX = 0, indicatorY = 0;
    const void* indicator = nullptr;  // the indicator's pixels
    // default.png, control.png, ab.png and where they go.
    const void* skins[3] = {};
    int32_t pictureLeft = 0, pictureTop = 0;
    plat::irect controlRect, abRect;
    bool operator==(const idle_scene&) const = default;
};
