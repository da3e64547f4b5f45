// The game core's menus: building them, their commands, the ROM-folder scan
// and opening a ROM.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/save_paths.h"
#include "core/settings.h"
#include "frontend/emu_bridge.h"
#include "frontend/game_core.h"
#include "host/program_folder.h"
#include "platform/files.h"
#include "platform/text_conv.h"

namespace {

constexpr char16_t kNoRomPath[] = u"------";
constexpr char16_t kNoRomLabel[] = u"没有找到ROM";

// The label of a ROM: its file name cut at the last '.', unless that would
// leave nothing (".nes" keeps its whole name).
std::u16string romLabel(const std::u16string& name) {
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// File names in the order a person reads them: letters without regard to
// case ("alpha" before "Bravo"), and names equal but for case in byte order,
// so that every scan gives the same list.
bool readsBefore(const std::string& a, const std::string& b) {
    const auto folded = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    const std::string fa = folded(a), fb = folded(b);
    return fa != fb ? fa < fb : a < b;
}

}  // namespace

void QXgameCore::buildMenus() {
    m_mainMenu.initWithChecks(kMenuMain, 5, m_skinMainMenu, m_skinMDisable, m_skinMCheck, false);
    m_mainMenu.layer = 1;
    m_slotMenu.initWithChecks(kMenuSlot, 5, m_skinSubMenu, m_skinMDisable, m_skinMCheck, false);
    m_slotMenu.layer = 1;
    m_romList.initWithLabels(kMenuRomList, kRomListMax, m_skinMenu, m_skinMDisable, m_skinMCheck);
    m_romList.layer = 2;
    m_romList.clearLabels();
    m_menus[0] = &m_mainMenu;
    m_menus[1] = &m_slotMenu;
    m_menus[2] = &m_romList;
    m_slotMenu.setChecked(m_selectedSlot, true);
}

void QXgameCore::layoutMenus() {
    for (QXmenuList* m : m_menus)
        if (m) m->layout(kMenuLeft, kMenuTop);
}

void QXgameCore::onMainMenuCommand(int item) {
    m_mainMenu.pressedItem = -1;
    m_mainMenu.visible = 0;
    switch (item) {
        case kMainOpenGame:
            if (m_romList.visible) return;
            scanRomFolder();
            m_romList.visible = 1;
            break;
        case kMainCloseGame: stopGame(); break;
        case kMainQuickSave: quickSave(); break;
        case kMainQuickLoad: quickLoad(); break;
        case kMainChooseSlot: m_slotMenu.visible = 1; break;
        default: break;
    }
}

void QXgameCore::onSlotMenuCommand(int item) {
    m_slotMenu.visible = 0;
    m_slotMenu.pressedItem = -1;
    if (item < 0 || item >= m_slotMenu.itemCount) return;
    m_slotMenu.setChecked(m_selectedSlot, false);
    m_selectedSlot = item;
    m_slotMenu.setChecked(m_selectedSlot, true);
}

void QXgameCore::scanRomFolder() {
    m_romList.clearLabels();
    for (auto& p : m_romPaths) p.clear();

    const std::string folder = rom_folder(plat::to_utf8(m_programFolder));
    std::vector<plat::folder_entry> entries;
    int stored = 0;
    if (plat::list_folder(folder, entries)) {
        // Sorted before the cut at ten, so the ten shown are the first ten.
        std::sort(entries.begin(), entries.end(),
                  [](const plat::folder_entry& x, const plat::folder_entry& y) { return readsBefore(x.name, y.name); });
        for (const plat::folder_entry& e : entries) {
            if (stored == kRomListMax) break;
            if (e.attributes & (plat::kAttrDirectory | plat::kAttrSpecial)) continue;
            if (e.name.empty() || e.name == "." || e.name == "..") continue;
            // Names come from outside: a name that does not survive the trip
            // through UTF-16 could not be opened again by its path, and a path
            // that does not fit the limits is left out, never cut short into
            // the path of some other file.
            const std::u16string name = plat::to_utf16(e.name);
            if (plat::to_utf8(name) != e.name) continue;
            const std::string path8 = folder + "/" + e.name;
            if (path8.size() + 1 > plat::kMaxPath) continue;
            std::u16string path = plat::to_utf16(path8);
            if (path.size() + 1 > plat::kMaxPath) continue;
            m_romPaths[stored] = std::move(path);
            m_romList.addLabel(romLabel(name));
            ++stored;
        }
    }
    if (stored == 0) {
        m_romPaths[0] = kNoRomPath;
        m_romList.addLabel(kNoRomLabel);
    }
}

void QXgameCore::openRom(int item) {
    m_romList.visible = 0;
    m_romList.pressedItem = -1;
    if (item < 0 || item >= kRomListMax) return;
    const std::u16string& path = m_romPaths[item];
    if (path.empty() || path == kNoRomPath) return;
    char ansi[plat::kMaxPath];
    if (plat::utf16_to_utf8(path.c_str(), ansi, static_cast<int>(sizeof ansi)) == 0) return;

    // The running game ends first: its battery RAM is saved before the new
    // cartridge is read.
    stopGame();
    m_emu = std::make_unique<QXemuImpl>(this, m_window, ansi);

    const char* dir = m_emu->getRomDirectory();
    if (dir) {
        const size_t n = std::strlen(dir);
        if (n < sizeof g_settings.OpenPath) std::memcpy(g_settings.OpenPath, dir, n + 1);
    }
    applyThreadPriority();
}

void QXgameCore::quickSave() {
    if (!m_emu) return;
    char path[kSavePathMax];
    std::string why;
    const bool named = m_emu->getStateFileName(path, sizeof path, m_selectedSlot, &why);
    resume();
    if (!m_emu) return;
    // The bridge reports a state that fails; one without a name is reported here.
    if (named)
        m_emu->saveState(path);
    else
        m_emu->reportFailure("cannot save the state of slot " + std::to_string(m_selectedSlot) + ": " + why);
}

void QXgameCore::quickLoad() {
    if (!m_emu) return;
    char path[kSavePathMax];
    std::string why;
    const bool named = m_emu->getStateFileName(path, sizeof path, m_selectedSlot, &why);
    resume();
    if (!m_emu) return;
    if (named)
        m_emu->loadState(path);
    else
        m_emu->reportFailure("cannot load the state of slot " + std::to_string(m_selectedSlot) + ": " + why);
}
