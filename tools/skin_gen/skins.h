#pragma once
// The one description of the skin set: image sizes, every on-screen control
// with its hit rectangle, key colour, shape and label, and the menu items.
// Both the visible images and the hit maps are drawn from it.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/skin_gen/canvas.h"

namespace skin {

// Which visible image and hit map a control belongs to.
enum class sheet { control_strip, ab_pad };

enum class form {
    round,     // a circle, or a stadium when the rectangle is not square
    rounded,   // a rounded rectangle of the given corner radius
    pad_arm,   // one arm of the eight-way pad's cross, split from its neighbours on the diagonals
};

enum class glyph { none, power, menu, reset, pause, up, down, left, right, up_left, up_right, down_left, down_right };

struct control_def {
    const char* id;
    sheet on;
    int left, top, right, bottom;  // hit rectangle, inclusive
    std::uint32_t key;             // 0xRRGGBB painted into the hit map
    form shape;
    float radius;                  // corner radius of a `rounded` control
    glyph icon;
    const char* label;             // null for none
};

// In the order of the key-colour table; where two shapes could share a
// pixel the earlier control takes it.
const std::vector<control_def>& controls();

// The face of a control: negative inside. The hit map holds exactly the
// pixels whose centre lies inside (distance <= 0).
sdf control_face(const control_def& c);

struct image_def {
    const char* file;
    int width, height;
};
const std::vector<image_def>& images();

// Menu cells: 201 x 36, upper row normal, lower row pressed.
constexpr int k_cell_w = 201, k_cell_h = 36;
// The game core draws the check image at (3, (36 - 20) / 2) inside a cell.
constexpr int k_check_x = 3, k_check_size = 20;
constexpr int k_check_y = (k_cell_h - k_check_size) / 2;

enum class menu_icon { none, open, close, save, load, slots, cartridge };

struct menu_item_def {
    const char* label;
    menu_icon icon;
    bool opens_list;  // shows a chevron: the item opens another menu
};
const std::vector<menu_item_def>& main_menu_items();
const std::vector<menu_item_def>& slot_menu_items();

struct fonts {
    std::string regular;
    std::string bold;
};

// Draws the image named `file` (one of images()).
image draw_image(const std::string& file, const fonts& f);

// Hit maps are exact: 8-bit RGBA, key colour at alpha 255 or all zero.
std::vector<std::uint8_t> draw_hit_map(sheet s, int width, int height);

}  // namespace skin
