// The bridge: creation and its failure log, sound switching, state names,
// freezing around load/save/reset, and the demo ROM against the runner.
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "core/board_factory.h"
#include "core/nes.h"
#include "bridge_fixture.h"
#include "frontend/screen_mgr.h"
#include "platform/png_decode.h"

using namespace fe_test;

namespace {

// A sound manager that is a real device as far as the bridge can tell.
struct fake_device : device_sound_mgr {
    // Counts fake devices that are built and not yet destroyed. The tests use it to check that the
    // bridge deletes a device it replaces or drops.
    static int alive;
    // Counts every construction, including ones already destroyed. Compared with alive, it shows a
    // replacement: made grows while alive stays at 1.
    static int made;
    fake_device(int rate, int bits) : device_sound_mgr(rate, bits) {
        ++alive;
        ++made;
    }
    ~fake_device() override { --alive; }
};
// Both counters are statics that outlive a single test, so the fixture's SetUp zeroes them before
// each test.
int fake_device::alive = 0;
int fake_device::made = 0;

// The four arguments the bridge passes to the sound-manager factory, kept so a test can check how
// the settings were turned into a call.
struct factory_call {
    int rate, bits, blocks, fps;
};
// Only makeFake writes this, so it holds the arguments of the most recent fake device the bridge
// asked for.
factory_call g_lastCall;

// Records the arguments, then hands the bridge a new device. The bridge owns it from then on:
// alive drops to 0 when the bridge is destroyed or switches sound off.
sound_mgr* makeFake(int rate, int bits, int blocks, int fps) {
    g_lastCall = {rate, bits, blocks, fps};
    return new fake_device(rate, bits);
}
// A factory that fails by returning nullptr. The bridge must log a creation error and fall back to
// the null sound manager instead of throwing.
sound_mgr* makeNothing(int, int, int, int) { return nullptr; }
// Opens, but at a rate the sound core cannot run at.
sound_mgr* makeUnusable(int, int bits, int, int) { return new fake_device(500, bits); }

// Scans mapper numbers from 255 down to 1 and returns the first one cart_mapper_supported rejects,
// so no mapper number is hard-coded. Mapper 0 is never tried. It returns -1 when every scanned
// number is supported, which the caller's ASSERT_GT turns into a failure.
int unsupportedMapper() {
    for (int m = 255; m > 0; --m)
        if (!cart_mapper_supported(static_cast<uint8_t>(m))) return m;
    return -1;
}

class BridgeTest : public FrontendEnv {
protected:
    void SetUp() override {
        FrontendEnv::SetUp();
        // Runs after the base SetUp, so devices made by the environment's own setup never count
        // toward a test.
        fake_device::alive = 0;
        fake_device::made = 0;
    }
};

}  // namespace

TEST_F(BridgeTest, ARomWithoutABoardLogsBothLinesInOrderAndLeavesNothing) {
    int mapper = unsupportedMapper();
    ASSERT_GT(mapper, 0);
    std::string rom = writeRom("Nope.nes", cartridge(mapper));
    // On failure the constructor throws a const char*; the temporary bridge never exists.
    EXPECT_THROW(QXemuImpl(nullptr, win, rom.c_str()), const char*);
    // Two lines in a fixed order: first the machine's line with the path and the reason, then the
    // bridge's own line.
    const std::string first =
        "NES creation error: " + rom + ": mapper " + std::to_string(mapper) + " not supported\n"
        "QXemuImpl creation error\n";
    EXPECT_EQ(logText(), first);
    // A ROM that failed to open must not leave a battery file behind.
    EXPECT_FALSE(fileExists(saveFolder() + "/Nope.sav"));

    // The log is appended to, never rewritten.
    const std::string missing = appFolder + "/ROMs/missing.nes";
    EXPECT_THROW(QXemuImpl(nullptr, win, missing.c_str()), const char*);
    // The second failure's two lines follow the first pair. A missing file is reported with the
    // system's error text.
    EXPECT_EQ(logText(), first + "NES creation error: " + missing + ": No such file or directory\n"
                                 "QXemuImpl creation error\n");

    // A good ROM afterwards still opens: the failed machine left no CPU state behind.
    QXemuImpl ok(nullptr, win, writeRom("Good.nes", cartridge()).c_str());
    // A working machine after two failed constructions shows that a failed attempt leaves nothing
    // that blocks the next one.
    EXPECT_NE(ok.machine(), nullptr);
}

// The log line names the file and says why it did not open.
TEST_F(BridgeTest, AGameThatFailsToOpenIsNamedInTheLogWithTheReason) {
    const std::string folder = appFolder + "/ROMs/";
    ASSERT_TRUE(plat::create_folder(folder + "Folder.nes"));
    // A named pipe carries the .nes name but is not a regular file, so the bridge must refuse it
    // by its file type.
    ASSERT_EQ(mkfifo((folder + "Pipe.nes").c_str(), 0600), 0);
    kit::bytes shortImage = cartridge();
    // Cut to 5000 bytes, the image is shorter than its iNES header claims.
    shortImage.resize(5000);
    const struct {
        std::string path;
        const char* why;
    } rows[] = {
        {writeRom("Text.nes", kit::bytes(100, 'x')), "not an iNES image"},
        {writeRom("Short.nes", shortImage), "shorter than its header says"},
        {writeRom("Text.zip", kit::bytes(100, 'x')), "not a readable zip archive"},
        {folder + "Folder.nes", "is a directory"},
        {folder + "Pipe.nes", "not a regular file"},
    };
    for (const auto& r : rows) {
        // Deletes the log before each row, so each comparison sees only the two lines that row
        // produced.
        std::remove((stateHome + "/lumivex/ferrundlog.txt").c_str());
        EXPECT_THROW(QXemuImpl(nullptr, win, r.path.c_str()), const char*);
        EXPECT_EQ(logText(), "NES creation error: " + r.path + ": " + r.why + "\nQXemuImpl creation error\n");
    }
}

TEST_F(BridgeTest, APathTooLongForTheSystemIsRefusedNotCut) {
    // A real file whose path is over 259 bytes: refusing it beats opening a
    // different, truncated name.
    std::string deep = appFolder + "/ROMs";
    // Each step adds a 31-byte component (a slash plus 30 letters) and creates that folder, until
    // the path reaches 300 bytes. For example, a 40-byte start needs nine steps: 40 + 8×31 = 288
    // is still short, 40 + 9×31 = 319 is not.
    while (deep.size() < 300) {
        deep += "/dddddddddddddddddddddddddddddd";
        ASSERT_TRUE(plat::create_folder(deep));
    }
    std::string rom = deep + "/Game.nes";
    kit::bytes image = cartridge();
    // Written with fopen at the deep path, so the file really exists and only its path length can
    // cause the refusal.
    std::FILE* f = std::fopen(rom.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    EXPECT_THROW(QXemuImpl(nullptr, win, rom.c_str()), const char*);
    EXPECT_EQ(logText(), "NES creation error: " + rom + ": path too long\nQXemuImpl creation error\n");
    // A null path is refused with the same kind of throw.
    EXPECT_THROW(QXemuImpl(nullptr, win, nullptr), const char*);
}

TEST_F(BridgeTest, ConstructionHandsThePadsOverAndStartsWithAResync) {
    QXemuImpl emu(nullptr, win, writeRom("Game.nes", cartridge()).c_str());
    NES* nes = emu.machine();
    ASSERT_NE(nes, nullptr);
    // The machine's pad pointers point at the bridge's own pads, so input set through pad1() and
    // pad2() reaches the machine directly.
    EXPECT_EQ(nes->pad1, &emu.pad1());
    EXPECT_EQ(nes->pad2, &emu.pad2());
    EXPECT_EQ(nes->screen, emu.screenMgr());
    // With no sound factory installed and the fixture's default settings, the bridge starts on the
    // null manager and reports sound as off.
    EXPECT_TRUE(emu.usingNullSound());
    EXPECT_FALSE(emu.sound_enabled());
    EXPECT_FALSE(emu.probe_sound());
    EXPECT_TRUE(emu.resyncPending());
    // The screen manager points back at the machine the bridge created.
    EXPECT_EQ(static_cast<wince_ppc_NES_screen_mgr*>(emu.screenMgr())->machine(), nes);
    // The ROM name drops the extension and the directory, the file name drops only the directory,
    // and the directory keeps its trailing slash.
    EXPECT_STREQ(emu.get_rom_name(), "Game");
    EXPECT_STREQ(emu.get_rom_filename(), "Game.nes");
    EXPECT_EQ(std::string(emu.getRomDirectory()), appFolder + "/ROMs/");
    EXPECT_EQ(emu.get_rom_image(), nes->get_rom_image());
    // A successful construction writes nothing to the log.
    EXPECT_EQ(logText(), "");
}

TEST_F(BridgeTest, SoundSwitchingReplacesTheDeviceAndReinitialisesTheApu) {
    setSoundMgrFactory(makeFake);
    g_settings.SoundEnabled = 1;
    g_settings.SampleRate = 44100;
    g_settings.SampleSize = 16;
    // BufferLength reaches the factory as its blocks argument.
    g_settings.BufferLength = 7;
    {
        QXemuImpl emu(nullptr, win, writeRom("Game.nes", cartridge()).c_str());
        EXPECT_EQ(fake_device::alive, 1);
        EXPECT_EQ(g_lastCall.rate, 44100);
        EXPECT_EQ(g_lastCall.bits, 16);
        EXPECT_EQ(g_lastCall.blocks, 7);
        EXPECT_EQ(g_lastCall.fps, 60);  // 59.94 rounded up
        EXPECT_TRUE(emu.sound_enabled());
        EXPECT_TRUE(emu.probe_sound());
        EXPECT_EQ(emu.get_sample_rate(), 44100);
        // The machine's sound pointer always follows whichever manager the bridge holds; it is
        // checked again after each switch.
        EXPECT_EQ(emu.machine()->sound, emu.soundMgr());

        // Twice in a row: the first device goes, a new one takes its place.
        emu.enable_sound(true);
        EXPECT_EQ(fake_device::made, 2);
        EXPECT_EQ(fake_device::alive, 1);
        EXPECT_EQ(emu.machine()->sound, emu.soundMgr());

        // Switching sound off deletes the device and swaps in the null manager, whose sample rate
        // reads 0.
        emu.enable_sound(false);
        EXPECT_EQ(fake_device::alive, 0);
        EXPECT_TRUE(emu.usingNullSound());
        EXPECT_EQ(emu.machine()->sound, emu.soundMgr());
        EXPECT_EQ(emu.get_sample_rate(), 0);
        // The switch froze and thawed: the bridge runs again.
        EXPECT_EQ(emu.freeze_count, 0);

        emu.enable_sound(true);
        EXPECT_EQ(fake_device::alive, 1);
    }
    // The message prints only if the check fails.
    EXPECT_EQ(fake_device::alive, 0) << "the bridge deletes its device";
    EXPECT_EQ(logText(), "");
}

TEST_F(BridgeTest, ADeviceThatCannotOpenCostsOnlyTheSound) {
    setSoundMgrFactory(makeNothing);
    g_settings.SoundEnabled = 1;
    QXemuImpl emu(nullptr, win, writeRom("Game.nes", cartridge()).c_str());
    EXPECT_TRUE(emu.usingNullSound());
    EXPECT_FALSE(emu.sound_enabled());
    // Only the sound part fails, and its line is the whole log; no bridge creation error follows.
    EXPECT_EQ(logText(), "wince_sound_mgr creation error\n");
    noThrottle();
    // Frames run on the null manager without the missing device getting in the way.
    for (int i = 0; i < 3; ++i) emu.doFrame();
}

// A device whose rate the core refuses: dropped for the null manager with the
// device's log line, the bridge thawed, the game running without sound.
TEST_F(BridgeTest, ADeviceTheCoreRefusesCostsOnlyTheSound) {
    // The factory builds a device at a rate of 500, so the device opens but the core then refuses
    // it.
    setSoundMgrFactory(makeUnusable);
    g_settings.SoundEnabled = 1;
    QXemuImpl emu(nullptr, win, writeRom("Game.nes", cartridge()).c_str());
    EXPECT_TRUE(emu.usingNullSound());
    // The refused device has already been deleted when construction returns.
    EXPECT_EQ(fake_device::alive, 0);
    EXPECT_EQ(emu.machine()->sound, emu.soundMgr());
    // The freeze taken for the sound setup was released even though the setup failed.
    EXPECT_EQ(emu.freeze_count, 0);
    EXPECT_EQ(logText(), "wince_sound_mgr creation error\n");

    // Switching on again later: the same, and every path thaws.
    emu.enable_sound(true);
    EXPECT_TRUE(emu.usingNullSound());
    EXPECT_EQ(fake_device::alive, 0);
    EXPECT_EQ(emu.freeze_count, 0);
    // The machine's own freeze count is back to 0 as well, so frames really run.
    EXPECT_EQ(emu.machine()->freeze_count, 0);
    noThrottle();
    for (int i = 0; i < 3; ++i) emu.doFrame();
    EXPECT_EQ(emu.machine()->sram[0], 0x42) << "the game runs";
}

TEST_F(BridgeTest, StateFileNamesFollowTheSlotAndTheSaveFolder) {
    QXemuImpl emu(nullptr, win, writeRom("Game.rev2.nes", cartridge()).c_str());
    char path[kSavePathMax];
    // Slots 0 to 4 each get a name in which only the last extension becomes .ssN. For example,
    // Game.rev2.nes in slot 3 becomes Game.rev2.ss3; the inner dot is kept.
    for (int slot = 0; slot <= 4; ++slot) {
        ASSERT_TRUE(emu.getStateFileName(path, sizeof path, slot));
        EXPECT_EQ(std::string(path), saveFolder() + "/Game.rev2.ss" + std::to_string(slot));
    }
    // No sixth slot, no negative one, and a buffer too small gets nothing.
    EXPECT_FALSE(emu.getStateFileName(path, sizeof path, 5));
    // On failure the buffer is emptied, not left holding the previous slot's path.
    EXPECT_STREQ(path, "");
    EXPECT_FALSE(emu.getStateFileName(path, sizeof path, -1));
    // Eight bytes: seven x's and the terminator. Far too short for a full path, so the call fails
    // and empties the buffer.
    char tiny[8] = "xxxxxxx";
    EXPECT_FALSE(emu.getStateFileName(tiny, sizeof tiny, 3));
    EXPECT_STREQ(tiny, "");

    // SaveStateDirType 0 puts states in the ROM's own folder, and the value 2 yields no name at
    // all. The fixture's default setting gives saveFolder().
    g_settings.SaveStateDirType = 0;
    ASSERT_TRUE(emu.getStateFileName(path, sizeof path, 3));
    EXPECT_EQ(std::string(path), appFolder + "/ROMs/Game.rev2.ss3");
    g_settings.SaveStateDirType = 2;
    EXPECT_FALSE(emu.getStateFileName(path, sizeof path, 3));
}

// Two games whose names agree up to an inner dot: a state of the one is no
// state of the other (loaded, it would garble and freeze the game).
TEST_F(BridgeTest, GamesWhoseNamesAgreeUpToADotKeepApartStates) {
    // Built with the argument 1, so the second image differs from the first as well as in name.
    const std::string first = writeRom("Super Mario Bros. (W).nes", cartridge());
    const std::string second = writeRom("Super Mario Bros. 3 (U).nes", cartridge(1));
    char path[kSavePathMax];
    {
        QXemuImpl emu(nullptr, win, first.c_str());
        ASSERT_TRUE(emu.getStateFileName(path, sizeof path, 0));
        // Only the final extension is dropped. The parenthesised part and the dot inside the name
        // stay, so the two games' state names differ.
        EXPECT_EQ(std::string(path), saveFolder() + "/Super Mario Bros. (W).ss0");
        // saveState returns 1 on success and loadState returns 0 on failure. The tests compare
        // with these integers, not with booleans.
        ASSERT_EQ(emu.saveState(path), 1);
    }
    QXemuImpl emu(nullptr, win, second.c_str());
    char other[kSavePathMax];
    ASSERT_TRUE(emu.getStateFileName(other, sizeof other, 0));
    EXPECT_EQ(std::string(other), saveFolder() + "/Super Mario Bros. 3 (U).ss0");
    // A marker byte in RAM. A load that wrongly took the first game's state would overwrite it.
    emu.machine()->ram[0x10] = 0x5A;
    EXPECT_EQ(emu.loadState(other), 0) << "the second game has no state in slot 0";
    EXPECT_EQ(emu.machine()->ram[0x10], 0x5A);
}

TEST_F(BridgeTest, LoadSaveAndResetWhilePausedStayFrozen) {
    QXemuImpl emu(nullptr, win, writeRom("Game.nes", cartridge()).c_str());
    noThrottle();
    // One frame first, so the saved state comes from a machine that has run.
    emu.doFrame();
    char path[kSavePathMax];
    ASSERT_TRUE(emu.getStateFileName(path, sizeof path, 1));

    emu.freeze();  // the player's pause
    EXPECT_EQ(emu.machine()->freeze_count, 1);
    // Save, load and reset each freeze and thaw around their own work. A count of 1 from the
    // player's pause must still read 1 afterwards.
    EXPECT_EQ(emu.saveState(path), 1);
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(emu.loadState(path), 1);
    emu.resetGame();
    EXPECT_EQ(emu.freeze_count, 1);
    EXPECT_EQ(emu.machine()->freeze_count, 1) << "the machine stays frozen";
    EXPECT_TRUE(emu.isFrozen());

    EXPECT_TRUE(emu.thaw());
    EXPECT_EQ(emu.machine()->freeze_count, 0);
    EXPECT_FALSE(emu.isFrozen());
    EXPECT_TRUE(emu.resyncPending()) << "the last thaw restarts the schedule";
    // A thaw too many keeps the count at 0.
    EXPECT_TRUE(emu.thaw());
    EXPECT_EQ(emu.freeze_count, 0);

    // Loading a missing file returns 0, and its failure path still thaws.
    EXPECT_EQ(emu.loadState((root + "/none.ss0").c_str()), 0);
    EXPECT_EQ(emu.freeze_count, 0);
}

TEST_F(BridgeTest, ReleaseButtonsClearsOnlyThoseOfPadOne) {
    QXemuImpl emu(nullptr, win, writeRom("Game.nes", cartridge()).c_str());
    emu.pad1().set_buttons(NES_UP | NES_A, true);
    // Only the bits passed are cleared: A stays held, and pad two is untouched.
    emu.releaseButtons(NES_UP);
    EXPECT_EQ(emu.pad1().buttons, NES_A);
    EXPECT_EQ(emu.spare1(), 0);
}

TEST_F(BridgeTest, DestroyingTheBridgeWritesTheBatteryRam) {
    {
        QXemuImpl emu(nullptr, win, writeRom("Game.nes", cartridge()).c_str());
        noThrottle();
        for (int i = 0; i < 2; ++i) emu.doFrame();
        // The index is written as CPU address 0x6000 minus itself, that is offset 0. After two
        // frames the test expects the cartridge's program to have stored 0x42 there.
        EXPECT_EQ(emu.machine()->sram[0x6000 - 0x6000], 0x42);
    }
    // The destructor wrote the battery RAM to the save folder under the ROM's name with .sav.
    std::string sav = readFile(saveFolder() + "/Game.sav");
    ASSERT_FALSE(sav.empty());
    EXPECT_EQ(static_cast<uint8_t>(sav[0]), 0x42);
}
