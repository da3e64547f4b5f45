// Save-file names and the save folder beside the program's folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/rom_image.h"
#include "core/save_paths.h"
#include "save_test_kit.h"
#include "support/board_kit.h"
#include "support/unprivileged.h"

namespace {

using save_test::exists;
using save_test::program_folder_scope;

std::string name_for(const rom_image* rom, int dir_type, const char* other, const char* name, const char* ext) {
    char out[kSavePathMax];
    std::memset(out, 'x', sizeof out);
    make_save_filename(rom, out, dir_type, other, name, ext);
    return out;
}

// A ROM image on disk at <dir>/<rel>, loaded.
std::unique_ptr<rom_image> rom_at(const nes_test::temp_dir& dir, const std::string& rel) {
    kit::ines img;  // a blank cartridge
    img.prg = kit::bytes{};
    img.chr = kit::bytes{};
    const std::string path = dir.write(rel, kit::build_ines(img));
    return std::make_unique<rom_image>(path.c_str());
}

TEST(SavePaths, DefaultsGoToTheFolderBesideTheProgramFolder) {
    nes_test::temp_dir root;
    const std::string program = root.file("Program Files/App");
    ASSERT_EQ(::mkdir(root.file("Program Files").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(program.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((program + "/Save").c_str(), 0777), 0);  // made by start-up; must stay empty
    set_program_folder(program.c_str());

    EXPECT_EQ(name_for(nullptr, 1, "Save", "Game", ".sav"), root.file("Program Files/AppSave/Game.sav"));
    EXPECT_EQ(name_for(nullptr, 1, "Save", "Game", ".ss2"), root.file("Program Files/AppSave/Game.ss2"));
    EXPECT_TRUE(exists(root.file("Program Files/AppSave")));
    EXPECT_TRUE(save_test::list_dir(program + "/Save").empty());
    set_program_folder(nullptr);
}

TEST(SavePaths, DirectoryTypeZeroUsesTheRomFolder) {
    nes_test::temp_dir root;
    ASSERT_EQ(::mkdir(root.file("ROMs").c_str(), 0777), 0);
    auto rom = rom_at(root, "ROMs/Game.nes");
    EXPECT_EQ(name_for(rom.get(), 0, "Save", rom->base_name, ".sav"), root.file("ROMs/Game.sav"));
    // A ROM whose name has several dots loses only its last extension, so games
    // whose names agree up to an inner dot get apart saves; an archive likewise.
    struct row {
        const char* rom;
        const char* sav;
    } rows[] = {
        {"ROMs/Game.rev2.nes", "ROMs/Game.rev2.sav"},
        {"ROMs/Super Mario Bros. (W).nes", "ROMs/Super Mario Bros. (W).sav"},
        {"ROMs/Super Mario Bros. 3 (U).nes", "ROMs/Super Mario Bros. 3 (U).sav"},
        {"ROMs/Game.v1.zip", "ROMs/Game.v1.sav"},
    };
    for (const row& r : rows) {
        kit::ines img;  // a blank cartridge
        img.prg = kit::bytes{};
        img.chr = kit::bytes{};
        const kit::bytes image = kit::build_ines(img);
        const std::string path = root.write(r.rom, image);
        if (std::string(r.rom).ends_with(".zip")) kit::write_zip(path, {{"inner.name.nes", image}});
        rom_image rom(path.c_str());
        EXPECT_EQ(name_for(&rom, 0, "Save", rom.base_name, ".sav"), root.file(r.sav)) << r.rom;
    }
}

// A backslash is part of a ROM's name here: three games, three sets of saves
// in the save folder.
TEST(SavePaths, BackslashNamesKeepApartSaves) {
    program_folder_scope scope;
    nes_test::temp_dir roms;
    const struct {
        const char* rom;
        const char* sav;
        const char* state;
    } rows[] = {
        {"One\\Part.nes", "One\\Part.sav", "One\\Part.ss0"},
        {"Two\\Part.nes", "Two\\Part.sav", "Two\\Part.ss0"},
        {"Part.nes", "Part.sav", "Part.ss0"},
    };
    for (const auto& r : rows) {
        auto rom = rom_at(roms, r.rom);
        EXPECT_EQ(name_for(rom.get(), 1, "Save", rom->base_name, ".sav"), scope.save_file(r.sav)) << r.rom;
        EXPECT_EQ(name_for(rom.get(), 1, "Save", rom->base_name, ".ss0"), scope.save_file(r.state)) << r.rom;
    }
}

TEST(SavePaths, UnknownTypesAndRelativeFoldersGiveNoName) {
    program_folder_scope scope;
    for (int type : {2, 3, -1, 100}) EXPECT_EQ(name_for(nullptr, type, "Save", "Game", ".sav"), "") << type;
    EXPECT_EQ(name_for(nullptr, 0, "Save", "Game", ".sav"), "");  // no ROM to take a folder from

    char out[kSavePathMax] = "junk";
    make_other_dir_filename(out, "relative/App", "Save", "Game", ".sav");
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(exists("relative"));
}

// When no name can be built, the reason is there for the failure message.
TEST(SavePaths, NoNameSaysWhy) {
    program_folder_scope scope;
    std::string why;
    char out[kSavePathMax];
    make_save_filename(nullptr, out, 2, "Save", "Game", ".sav", &why);
    EXPECT_EQ(why, "no save folder for directory type 2");
    make_save_filename(nullptr, out, 1, "Save", std::string(300, 'n').c_str(), ".sav", &why);
    EXPECT_EQ(why, "the save file name would be longer than 259 bytes");
    make_other_dir_filename(out, "relative/App", "Save", "Game", ".sav", &why);
    EXPECT_EQ(why, "cannot create the folder relative/AppSave: not an absolute path");
    save_test::write_file(scope.save_dir(), {});  // a file where the folder should be
    make_save_filename(nullptr, out, 1, "Save", "Game", ".sav", &why);
    EXPECT_EQ(why, "cannot create the folder " + scope.save_dir() + ": File exists");
    EXPECT_STREQ(out, "");
}

// The save folder cannot be made because its parent may not be written: the
// reason is mkdir's, not that of the look that follows it.
TEST(SavePaths, AFolderThatMayNotBeMadeSaysPermissionDenied) {
    kit::run_unprivileged([] {
        program_folder_scope scope;
        const std::string parent = scope.dir().path();
        ASSERT_EQ(::chmod(parent.c_str(), 0555), 0);
        std::string why;
        char out[kSavePathMax];
        make_save_filename(nullptr, out, 1, "Save", "Game", ".sav", &why);
        ::chmod(parent.c_str(), 0755);
        EXPECT_EQ(why, "cannot create the folder " + scope.save_dir() + ": Permission denied");
        EXPECT_STREQ(out, "");
    });
}

TEST(SavePaths, NamesThatDoNotFitAreNotBuiltAndMakeNoFolder) {
    program_folder_scope scope;
    const std::string& folder = scope.program();
    // folder + other + "/" + name + ".sav" + terminator: exactly 260 bytes fits, 261 does not.
    const size_t fixed = folder.size() + std::strlen("Save") + 1 + std::strlen(".sav") + 1;
    ASSERT_LT(fixed, kSavePathMax);
    const std::string fits(kSavePathMax - fixed, 'n');
    const std::string too_long = fits + "n";

    EXPECT_EQ(name_for(nullptr, 1, "Save", too_long.c_str(), ".sav"), "");
    EXPECT_FALSE(exists(scope.save_dir()));  // checked before anything is created

    std::string name = name_for(nullptr, 1, "Save", fits.c_str(), ".sav");
    EXPECT_EQ(name.size(), kSavePathMax - 1);
    EXPECT_EQ(name, scope.save_file(fits + ".sav"));

    // A ROM folder too long for the name.
    const std::string long_dir(kSavePathMax, 'd');
    char out[kSavePathMax];
    make_other_dir_filename(out, ("/" + long_dir).c_str(), "Save", "G", ".sav");
    EXPECT_STREQ(out, "");
}

TEST(SavePaths, MakeDirectoryPathCreatesEveryMissingLevel) {
    nes_test::temp_dir root;
    EXPECT_TRUE(make_directory_path(root.file("a/b/c").c_str()));
    EXPECT_TRUE(exists(root.file("a/b/c")));
    EXPECT_TRUE(make_directory_path(root.file("a/b/c").c_str()));   // already there
    EXPECT_TRUE(make_directory_path(root.file("a/b/c/").c_str()));  // trailing separator

    save_test::write_file(root.file("plain"), {1, 2, 3});
    EXPECT_FALSE(make_directory_path(root.file("plain").c_str()));      // a file is no folder
    EXPECT_FALSE(make_directory_path(root.file("plain/sub").c_str()));
    EXPECT_FALSE(make_directory_path("relative/path"));
    EXPECT_FALSE(make_directory_path(""));
    EXPECT_FALSE(make_directory_path(("/" + std::string(kSavePathMax, 'x')).c_str()));
}

TEST(SavePaths, ProgramFolderIsTheExecutablesFolder) {
    set_program_folder(nullptr);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string expected(exe);
    expected.resize(expected.rfind('/'));
    EXPECT_EQ(program_folder(), expected);
}

TEST(SavePaths, ReplacementFileKeepsTheOldFileUntilCommitted) {
    nes_test::temp_dir root;
    const std::string target = root.file("f.bin");
    save_test::write_file(target, {9, 9});
    {
        replacement_file out;
        ASSERT_TRUE(out.open(target.c_str()));
        std::fputs("new", out.stream());
        EXPECT_EQ(save_test::read_file(target), save_test::bytes({9, 9}));
    }  // abandoned
    EXPECT_EQ(save_test::read_file(target), save_test::bytes({9, 9}));
    EXPECT_EQ(save_test::list_dir(root.path()).size(), 1u);

    replacement_file out;
    ASSERT_TRUE(out.open(target.c_str()));
    std::fputs("new", out.stream());
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(save_test::read_file(target), save_test::bytes({'n', 'e', 'w'}));
    EXPECT_EQ(save_test::list_dir(root.path()).size(), 1u);

    // The temporary name must fit beside a target whose own name is near the limit.
    const std::string long_target = root.file(std::string(250, 'g') + ".sav");
    replacement_file longer;
    ASSERT_TRUE(longer.open(long_target.c_str()));
    EXPECT_TRUE(longer.commit());
    EXPECT_TRUE(save_test::exists(long_target));
}

}  // namespace
