// Battery RAM in ".sav" files: when it is written, its size, its survival
// across resets, and failed writes that must leave the previous file alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/battery_ram.h"
#include "core/nes.h"
#include "core/rom_image.h"
#include "core/settings.h"
#include "save_test_kit.h"
#include "support/unprivileged.h"

namespace {

using save_test::bytes;
using save_test::read_file;

kit::ines battery_cart(bool battery = true) {
    kit::ines img = nes_test::program_image();
    img.flags6 = battery ? 0x02 : 0x00;
    return img;
}

bytes filled(size_t n, uint8_t seed) {
    bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed ^ (i * 13) ^ (i >> 9));
    return b;
}

// A failure sink that keeps the lines.
battery_failure_sink collect(std::vector<std::string>& lines) {
    return [&lines](const battery_report& r) { lines.push_back(r.line); };
}

struct BatteryRam : ::testing::Test {
    save_test::program_folder_scope folder;
    std::string sav() const { return folder.save_file("game.sav"); }
    void write_old_sav(const bytes& data) {
        ::mkdir(folder.save_dir().c_str(), 0777);
        save_test::write_file(sav(), data);
    }
};

TEST_F(BatteryRam, AGameThatNeverWroteItsRamMakesNoFile) {
    {
        nes_test::machine m(battery_cart());
        m.nes->reset();
    }
    EXPECT_FALSE(save_test::exists(sav()));
}

// A game that erases its save (clears its battery RAM) must not find the old
// ".sav" again at the next start: once this game's file exists, or was
// loaded, the RAM is written whatever it holds.
TEST_F(BatteryRam, AnErasedSaveStaysErased) {
    const bytes old = filled(8192, 0x5A);
    struct row {
        const char* label;
        bool there_at_start;  // the old file is loaded at the start
        std::function<void()> meanwhile;  // while the game runs, before it erases
    };
    const row rows[] = {
        {"loaded at the start", true, [] {}},
        {"loaded, then removed by hand", true, [&] { std::remove(sav().c_str()); }},
        {"put there while the game ran", false, [&] { write_old_sav(old); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        std::remove(sav().c_str());
        if (r.there_at_start) write_old_sav(old);
        {
            nes_test::machine m(battery_cart());
            EXPECT_EQ(m.nes->sram[1], r.there_at_start ? old[1] : 0);
            r.meanwhile();
            std::memset(m.nes->sram, 0, 8192);  // the game's "erase save"
            m.nes->reset();
            EXPECT_EQ(read_file(sav()), bytes(8192, 0)) << "the reset's save";
            EXPECT_EQ(bytes(m.nes->sram, m.nes->sram + 8192), bytes(8192, 0)) << "what the reset read back";
            m.nes->write_memory(0x6000, 0x11);
            m.nes->write_memory(0x6000, 0x00);  // erased again before the end
        }
        EXPECT_EQ(read_file(sav()), bytes(8192, 0)) << "the save at the end";
        nes_test::machine again(battery_cart());
        EXPECT_EQ(bytes(again.nes->sram, again.nes->sram + 8192), bytes(8192, 0));
    }
}

TEST_F(BatteryRam, WithoutBatteryNoFileIsReadOrWrittenButRamIsCleared) {
    {
        nes_test::machine m(battery_cart(false));
        m.nes->write_memory(0x6000, 0x77);
        m.nes->reset();
        EXPECT_EQ(m.nes->sram[0], 0);
        m.nes->write_memory(0x6001, 0x78);
    }
    EXPECT_FALSE(save_test::exists(folder.save_dir()));

    const bytes old = filled(8192, 1);
    write_old_sav(old);
    nes_test::machine m(battery_cart(false));
    EXPECT_EQ(m.nes->sram[0], 0);
    m.nes->sram[5] = 9;
    m.nes->reset();
    EXPECT_EQ(m.nes->sram[5], 0);
    EXPECT_EQ(read_file(sav()), old);
}

TEST_F(BatteryRam, FileSizeFollowsSramSize) {
    for (uint32_t size : {0x2000u, 0x4000u, 0x8000u, 0x10000u}) {
        std::remove(sav().c_str());
        nes_test::machine m(battery_cart());
        m.nes->rom->sram_size = size;
        const bytes ram = filled(0x10000, uint8_t(size >> 8));
        std::memcpy(m.nes->sram, ram.data(), ram.size());
        m.nes->save_sram();
        auto file = read_file(sav());
        ASSERT_TRUE(file) << size;
        EXPECT_EQ(*file, bytes(ram.begin(), ram.begin() + size)) << size;

        // Loading clears the first size bytes and reads them back; the rest stays.
        std::memset(m.nes->sram, 0xEE, sizeof m.nes->sram);
        m.nes->load_sram();
        EXPECT_EQ(bytes(m.nes->sram, m.nes->sram + size), *file) << size;
        if (size < 0x10000) {
            EXPECT_EQ(m.nes->sram[size], 0xEE) << size;
        }
    }
}

TEST_F(BatteryRam, ShortAndLongFilesLoadWhatFits) {
    nes_test::machine m(battery_cart());
    m.nes->rom->sram_size = 0x4000;

    // An 8 KB file for a 16 KB cartridge: its bytes, then zeros.
    const bytes short_file = filled(0x2000, 3);
    write_old_sav(short_file);
    std::memset(m.nes->sram, 0xEE, sizeof m.nes->sram);
    m.nes->load_sram();
    EXPECT_EQ(bytes(m.nes->sram, m.nes->sram + 0x2000), short_file);
    EXPECT_EQ(bytes(m.nes->sram + 0x2000, m.nes->sram + 0x4000), bytes(0x2000, 0));

    // A longer file is read up to the cartridge's size only.
    const bytes long_file = filled(0x6000, 4);
    save_test::write_file(sav(), long_file);
    m.nes->load_sram();
    EXPECT_EQ(bytes(m.nes->sram, m.nes->sram + 0x4000), bytes(long_file.begin(), long_file.begin() + 0x4000));
    EXPECT_EQ(m.nes->sram[0x4000], 0xEE);
}

TEST_F(BatteryRam, SurvivesResetAndIsSavedWhenTheMachineGoes) {
    {
        nes_test::machine m(battery_cart());
        for (uint16_t i = 0; i < 64; ++i) m.nes->write_memory(uint16_t(0x6000 + i * 97), uint8_t(i + 1));
        m.nes->reset();
        auto file = read_file(sav());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size(), 8192u);
        for (uint16_t i = 0; i < 64; ++i) EXPECT_EQ(m.nes->sram[i * 97], i + 1);
        m.nes->write_memory(0x7FFF, 0xAB);
    }
    auto file = read_file(sav());
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)[0x1FFF], 0xAB);
    nes_test::machine again(battery_cart());
    EXPECT_EQ(again.nes->sram[0x1FFF], 0xAB);
    EXPECT_EQ(again.nes->sram[97], 2);
}

// Names that agree up to an inner dot: neither game may read or overwrite the
// other's battery RAM.
TEST_F(BatteryRam, GamesWhoseNamesAgreeUpToADotKeepTheirOwnFiles) {
    const char* first = "Super Mario Bros. (W).nes";
    const char* second = "Super Mario Bros. 3 (U).nes";
    const bytes a = filled(8192, 0x31), b = filled(8192, 0x62);
    {
        nes_test::machine m(battery_cart(), first);
        std::memcpy(m.nes->sram, a.data(), a.size());
    }
    {
        nes_test::machine m(battery_cart(), second);
        EXPECT_EQ(bytes(m.nes->sram, m.nes->sram + 8192), bytes(8192, 0)) << "the first game's RAM was read";
        std::memcpy(m.nes->sram, b.data(), b.size());
    }
    EXPECT_EQ(read_file(folder.save_file("Super Mario Bros. (W).sav")), a);
    EXPECT_EQ(read_file(folder.save_file("Super Mario Bros. 3 (U).sav")), b);
    nes_test::machine again(battery_cart(), first);
    EXPECT_EQ(bytes(again.nes->sram, again.nes->sram + 8192), a);
}

TEST_F(BatteryRam, DirectoryTypeZeroSavesBesideTheRom) {
    nes_test::setting_scope<int32_t> type(g_settings.SaveRamDirType, 0);
    nes_test::machine m(battery_cart());
    m.nes->sram[0] = 1;
    m.nes->save_sram();
    EXPECT_TRUE(save_test::exists(m.dir.file("game.sav")));
    EXPECT_FALSE(save_test::exists(folder.save_dir()));
}

TEST_F(BatteryRam, ReadOnlyFolderLeavesTheOldFileIntact) {
    const bytes old = filled(8192, 7);
    write_old_sav(old);
    nes_test::machine m(battery_cart());
    m.nes->sram[0] ^= 0xFF;
    {
        save_test::read_only_folder_scope ro(folder.save_dir());
        if (!ro.ok()) GTEST_SKIP() << "cannot make a folder read-only here";
        std::string problem;
        EXPECT_FALSE(battery_save(m.nes.get(), &problem));
        // As "nobody" here even the temporary folder above may be closed, so the
        // line names the save folder or the file in it.
        EXPECT_NE(problem.find(folder.save_dir()), std::string::npos) << problem;
        EXPECT_TRUE(problem.ends_with(": Permission denied")) << problem;
        m.nes->save_sram();  // no one to tell
        m.nes->reset();
    }
    EXPECT_EQ(read_file(sav()), old);
    EXPECT_EQ(save_test::list_dir(folder.save_dir()).size(), 1u);
}

TEST_F(BatteryRam, FullDiskLeavesTheOldFileIntact) {
    const bytes old = filled(0x2000, 8);
    write_old_sav(old);
    nes_test::machine m(battery_cart());
    m.nes->sram[0x1FFF] ^= 0xFF;
    {
        save_test::file_size_limit_scope full(1000);
        EXPECT_FALSE(battery_save(m.nes.get()));
    }
    EXPECT_EQ(read_file(sav()), old);
    EXPECT_EQ(save_test::list_dir(folder.save_dir()).size(), 1u);  // no temporary file left behind
    EXPECT_TRUE(battery_save(m.nes.get()));
    EXPECT_EQ((*read_file(sav()))[0x1FFF], old[0x1FFF] ^ 0xFF);
}

TEST_F(BatteryRam, SaveThatIsNoRegularFileIsNotRead) {
    ::mkdir(folder.save_dir().c_str(), 0777);
    ASSERT_EQ(::mkfifo(sav().c_str(), 0666), 0);  // would block a plain open
    nes_test::machine m(battery_cart());
    std::string problem;
    EXPECT_FALSE(battery_load(m.nes.get(), &problem));
    EXPECT_EQ(problem, "cannot read battery RAM from " + sav() + ": not a regular file");
    EXPECT_EQ(m.nes->sram[0], 0);
    std::remove(sav().c_str());
    ASSERT_EQ(::mkdir(sav().c_str(), 0777), 0);
    EXPECT_FALSE(battery_load(m.nes.get(), &problem));
    EXPECT_EQ(problem, "cannot read battery RAM from " + sav() + ": is a directory");
    ::rmdir(sav().c_str());
    EXPECT_TRUE(battery_load(m.nes.get())) << "no file yet is no failure";
}

// Every failed write is told to the machine's owner: one line naming the file
// and the reason. The old file stays, and so does whatever is in its place.
TEST_F(BatteryRam, FailedWritesAreReportedNamingTheFileAndTheReason) {
    const bytes old = filled(8192, 11);
    struct row {
        const char* label;
        std::function<void()> arrange;  // with the save folder in place
        std::string why;
    };
    const row rows[] = {
        {"full disk", [] {}, "File too large"},
        {"folder in place", [&] { ASSERT_EQ(::mkdir(sav().c_str(), 0777), 0); },
         "kept as it was, since it could not be read (is a directory)"},
        {"fifo in place", [&] { ASSERT_EQ(::mkfifo(sav().c_str(), 0666), 0); },
         "kept as it was, since it could not be read (not a regular file)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        std::filesystem::remove_all(folder.save_dir());
        write_old_sav(old);
        const bool replace = std::string(r.label) != "full disk";
        if (replace) std::remove(sav().c_str());
        r.arrange();
        std::vector<std::string> lines;
        {
            nes_test::machine m(battery_cart(), "game.nes", collect(lines));
            lines.clear();  // what the load said of a folder or FIFO is told below
            m.nes->sram[3] = 0x99;
            save_test::file_size_limit_scope full(replace ? RLIM_INFINITY : 1000);
            m.nes.reset();
        }
        EXPECT_EQ(lines, std::vector<std::string>{"cannot save battery RAM to " + sav() + ": " + r.why});
        if (replace)
            EXPECT_FALSE(std::filesystem::is_regular_file(sav()));
        else
            EXPECT_EQ(read_file(sav()), old);
        EXPECT_EQ(save_test::list_dir(folder.save_dir()).size(), 1u) << "no temporary file left behind";
    }
}

TEST_F(BatteryRam, ASaveThatCannotBeNamedIsReported) {
    // The save folder cannot be made: a file of that name is in the way.
    save_test::write_file(folder.save_dir(), bytes(3, 1));
    std::vector<std::string> lines;
    {
        nes_test::machine m(battery_cart(), "game.nes", collect(lines));
        EXPECT_TRUE(lines.empty()) << "with no folder there is no file to read";
        m.nes->sram[0] = 1;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "cannot save battery RAM of game.nes: cannot create the folder " + folder.save_dir() +
                            ": File exists");
}

// A ".sav" longer than this board's RAM (made elsewhere) keeps what follows
// the RAM through every save; only the RAM's part changes.
TEST_F(BatteryRam, ALongerFileKeepsWhatFollowsTheRam) {
    for (size_t extra : {size_t{1}, size_t{0x6000}, size_t{3 * 8192 + 5}}) {
        SCOPED_TRACE(extra);
        const bytes old = filled(8192 + extra, uint8_t(extra));
        write_old_sav(old);
        {
            nes_test::machine m(battery_cart());
            EXPECT_EQ(bytes(m.nes->sram, m.nes->sram + 8192), bytes(old.begin(), old.begin() + 8192));
            m.nes->write_memory(0x6000, uint8_t(old[0] ^ 0xFF));
            m.nes->reset();
            m.nes->write_memory(0x7FFF, uint8_t(old[0x1FFF] ^ 0xFF));
        }
        bytes want = old;
        want[0] ^= 0xFF;
        want[0x1FFF] ^= 0xFF;
        EXPECT_EQ(read_file(sav()), want);
    }
}

// RESET after a save that failed: the game goes on with the RAM it had (the
// older file is not read back over it), the failure is told, and the next save
// that works writes that RAM.
TEST(BatteryRamUnprivileged, AFailedSaveAtResetKeepsTheRam) {
    kit::run_unprivileged([] {
        struct row {
            const char* label;
            std::function<std::shared_ptr<void>(const std::string& folder)> fail;  // until released
            const char* why;
        };
        const row rows[] = {
            {"full disk",
             [](const std::string&) { return std::make_shared<save_test::file_size_limit_scope>(1000); },
             "File too large"},
            {"read-only save folder",
             [](const std::string& folder) { return std::make_shared<save_test::read_only_folder_scope>(folder); },
             "Permission denied"},
        };
        for (const row& r : rows) {
            SCOPED_TRACE(r.label);
            save_test::program_folder_scope folder;
            const std::string sav = folder.save_file("game.sav");
            ASSERT_EQ(::mkdir(folder.save_dir().c_str(), 0777), 0);
            const bytes old = filled(8192, 21);
            save_test::write_file(sav, old);
            std::vector<std::string> lines;
            bytes progress;
            {
                nes_test::machine m(battery_cart(), "game.nes", collect(lines));
                m.nes->write_memory(0x6000, uint8_t(old[0] ^ 0xFF));  // progress since the start
                m.nes->write_memory(0x7000, uint8_t(old[0x1000] ^ 0xFF));
                progress.assign(m.nes->sram, m.nes->sram + 8192);
                {
                    auto failing = r.fail(folder.save_dir());
                    m.nes->reset();
                }
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_TRUE(lines[0].ends_with(r.why)) << lines[0];
                EXPECT_EQ(bytes(m.nes->sram, m.nes->sram + 8192), progress) << "the RAM after the reset";
                EXPECT_EQ(read_file(sav), old) << "the file as it was";
                m.nes->write_memory(0x6001, uint8_t(old[1] ^ 0xFF));  // the game goes on
                progress[1] = uint8_t(old[1] ^ 0xFF);
            }
            EXPECT_EQ(lines.size(), 1u) << "the save at the end worked";
            EXPECT_EQ(read_file(sav), progress);
        }
    });
}

// The machine's last save failing: its owner gets the RAM with the line (it
// is gone otherwise); any other failure leaves the RAM in the machine.
TEST_F(BatteryRam, TheLastSaveReportsTheRamItCouldNotWrite) {
    std::vector<battery_report> reports;
    bytes ram;
    {
        nes_test::machine m(battery_cart(), "Quest (E).nes", [&](const battery_report& r) { reports.push_back(r); });
        m.nes->write_memory(0x6000, 0x12);
        save_test::file_size_limit_scope full(1000);
        m.nes->reset();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].unsaved.empty()) << "at a reset the RAM stays in the machine";
        m.nes->write_memory(0x7FFF, 0x34);
        ram.assign(m.nes->sram, m.nes->sram + 8192);
        m.nes.reset();
    }
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].line, "cannot save battery RAM to " + folder.save_file("Quest (E).sav") + ": File too large");
    EXPECT_EQ(reports[1].unsaved, ram);
    EXPECT_EQ(reports[1].game, "Quest (E)");
}

// A program folder of the caller's own with the player's ".sav" in its save
// folder, given the mode.
struct player_save {
    save_test::program_folder_scope folder;
    std::string path = folder.save_file("game.sav");
    bytes old = filled(8192, 12);

    explicit player_save(mode_t mode) {
        EXPECT_EQ(::mkdir(folder.save_dir().c_str(), 0777), 0);
        save_test::write_file(path, old);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    }
};

// A read-only ".sav" is the player's to keep: the save fails and says so, the
// file and its mode stay.
TEST(BatteryRamUnprivileged, AReadOnlySaveIsNotReplaced) {
    kit::run_unprivileged([] {
        const player_save save(0444);
        const std::string& sav = save.path;
        const bytes& old = save.old;
        std::vector<std::string> lines;
        {
            nes_test::machine m(battery_cart(), "game.nes", collect(lines));
            EXPECT_EQ(bytes(m.nes->sram, m.nes->sram + 8192), old) << "it is read as ever";
            m.nes->sram[0] ^= 0xFF;
        }
        EXPECT_EQ(lines, std::vector<std::string>{"cannot save battery RAM to " + sav + ": Permission denied"});
        EXPECT_EQ(read_file(sav), old);
        struct stat st;
        ASSERT_EQ(::stat(sav.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
    });
}

// A ".sav" that is there but cannot be read: the game starts on fresh RAM, and
// nothing it writes goes over the player's file, through resets and at the end.
TEST(BatteryRamUnprivileged, AnUnreadableSaveIsNeverWrittenOver) {
    kit::run_unprivileged([] {
        const player_save save(0);
        const std::string& sav = save.path;
        const bytes& old = save.old;
        std::vector<std::string> lines;
        {
            nes_test::machine m(battery_cart(), "game.nes", collect(lines));
            ASSERT_EQ(lines, std::vector<std::string>{"cannot read battery RAM from " + sav + ": Permission denied"});
            EXPECT_EQ(bytes(m.nes->sram, m.nes->sram + 8192), bytes(8192, 0));
            m.nes->write_memory(0x6000, 0x55);
            m.nes->reset();
            m.nes->write_memory(0x6001, 0x66);
        }
        const std::string refused = "cannot save battery RAM to " + sav +
                                    ": kept as it was, since it could not be read (Permission denied)";
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[1], refused) << "the reset's save";
        EXPECT_EQ(lines[3], refused) << "the save at the end";
        ASSERT_EQ(::chmod(sav.c_str(), 0644), 0);
        EXPECT_EQ(read_file(sav), old);

        // Readable again, it loads, and the next save goes to it.
        {
            nes_test::machine m(battery_cart());
            EXPECT_EQ(bytes(m.nes->sram, m.nes->sram + 8192), old);
            m.nes->sram[1] ^= 0xFF;
        }
        EXPECT_EQ((*read_file(sav))[1], old[1] ^ 0xFF);
    });
}

// A symlink in place of the ".sav" is read and written through.
TEST_F(BatteryRam, ASymlinkedSaveIsWrittenThroughToItsFile) {
    ::mkdir(folder.save_dir().c_str(), 0777);
    const std::string real = folder.dir().file("elsewhere.sav");
    const bytes old = filled(8192, 14);
    save_test::write_file(real, old);
    ASSERT_EQ(::symlink(real.c_str(), sav().c_str()), 0);
    {
        nes_test::machine m(battery_cart());
        EXPECT_EQ(bytes(m.nes->sram, m.nes->sram + 8192), old);
        m.nes->sram[2] ^= 0xFF;
    }
    struct stat st;
    ASSERT_EQ(::lstat(sav().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ((*read_file(real))[2], old[2] ^ 0xFF);
}

TEST_F(BatteryRam, HoldKeepsMemoryAndWritesNothing) {
    const bytes old = filled(8192, 9);
    write_old_sav(old);
    nes_test::machine m(battery_cart());
    m.nes->sram[10] ^= 0xFF;
    const uint8_t kept = m.nes->sram[10];
    {
        battery_hold hold(m.nes.get());
        m.nes->reset();
    }
    EXPECT_EQ(m.nes->sram[10], kept);
    EXPECT_EQ(read_file(sav()), old);
}

}  // namespace
