// Battery RAM in ".sav" files: when it is written, its size, its survival
// across resets, and failed writes that must leave the previous file alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "core/nes.h"
#include "core/rom_image.h"
#include "core/save_state.h"
#include "core/settings.h"
#include "save_test_kit.h"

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

struct BatteryRam : ::testing::Test {
    save_test::program_folder_scope folder;
    std::string sav() const { return folder.save_file("game.sav"); }
    void write_old_sav(const bytes& data) {
        ::mkdir(folder.save_dir().c_str(), 0777);
        save_test::write_file(sav(), data);
    }
};

TEST_F(BatteryRam, AllZeroRamWritesNoFileAndKeepsAnOldOne) {
    {
        nes_test::machine m(battery_cart());
        m.nes->reset();
    }
    EXPECT_FALSE(save_test::exists(sav()));

    const bytes old = filled(8192, 0x5A);
    write_old_sav(old);
    {
        nes_test::machine m(battery_cart());
        EXPECT_EQ(bytes(m.nes->sram, m.nes->sram + 8192), old);
        std::memset(m.nes->sram, 0, sizeof m.nes->sram);  // the game cleared it
    }
    EXPECT_EQ(read_file(sav()), old);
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
        EXPECT_FALSE(battery_save(m.nes.get()));
        m.nes->save_sram();  // swallowed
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
    EXPECT_FALSE(battery_load(m.nes.get()));
    EXPECT_EQ(m.nes->sram[0], 0);
    std::remove(sav().c_str());
    ASSERT_EQ(::mkdir(sav().c_str(), 0777), 0);
    EXPECT_FALSE(battery_load(m.nes.get()));
    ::rmdir(sav().c_str());
}

TEST_F(BatteryRam, HoldKeepsMemoryAndWritesNothing) {
    const bytes old = filled(8192, 9);
    write_old_sav(old);
    nes_test::machine m(battery_cart());
    m.nes->sram[10] ^= 0xFF;
    const uint8_t kept = m.nes->sram[10];
    {
        battery_hold hold;
        m.nes->reset();
    }
    EXPECT_EQ(m.nes->sram[10], kept);
    EXPECT_EQ(read_file(sav()), old);
}

}  // namespace
