#pragma once
// The program's resource table: strings, accelerator tables, dialog
// templates. It starts with the program's own resources (see
// resources_default.cpp); add_* replaces or adds entries.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/window.h"

namespace plat {

// Copies string id into buf (room for units units, terminator included),
// cutting it to fit; returns the units copied without the terminator, 0
// when the string is missing or there is no room.
int load_string(int id, char16_t* buf, int units);
std::u16string load_string(int id);  // empty when missing

// False (and out empty) when the table is missing.
bool load_accelerators(int id, accelerator_table& out);

struct dialog_item {
    enum kind_t { static_text, icon } kind = static_text;
    std::u16string text;  // static text
    int icon_id = 0;      // icon
    int x = 0, y = 0, width = 0, height = 0;  // dialog units
};

struct dialog_template {
    std::u16string caption;
    std::u16string font_face;
    int font_size = 9;
    int width = 0, height = 0;  // dialog units
    std::vector<dialog_item> items;
};
// Pixels per dialog unit, horizontally and vertically.
constexpr int kDialogUnitPixels = 2;

const dialog_template* find_dialog(int id);

// Icons are PNG files the program hands over at start-up (its images live
// with the program, not in this layer). load_icon decodes one into a
// premultiplied ARGB8888 bitmap; false (out empty) when it is missing or
// does not decode.
bool load_icon(int id, bitmap& out);

void add_string_resource(int id, std::u16string_view text);
void add_accelerator_resource(int id, const accelerator_table& table);
void add_dialog_resource(int id, const dialog_template& t);
// The PNG bytes are copied.
void add_icon_resource(int id, const void* png, size_t size);
// Back to the program's own table (tests).
void reset_resources();

}  // namespace plat
