// Menus: building, opening and closing, pen rules, the save-slot menu, the
// ROM-folder scan, opening ROMs, quick save and load, and drawing.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "core/nes.h"
#include "frontend/gdi_canvas.h"
#include "frontend/menu_list.h"
#include "platform/time.h"

using namespace fe_test;

namespace {

// Centre of the menu key on the control strip; openMainMenu taps here and then requires the main
// menu to be showing.
constexpr int kMenuControlX = 138, kMenuControlY = 31;  // centre of the menu key

// Vertical centre of menu item i, since items are 36 pixels tall and stack down from kMenuTop. For
// example, item 2 lands at kMenuTop + 90.
int itemY(int i) { return kMenuTop + 36 * i + 18; }

// Builds "r" plus the number, so numbered(10) gives "r10". Callers start at 10 so every name has
// two digits, and name order then matches numeric order.
std::string numbered(int i) {
    std::string s(1, 'r');
    s += std::to_string(i);
    return s;
}

// Each test builds its own game core with make(), drives it only through the left-pen handlers as
// a player would, and then checks the core's menu and game fields directly.
class MenusTest : public FrontendEnv {
protected:
    // Unthrottled, doFrame does not wait on the virtual clock, so tests that run frames never
    // sleep.
    void SetUp() override {
        FrontendEnv::SetUp();
        noThrottle();
    }
    // The core is destroyed before the base environment is torn down, so nothing it owns outlives
    // the fixture it was built on.
    void TearDown() override {
        core.reset();
        FrontendEnv::TearDown();
    }

    // An ASSERT inside a void helper only returns from the helper, not from the test. The test
    // keeps running, but the failure is still recorded.
    void make() {
        core = std::make_unique<QXgameCore>(win, plat::to_utf16(appFolder));
        ASSERT_TRUE(core->isRunning());
    }
    void down(int x, int y) { core->onPenDown(x, y, plat::pen_left); }
    void move(int x, int y) { core->onPenMove(x, y, plat::pen_left); }
    void up(int x, int y) { core->onPenUp(x, y, plat::pen_left); }
    // A press and a release at the same point. A menu item runs only when the release lands on the
    // item that was pressed.
    void tap(int x, int y) {
        down(x, y);
        up(x, y);
    }
    // x = 100 lies inside every menu's rect, which spans x 3 to 204.
    void tapItem(int i) { tap(100, itemY(i)); }
    void openMainMenu() {
        tap(kMenuControlX, kMenuControlY);
        ASSERT_TRUE(core->m_mainMenu.visible);
    }
    // The item's command runs on the release. As the later checks show, the main menu is closed
    // afterwards.
    void mainCommand(int item) {
        openMainMenu();
        tapItem(item);
    }
    void showRomList() {
        mainCommand(kMainOpenGame);
        ASSERT_TRUE(core->m_romList.visible);
    }
    // Index i follows the list's sorted order, not the order the files were written.
    void openRomAt(int i) {
        showRomList();
        tapItem(i);
    }
    void chooseSlot(int slot) {
        mainCommand(kMainChooseSlot);
        ASSERT_TRUE(core->m_slotMenu.visible);
        tapItem(slot);
    }
    // Walks every label slot and keeps only the non-null ones, in order. An empty result means the
    // list has no labels at all.
    std::vector<std::u16string> labels() const {
        std::vector<std::u16string> out;
        for (int i = 0; i < QXlabelMenuList::kMaxLabels; ++i)
            if (const char16_t* l = core->m_romList.label(i)) out.push_back(l);
        return out;
    }
    // The folder that the ROM list scans each time the list is shown.
    std::string romFolder() const { return appFolder + "/ROMs"; }

    std::unique_ptr<QXgameCore> core;
};

}  // namespace

TEST_F(MenusTest, TheThreeMenusAreBuiltFromTheirSkinsAndStartHidden) {
    make();
    struct row {
        QXmenuList* menu;
        int id, items, layer;
        plat::irect rect;
    };
    // Rect heights follow from the item count times 36. Five items give 56 + 180 = 236, and ten
    // give 56 + 360 = 416. Widths are 3 + 201 = 204.
    const row rows[] = {
        {&core->m_mainMenu, kMenuMain, 5, 1, {3, 56, 204, 236}},
        {&core->m_slotMenu, kMenuSlot, 5, 1, {3, 56, 204, 236}},
        {&core->m_romList, kMenuRomList, 10, 2, {3, 56, 204, 416}},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const row& r = rows[i];
        // m_menus holds the three menus in the order main, slot, ROM list, which is the same order
        // as the rows.
        EXPECT_EQ(core->m_menus[i], r.menu);
        EXPECT_EQ(r.menu->id, r.id);
        EXPECT_EQ(r.menu->itemCount, r.items);
        EXPECT_EQ(r.menu->layer, r.layer);
        EXPECT_EQ(r.menu->itemWidth, 201);
        EXPECT_EQ(r.menu->itemHeight, 36);
        EXPECT_EQ(r.menu->rect, r.rect);
        EXPECT_TRUE(r.menu->vertical);
        EXPECT_FALSE(r.menu->inputDisabled);
        EXPECT_FALSE(r.menu->visible);
        EXPECT_EQ(r.menu->pressedItem, -1);
        // There is one disabled flag per item, and all of them start clear.
        EXPECT_EQ(r.menu->disabled, std::vector<uint8_t>(static_cast<size_t>(r.items), 0));
    }
    EXPECT_EQ(core->m_selectedSlot, 0);
    // Slot 0 starts checked, which matches m_selectedSlot being 0.
    EXPECT_EQ(core->m_slotMenu.checked, (std::vector<uint8_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(core->m_mainMenu.checked, std::vector<uint8_t>(5, 0));
    // The ROM list has no labels until it is first shown.
    EXPECT_TRUE(labels().empty());
}

TEST_F(MenusTest, TheMenuKeyOpensTheMainMenuAndATapOutsideOnlyClosesIt) {
    make();
    openMainMenu();
    writeRom("Game.nes", cartridge());
    // The game is built directly rather than through the ROM list, and pauseGame then sets
    // m_paused for the taps that follow.
    core->m_emu = std::make_unique<QXemuImpl>(core.get(), win, (romFolder() + "/Game.nes").c_str());
    core->pauseGame();

    // A tap on the picture closes the menu and does not reach the controls:
    // the paused game stays paused.
    tap(400, 100);
    EXPECT_FALSE(core->m_mainMenu.visible);
    EXPECT_TRUE(core->m_paused);
    // With the menu closed, the same tap resumes the game.
    tap(400, 100);
    EXPECT_FALSE(core->m_paused);

    // The game keeps running behind an open menu.
    openMainMenu();
    EXPECT_FALSE(core->m_paused);
    // A tap on the pad below the menu closes the menu without pressing.
    tap(100, 420);
    EXPECT_FALSE(core->m_mainMenu.visible);
    // Starts true so the check proves that getPadState actually wrote false.
    bool pressed = true;
    core->getPadState(pressed);
    EXPECT_FALSE(pressed);
}

TEST_F(MenusTest, OnlyAReleaseOnThePressedItemRunsIt) {
    make();
    openMainMenu();
    QXcheckMenuList& m = core->m_mainMenu;

    // A press on an item records it as pressedItem and highlights it. Moving off the item only
    // clears the highlight; the press stays recorded.
    down(100, itemY(kMainChooseSlot));
    EXPECT_EQ(m.pressedItem, kMainChooseSlot);
    EXPECT_TRUE(m.highlight);
    move(100, itemY(kMainQuickSave));
    EXPECT_FALSE(m.highlight) << "off the pressed item";
    move(100, itemY(kMainChooseSlot));
    EXPECT_TRUE(m.highlight) << "back on it";
    move(100, itemY(kMainOpenGame));
    // Releasing on a different item clears the press and runs nothing.
    up(100, itemY(kMainOpenGame));
    EXPECT_EQ(m.pressedItem, -1);
    EXPECT_FALSE(m.highlight);
    EXPECT_TRUE(m.visible) << "nothing ran";
    EXPECT_FALSE(core->m_slotMenu.visible);
    EXPECT_FALSE(core->m_romList.visible);

    // Released outside the menu: nothing runs and the menu does not claim it.
    down(100, itemY(kMainChooseSlot));
    // A release far outside the menu still ends the press, and the menu stays open.
    up(400, 100);
    EXPECT_EQ(m.pressedItem, -1);
    EXPECT_TRUE(m.visible);
    EXPECT_FALSE(core->m_slotMenu.visible);

    // A press on a disabled item is claimed but presses nothing.
    m.disabled[kMainChooseSlot] = 1;
    tapItem(kMainChooseSlot);
    EXPECT_TRUE(m.visible);
    EXPECT_EQ(m.pressedItem, -1);
    EXPECT_FALSE(core->m_slotMenu.visible);
}

TEST_F(MenusTest, PickingASlotChecksOnlyThatSlotAndClosesTheMenu) {
    make();
    chooseSlot(2);
    EXPECT_FALSE(core->m_slotMenu.visible);
    EXPECT_FALSE(core->m_mainMenu.visible);
    EXPECT_EQ(core->m_selectedSlot, 2);
    // Exactly one checked entry: the checked flags always mark only the selected slot.
    EXPECT_EQ(core->m_slotMenu.checked, (std::vector<uint8_t>{0, 0, 1, 0, 0}));
    chooseSlot(4);
    EXPECT_EQ(core->m_selectedSlot, 4);
    EXPECT_EQ(core->m_slotMenu.checked, (std::vector<uint8_t>{0, 0, 0, 0, 1}));
}

TEST_F(MenusTest, QuickSaveWritesTheSelectedSlotAndQuickLoadRestoresIt) {
    writeRom("Game.nes", cartridge());
    make();
    openRomAt(0);
    ASSERT_TRUE(core->m_emu);
    // One frame runs before the save, so the machine has a state to write.
    core->doFrame();
    chooseSlot(2);

    NES* nes = core->m_emu->machine();
    // A marker byte in RAM: it is written before the save, changed afterwards, and must come back
    // on load.
    nes->ram[0x10] = 0x11;
    core->pauseGame();
    mainCommand(kMainQuickSave);
    EXPECT_FALSE(core->m_paused) << "a quick save resumes the game";
    // The state file is the ROM name plus ".ss" plus the slot digit, so slot 2 gives Game.ss2. The
    // other four slots must stay unwritten.
    EXPECT_TRUE(fileExists(saveFolder() + "/Game.ss2"));
    for (int s : {0, 1, 3, 4}) EXPECT_FALSE(fileExists(saveFolder() + "/Game.ss" + std::to_string(s))) << s;

    nes->ram[0x10] = 0x55;
    core->pauseGame();
    mainCommand(kMainQuickLoad);
    EXPECT_FALSE(core->m_paused);
    EXPECT_EQ(core->m_emu->machine()->ram[0x10], 0x11);
    // After a load the emulation is left unfrozen.
    EXPECT_EQ(core->m_emu->freeze_count, 0);

    // Loading an empty slot changes nothing on disk.
    chooseSlot(3);
    // Slot 3 was never saved, so the load finds no file and must not create one.
    mainCommand(kMainQuickLoad);
    EXPECT_FALSE(fileExists(saveFolder() + "/Game.ss3"));
}

// A quick save or load that fails adds a line naming the file and the reason
// to the failure log and tells the player in the program's message box.
TEST_F(MenusTest, FailedQuickSavesAndLoadsAreLoggedAndShown) {
    writeRom("Game.nes", cartridge());
    make();
    openRomAt(0);
    ASSERT_TRUE(core->m_emu);
    core->doFrame();
    const std::string ss0 = saveFolder() + "/Game.ss0", ss1 = saveFolder() + "/Game.ss1";
    // A folder standing where the slot 0 file goes makes both saving and loading that slot fail.
    ASSERT_TRUE(plat::create_folder(ss0));  // a folder where slot 0's file goes
    std::FILE* f = std::fopen(ss1.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("not a state", f);
    std::fclose(f);

    std::vector<std::string> want;
    // Results build up: each call adds one expected line, compares the whole log so far, and
    // requires exactly one new message box per failure.
    auto expect = [&](const std::string& line) {
        want.push_back(line);
        std::string log;
        for (const auto& l : want) log += l + "\n";
        EXPECT_EQ(logText(), log);
        ASSERT_EQ(hb->message_boxes().size(), want.size());
        const auto& box = hb->message_boxes().back();
        EXPECT_EQ(box.text, plat::to_utf16(line));
        EXPECT_EQ(box.caption, u"lumivex");
        EXPECT_EQ(box.flags, static_cast<uint32_t>(plat::mb_ok | plat::mb_icon_error));
        EXPECT_EQ(box.owner, win);
    };
    mainCommand(kMainQuickSave);
    expect("cannot save the state " + ss0 + ": is a directory");
    mainCommand(kMainQuickLoad);
    expect("cannot load the state " + ss0 + ": is a directory");
    chooseSlot(1);
    mainCommand(kMainQuickLoad);
    expect("cannot load the state " + ss1 + ": not a usable save state");
    chooseSlot(3);
    mainCommand(kMainQuickLoad);
    expect("cannot load the state " + saveFolder() + "/Game.ss3: No such file or directory");
    // Directory type 2 resolves to no save folder, so the save fails before any path is built.
    // Type 1 is restored below.
    g_settings.SaveStateDirType = 2;
    mainCommand(kMainQuickSave);
    expect("cannot save the state of slot 3: no save folder for directory type 2");
    EXPECT_TRUE(core->m_emu) << "the game goes on";

    // A slot that works says nothing.
    g_settings.SaveStateDirType = 1;
    mainCommand(kMainQuickSave);
    mainCommand(kMainQuickLoad);
    EXPECT_EQ(hb->message_boxes().size(), want.size());
}

// Battery RAM that cannot be saved when the game closes is logged and shown,
// as is a ".sav" that cannot be read when it opens.
TEST_F(MenusTest, BatteryRamThatCannotBeSavedOrReadIsLoggedAndShown) {
    writeRom("Game.nes", cartridge());
    make();
    openRomAt(0);
    ASSERT_TRUE(core->m_emu);
    // Three frames run so the game's battery RAM is in use before it is closed.
    for (int i = 0; i < 3; ++i) core->doFrame();
    const std::string sav = saveFolder() + "/Game.sav";
    // A folder at the ".sav" path makes the battery write fail when the game closes, and the read
    // fail when it opens.
    ASSERT_TRUE(plat::create_folder(sav));
    mainCommand(kMainCloseGame);
    // The RAM is gone with the game: a copy is kept, and the words say where.
    const std::string copy = stateHome + "/lumivex/unsaved/Game.sav";
    const std::string cannotSave =
        "cannot save battery RAM to " + sav + ": is a directory; a copy is kept in " + copy;
    EXPECT_EQ(logText(), cannotSave + "\n");
    // The kept copy is the full 8192 bytes of battery RAM.
    EXPECT_EQ(readFile(copy).size(), 8192u);
    ASSERT_EQ(hb->message_boxes().size(), 1u);
    EXPECT_EQ(hb->message_boxes()[0].text, plat::to_utf16(cannotSave));

    // Reopening hits the same folder and logs a second line after the first.
    openRomAt(0);
    ASSERT_TRUE(core->m_emu) << "the game opens on fresh RAM";
    const std::string cannotRead = "cannot read battery RAM from " + sav + ": is a directory";
    EXPECT_EQ(logText(), cannotSave + "\n" + cannotRead + "\n");
    ASSERT_EQ(hb->message_boxes().size(), 2u);
    EXPECT_EQ(hb->message_boxes()[1].text, plat::to_utf16(cannotRead));
    EXPECT_EQ(hb->message_boxes()[1].caption, u"lumivex");
}

TEST_F(MenusTest, QuickSaveAndLoadWithoutAGameDoNothing) {
    make();
    mainCommand(kMainQuickSave);
    mainCommand(kMainQuickLoad);
    EXPECT_FALSE(core->m_mainMenu.visible);
    // Without a game, quick save never even creates the save folder.
    EXPECT_FALSE(fileExists(saveFolder()));
}

TEST_F(MenusTest, TheRomListShowsTheFirstTenFilesAndNoFolders) {
    // Twelve files and a folder, in name order; Game.rev2.nes sorts first.
    writeRom("Game.rev2.nes", cartridge());
    // Eleven files, r10 through r20. With Game.rev2 that makes twelve, so the list keeps Game.rev2
    // and r10 through r18, and r19 and r20 are cut.
    for (int i = 0; i < 11; ++i) writeRom(numbered(10 + i) + ".nes", cartridge());
    ASSERT_TRUE(plat::create_folder(romFolder() + "/a-folder"));
    // A named pipe is neither a folder nor a regular file, and it must not be listed either.
    ASSERT_EQ(mkfifo((romFolder() + "/b-pipe").c_str(), 0600), 0);
    make();
    showRomList();

    std::vector<std::u16string> want = {u"Game.rev2"};
    for (int i = 0; i < 9; ++i) want.push_back(plat::to_utf16(numbered(10 + i)));
    EXPECT_EQ(labels(), want);
    EXPECT_EQ(core->m_romPaths[0], plat::to_utf16(romFolder() + "/Game.rev2.nes"));
    // The tenth and last entry is r18, which confirms the cut.
    EXPECT_EQ(core->m_romPaths[9], plat::to_utf16(romFolder() + "/r18.nes"));

    // Its save files are named after the ROM's name without its last extension.
    tapItem(0);
    ASSERT_TRUE(core->m_emu);
    EXPECT_FALSE(core->m_romList.visible);
    mainCommand(kMainQuickSave);
    EXPECT_TRUE(fileExists(saveFolder() + "/Game.rev2.ss0"));
    // OpenPath records the folder of the opened ROM, with a trailing slash.
    EXPECT_EQ(std::string(g_settings.OpenPath), romFolder() + "/");
}

TEST_F(MenusTest, TheRomListIsInTheOrderAPersonReadsWhateverTheCase) {
    // Twelve files: in byte order the capitals would come first and two
    // lower-case names would be the ones cut. Names equal but for case keep
    // the byte order between them, so the order is the same on every scan.
    const std::vector<std::string> names = {"kilo", "Juliet", "india", "Hotel", "golf", "Foxtrot",
                                            "echo", "Echo",   "Delta", "charlie", "Bravo", "alpha"};
    // Listed case-blind, the ten kept run from alpha to india, and Juliet and kilo are cut. "Echo"
    // comes before "echo" because 'E' sorts before 'e' in byte order.
    for (const std::string& n : names) writeRom(n + ".nes", cartridge());
    make();
    showRomList();

    const std::vector<std::u16string> want = {u"alpha", u"Bravo", u"charlie", u"Delta", u"Echo",
                                              u"echo",  u"Foxtrot", u"golf",  u"Hotel", u"india"};
    EXPECT_EQ(labels(), want);
    // Each of the ten paths matches its label plus ".nes" in the same slot.
    for (int i = 0; i < QXgameCore::kRomListMax; ++i)
        EXPECT_EQ(core->m_romPaths[i], plat::to_utf16(romFolder() + "/" + plat::to_utf8(want[i]) + ".nes")) << i;
    tapItem(2);
    ASSERT_TRUE(core->m_emu);
    // Item 2 is charlie, so a tap opens exactly the file it shows.
    EXPECT_STREQ(core->m_emu->get_rom_filename(), "charlie.nes") << "an item opens the file it names";
}

TEST_F(MenusTest, AnEmptyOrMissingFolderGivesOneEntryThatDoesNothing) {
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing);
        if (missing) {
            // The folder is empty at this point, so rmdir succeeds and the second pass scans a
            // folder that is missing.
            ASSERT_EQ(rmdir(romFolder().c_str()), 0);
        }
        make();
        showRomList();
        EXPECT_EQ(labels(), std::vector<std::u16string>{u"没有找到ROM"});
        // The single placeholder entry has "------" as its path. Tapping it opens nothing and
        // shows no message box.
        EXPECT_EQ(core->m_romPaths[0], u"------");
        tapItem(0);
        EXPECT_FALSE(core->m_romList.visible);
        EXPECT_FALSE(core->m_emu);
        EXPECT_TRUE(hb->message_boxes().empty());
        // Items past the last label are not there to tap.
        showRomList();
        // Item 5 lies inside the list's rect but past its one label. The tap just closes the list.
        tapItem(5);
        EXPECT_FALSE(core->m_romList.visible) << "a tap past the items closes the list";
        EXPECT_FALSE(core->m_emu);
        // Dropped so the next pass builds a fresh core.
        core.reset();
    }
}

TEST_F(MenusTest, OpenGameWhileTheListIsShownDoesNotRescan) {
    writeRom("One.nes", cartridge());
    make();
    showRomList();
    writeRom("Another.nes", cartridge());
    // While the list is visible, the command leaves the labels as they are, so Another.nes does
    // not appear.
    core->onMainMenuCommand(kMainOpenGame);
    EXPECT_EQ(labels(), std::vector<std::u16string>{u"One"});
    EXPECT_TRUE(core->m_romList.visible);
    // Shown again, the list is read afresh.
    core->m_romList.visible = 0;
    core->onMainMenuCommand(kMainOpenGame);
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"Another", u"One"}));
}

TEST_F(MenusTest, NamesThatDoNotFitThePathLimitsAreLeftOutNotCut) {
    const std::string folder = romFolder();
    // The longest path kept is 259 bytes (260 with its terminator).
    const size_t fits = 259 - (folder.size() + 1);
    // The too-long name plus ".nes" is fits + 1 bytes, and it must still be creatable as a single
    // file name of at most 255 bytes.
    ASSERT_LE(fits + 1, 255u) << "temp folder too short for this test";
    const std::string longest(fits - 4, 'k');
    // One byte longer than the longest name, so its path is 260 bytes and gets left out.
    const std::string tooLong(fits - 3, 'l');
    writeRom(longest + ".nes", cartridge());
    writeRom(tooLong + ".nes", cartridge());
    // A name that is not valid UTF-8 could not be opened again by its path.
    writeRom("m\xff.nes", cartridge());
    writeRom("z.nes", cartridge());
    make();
    showRomList();

    // Only the longest name and z are listed. The too-long name and the non-UTF-8 name are
    // skipped, not shortened.
    EXPECT_EQ(labels(), (std::vector<std::u16string>{plat::to_utf16(longest), u"z"}));
    EXPECT_EQ(plat::to_utf8(core->m_romPaths[0]).size(), 259u);
    // Past the two entries the path slots stay empty.
    EXPECT_EQ(core->m_romPaths[2], u"");
    tapItem(0);
    ASSERT_TRUE(core->m_emu) << "the longest path opens";
    EXPECT_EQ(std::string(core->m_emu->get_rom_directory()) + core->m_emu->get_rom_filename(),
              plat::to_utf8(core->m_romPaths[0]));
}

TEST_F(MenusTest, OpeningASecondRomSavesTheFirstGamesBatteryRam) {
    writeRom("First.nes", cartridge());
    kit::ines img;
    img.prg_16k = 2;
    img.chr_8k = 1;
    // The iNES header: two 16 KB PRG banks, one 8 KB CHR bank, and flags 6 bit 1 set, which is the
    // standard battery-backed RAM flag.
    img.flags6 = 0x02;
    kit::bytes prg = spinProgram(0x77);
    writeRom("Second.nes", kit::build_ines(img, &prg));
    make();
    openRomAt(0);
    ASSERT_TRUE(core->m_emu);
    for (int i = 0; i < 3; ++i) core->doFrame();
    // Battery RAM is not written while the game is still running.
    EXPECT_FALSE(fileExists(saveFolder() + "/First.sav"));

    // The priority setting takes effect when the next ROM is opened. It is reset below so the
    // thread does not stay raised.
    g_settings.Priority = 1;
    openRomAt(1);
    std::string sav = readFile(saveFolder() + "/First.sav");
    ASSERT_EQ(sav.size(), 8192u);
    // The first game's RAM is written when the second ROM replaces it.
    EXPECT_EQ(static_cast<uint8_t>(sav[0]), 0x42);
    ASSERT_TRUE(core->m_emu);
    EXPECT_STREQ(core->m_emu->get_rom_name(), "Second");
    EXPECT_EQ(plat::current_thread_priority(), plat::thread_priority::above_normal);
    g_settings.Priority = 0;
    core->applyThreadPriority();

    // Close game ends it and writes its battery RAM too.
    core->doFrame();
    mainCommand(kMainCloseGame);
    EXPECT_FALSE(core->m_emu);
    sav = readFile(saveFolder() + "/Second.sav");
    ASSERT_EQ(sav.size(), 8192u);
    EXPECT_EQ(static_cast<uint8_t>(sav[0]), 0x77);
}

TEST_F(MenusTest, ARomThatFailsToLoadThrowsOutOfThePenHandlerWithNoGameLeft) {
    writeRom("Broken.nes", kit::bytes(100, 0x11));
    writeRom("Good.nes", cartridge());
    make();
    // Broken sorts before Good, so Good is item 1 and Broken is item 0.
    openRomAt(1);
    ASSERT_TRUE(core->m_emu);
    core->doFrame();
    showRomList();
    down(100, itemY(0));
    // The load failure surfaces as a thrown const char* from the release handler.
    EXPECT_THROW(up(100, itemY(0)), const char*);
    EXPECT_FALSE(core->m_emu) << "the running game was stopped first";
    EXPECT_FALSE(core->m_romList.visible);
    EXPECT_EQ(core->m_romList.pressedItem, -1);
    // The running game was closed, and its battery RAM saved, before the broken ROM was tried.
    EXPECT_TRUE(fileExists(saveFolder() + "/Good.sav"));
    EXPECT_EQ(std::string(g_settings.OpenPath), romFolder() + "/") << "kept from the last successful open";
}

// --- drawing -------------------------------------------------------------

namespace {

// Back-buffer pixels of a rectangle.
std::vector<uint16_t> grab(const plat::bitmap& bm, const plat::irect& r) {
    // Row-major pixels, so two rects of equal size compare pixel for pixel.
    std::vector<uint16_t> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) out.push_back(*bm.getAddr16(x, y));
    return out;
}

// The same rectangle of a 565 skin, offset to its own origin.
std::vector<uint16_t> cell(const plat::bitmap& skin, int left, int top, int w, int h) {
    return grab(skin, {left, top, left + w, top + h});
}

}  // namespace

TEST_F(MenusTest, CheckMenusDrawTheirCellsPressedAndCheckedItems) {
    make();
    ASSERT_EQ(core->m_skinMainMenu.getConfig(), plat::bitmap::kRGB_565_Config);
    QXcheckMenuList& m = core->m_mainMenu;
    m.visible = 1;
    m.pressedItem = 1;
    m.highlight = 1;
    core->drawIdleScreen();
    const plat::bitmap& bb = core->m_backBuffer;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Each item's cell sits 201 * i across the skin. The pressed item takes its cell from the
        // lower half, starting at row 36.
        const int top = i == 1 ? 36 : 0;
        EXPECT_EQ(grab(bb, {3, 56 + 36 * i, 204, 92 + 36 * i}), cell(core->m_skinMainMenu, 201 * i, top, 201, 36));
    }
    // The check mark sits 3 pixels in and centred; the pressed item has none.
    QXcheckMenuList& s = core->m_slotMenu;
    m.visible = 0;
    s.visible = 1;
    // Slot 0 keeps its check, so two slots are checked from here on.
    s.setChecked(3, true);
    s.pressedItem = 3;
    s.highlight = 1;
    core->drawIdleScreen();
    // The pressed and highlighted item is drawn from the pressed cell (603 = 201 * 3) with no
    // tick.
    EXPECT_EQ(grab(bb, {3, 56 + 108, 204, 92 + 108}), cell(core->m_skinSubMenu, 603, 36, 201, 36));
    s.highlight = 0;  // finger slid away: drawn normal, with its tick
    core->drawIdleScreen();
    plat::bitmap expect;
    expect.setConfig(plat::bitmap::kRGB_565_Config, 201, 36);
    ASSERT_TRUE(expect.allocPixels());
    plat::canvas c(expect);
    const plat::irect src{603, 0, 804, 36};
    // Rebuilds the expected normal cell with the tick laid over it at (3, 8).
    c.drawBitmapRect(core->m_skinSubMenu, &src, {0, 0, 201, 36});
    c.drawBitmap(core->m_skinMCheck, 3, 8);
    EXPECT_EQ(grab(bb, {3, 56 + 108, 204, 92 + 108}), cell(expect, 0, 0, 201, 36));
    EXPECT_NE(cell(expect, 0, 0, 201, 36), cell(core->m_skinSubMenu, 603, 0, 201, 36)) << "the tick shows";
    // Slot 0 keeps its own check from the start.
    EXPECT_NE(grab(bb, {3, 56, 204, 92}), cell(core->m_skinSubMenu, 0, 0, 201, 36));
}

namespace {

// A rough brightness: red, green and blue weighted 2, 5 and 1 after widening to 8 bits.
int luma(uint16_t p) { return 2 * plat::r565_to_8(p) + 5 * plat::g565_to_8(p) + plat::b565_to_8(p); }

// Pixels of the back buffer's rect that differ from the skin cell at
// (sx, sy), split by whether they got darker or lighter.
struct ink {
    int darker = 0, lighter = 0;
};
// Counts only the pixels that changed from the skin, and splits them by whether the change made
// them darker or lighter.
ink inkAgainst(const plat::bitmap& bb, const plat::irect& r, const plat::bitmap& skin, int sx, int sy) {
    ink k;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
            const uint16_t now = *bb.getAddr16(r.left + x, r.top + y);
            const uint16_t was = *skin.getAddr16(sx + x, sy + y);
            if (now == was) continue;
            (luma(now) < luma(was) ? k.darker : k.lighter)++;
        }
    return k;
}

}  // namespace

TEST_F(MenusTest, TheRomListDrawsLabelsBlackOrWhiteOnlyForItsLabelledItems) {
    writeRom("Alpha.nes", cartridge());
    writeRom("Beta.nes", cartridge());
    writeRom("Gamma.nes", cartridge());
    make();
    ASSERT_EQ(core->m_skinMenu.getConfig(), plat::bitmap::kRGB_565_Config);
    ASSERT_EQ(core->m_skinControl.getConfig(), plat::bitmap::kRGB_565_Config);
    showRomList();
    QXlabelMenuList& l = core->m_romList;
    l.pressedItem = 1;
    l.highlight = 1;
    core->drawIdleScreen();
    const plat::bitmap& bb = core->m_backBuffer;
    // The text area starts 26 pixels into the item, which is x = 3 + 26. That matches skin column
    // 26 for the comparison.
    auto textArea = [](int i) { return plat::irect{29, 56 + 36 * i, 204, 92 + 36 * i}; };
    // More than 40 changed pixels counts as drawn text rather than noise.
    const ink normal = inkAgainst(bb, textArea(0), core->m_skinMenu, 26, 0);
    EXPECT_GT(normal.darker, 40) << "black label";
    EXPECT_EQ(normal.lighter, 0);
    const ink pressed = inkAgainst(bb, textArea(1), core->m_skinMenu, 26, 36);
    EXPECT_GT(pressed.lighter, 40) << "white label on the pressed item";
    EXPECT_EQ(pressed.darker, 0);
    const ink third = inkAgainst(bb, textArea(2), core->m_skinMenu, 26, 0);
    EXPECT_GT(third.darker, 40);
    // The background of each item is the whole upper or lower half of menu.png.
    EXPECT_EQ(grab(bb, {3, 56, 29, 92}), cell(core->m_skinMenu, 0, 0, 26, 36));
    EXPECT_EQ(grab(bb, {3, 92, 29, 128}), cell(core->m_skinMenu, 0, 36, 26, 36));
    // Below the third item the control strip shows through.
    EXPECT_EQ(grab(bb, {3, 164, 204, 416}), cell(core->m_skinControl, 3, 164, 201, 252));
}

TEST_F(MenusTest, ALabelTooWideIsCutToTheCharactersThatFitIn175Pixels) {
    const std::u16string name = u"The Very Long Adventure of Someone In Somewhere";
    make();
    int fit = 0, w = 0, h = 0;
    // fit receives how many characters fit within 175 pixels. The checks below confirm that fit
    // characters stay within the width and one more exceeds it.
    ASSERT_TRUE(measureTextExtent(name.c_str(), static_cast<int>(name.size()), 175, &fit, &w, &h));
    ASSERT_GT(fit, 3);
    ASSERT_LT(fit, static_cast<int>(name.size()));
    int fitWidth = 0;
    measureTextExtent(name.c_str(), fit, 1000, nullptr, &fitWidth, nullptr);
    EXPECT_LE(fitWidth, 175);
    int oneMore = 0;
    measureTextExtent(name.c_str(), fit + 1, 1000, nullptr, &oneMore, nullptr);
    EXPECT_GT(oneMore, 175);

    // Drawn, the long label looks exactly like its cut prefix.
    auto drawn = [&](const std::u16string& label) {
        core->m_romList.clearLabels();
        core->m_romList.addLabel(label);
        core->m_romList.visible = 1;
        core->drawIdleScreen();
        return grab(core->m_backBuffer, {3, 56, 204, 92});
    };
    const auto longOne = drawn(name);
    // Cut at fit characters, the label matches the long one, while one character fewer draws
    // differently.
    EXPECT_EQ(longOne, drawn(name.substr(0, static_cast<size_t>(fit))));
    EXPECT_NE(longOne, drawn(name.substr(0, static_cast<size_t>(fit - 1))));
}

TEST_F(MenusTest, LabelsBeyondTenAreDroppedAndAMenuWithoutSkinsDrawsNothing) {
    QXlabelMenuList l;
    // With empty skins the item size is zero.
    l.initWithLabels(kMenuRomList, 10, plat::bitmap(), plat::bitmap(), plat::bitmap());
    EXPECT_EQ(l.itemWidth, 0);
    EXPECT_EQ(l.itemHeight, 0);
    // Twelve labels are added, but only ten are kept. Label 9 is the last one, and label 10 reads
    // as null.
    for (int i = 0; i < 12; ++i) l.addLabel(plat::to_utf16(std::to_string(i)));
    EXPECT_EQ(l.labelCount(), 10);
    EXPECT_EQ(std::u16string(l.label(9)), u"9");
    EXPECT_EQ(l.label(10), nullptr);
    l.layout(kMenuLeft, kMenuTop);
    l.visible = 1;
    // A zero-sized layout gives an empty rect, so even a press at its corner is refused.
    EXPECT_FALSE(l.onPenDown(3, 56)) << "an empty rect takes no press";
    plat::bitmap target;
    target.setConfig(plat::bitmap::kRGB_565_Config, 32, 32);
    ASSERT_TRUE(target.allocPixels());
    plat::canvas c(target);
    l.draw(c);  // nothing to draw, nothing read out of bounds
    // A null label must draw without reading anything.
    drawMenuLabel(c, {0, 0, 32, 32}, 0xFF000000, nullptr);
}
