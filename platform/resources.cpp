/*
 * Keeps one process-wide table of strings, accelerator tables, dialog templates and PNG icon
 * bytes, each keyed by an int id and guarded by a single mutex. The table is built from defaults()
 * on first use through T(). The add_* functions insert or replace entries, and reset_resources
 * rebuilds the table from defaults. Strings, accelerator tables and icon bytes are copied out
 * under the lock. find_dialog returns a pointer into the table itself rather than a copy.
 */
#include "platform/resources.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/png_decode.h"

namespace plat {
namespace {

// One map per resource kind, so the same id can name a string, an accelerator table, a dialog and
// an icon at once.
struct table {
    std::map<int, std::u16string> strings;
    std::map<int, accelerator_table> accels;
    std::map<int, dialog_template> dialogs;
    std::map<int, std::vector<uint8_t>> icons;  // PNG files
};

// The program's resource script: window title and class, the accelerators
// and the About box. The icon comes from the program (add_icon_resource).
table defaults() {
    table t;
    t.strings[1] = u"lumivex";
    t.strings[2] = u"LUMIVEX";
    t.accels[2] = {{'A', mod_ctrl, 40002}, {'Q', mod_ctrl, 1}};
    dialog_template about;
    about.caption = u"关于 lumivex";
    about.font_face = u"MS Sans Serif";
    about.font_size = 9;
    about.width = 125;
    about.height = 55;
    // This item names icon 101, which defaults() never adds: load_icon(101) fails until the
    // program calls add_icon_resource(101, ...).
    about.items.push_back({dialog_item::icon, u"", 101, 11, 17, 20, 20});
    about.items.push_back({dialog_item::static_text, u"lumivex 1.0 版", 0, 38, 10, 70, 8});
    about.items.push_back({dialog_item::static_text, u"", 0, 38, 25, 70, 8});
    t.dialogs[103] = about;
    return t;
}

std::mutex g_mutex;
// Every caller takes g_mutex before calling this, so the lock guards the table's contents, not
// only its one-time construction.
table& T() {
    static table t = defaults();
    return t;
}

}  // namespace

int load_string(int id, char16_t* buf, int units) {
    // When there is no buffer or no room, nothing is written, not even a terminator.
    if (!buf || units <= 0) return 0;
    buf[0] = 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = T().strings.find(id);
    if (it == T().strings.end()) return 0;
    // One unit is kept for the terminator. A 10-unit string with units 4 gives n 3 and returns 3;
    // units 1 gives an empty string and returns 0.
    int n = static_cast<int>(std::min<size_t>(it->second.size(), static_cast<size_t>(units - 1)));
    std::copy_n(it->second.data(), n, buf);
    buf[n] = 0;
    return n;
}

std::u16string load_string(int id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = T().strings.find(id);
    return it == T().strings.end() ? std::u16string() : it->second;
}

bool load_accelerators(int id, accelerator_table& out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = T().accels.find(id);
    if (it == T().accels.end()) {
        out.clear();
        return false;
    }
    out = it->second;
    return true;
}

const dialog_template* find_dialog(int id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = T().dialogs.find(id);
    return it == T().dialogs.end() ? nullptr : &it->second;
}

bool load_icon(int id, bitmap& out) {
    // Reset first, so every false return leaves out empty.
    out.reset();
    std::vector<uint8_t> png;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = T().icons.find(id);
        if (it == T().icons.end()) return false;
        // The bytes are copied under the lock so that the decode runs unlocked, and a concurrent
        // add_icon_resource cannot change them partway through.
        png = it->second;
    }
    return decode_png(png.data(), png.size(), out, bitmap::kARGB_8888_Config);
}

void add_string_resource(int id, std::u16string_view text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    T().strings[id] = std::u16string(text);
}

void add_accelerator_resource(int id, const accelerator_table& table) {
    std::lock_guard<std::mutex> lock(g_mutex);
    T().accels[id] = table;
}

void add_dialog_resource(int id, const dialog_template& t) {
    std::lock_guard<std::mutex> lock(g_mutex);
    T().dialogs[id] = t;
}

void add_icon_resource(int id, const void* png, size_t size) {
    const auto* p = static_cast<const uint8_t*>(png);
    std::lock_guard<std::mutex> lock(g_mutex);
    // A null png stores an empty entry whatever size says, so load_icon then hands decode_png zero
    // bytes.
    T().icons[id] = p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>();
}

void reset_resources() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // This drops everything the program added, icons included, since defaults() holds none.
    T() = defaults();
}

}  // namespace plat
