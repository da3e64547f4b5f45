/*
 * Tests the platform file helpers and the UTF-8/UTF-16 conversions against real folders. Each test
 * works inside a temp_dir, and the / operator gives a path under it. The tests cover folder
 * creation, attributes that separate files, folders and special entries, sorted listings,
 * whole-file replacement and size-capped reads, and the state and config roots taken from XDG
 * variables or HOME. scoped_env sets a variable for one block. The conversion tests check bounded
 * buffers, which count the terminator, and the replacement of malformed input.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/files.h"
#include "platform/text_conv.h"
#include "platform_test_util.h"

namespace {

using namespace plat;
using plat_test::scoped_env;
using plat_test::temp_dir;

// The temporary stream closes at the end of the statement, so the file exists with its text before
// the next line runs.
void touch(const std::string& p, const std::string& text = "x") { std::ofstream(p) << text; }

TEST(PlatFiles, CreateFolderReportsOnlyANewFolder) {
    temp_dir t;
    std::string a = t / "ROMs";
    // create_folder is true only when it made a new folder. An existing folder or a missing parent
    // gives false.
    EXPECT_TRUE(create_folder(a));
    EXPECT_FALSE(create_folder(a)) << "already there";
    EXPECT_FALSE(create_folder(t / "missing/child")) << "parent missing";
    EXPECT_TRUE(create_folder(to_utf16(t / "存档").c_str()));
    EXPECT_NE(file_attributes(t / "存档") & kAttrDirectory, 0u);
    // The tree version makes every missing level. Calling it again on an existing tree still
    // succeeds.
    EXPECT_TRUE(create_folder_tree(t / "x/y/z"));
    EXPECT_TRUE(create_folder_tree(t / "x/y/z")) << "existing tree is fine";
    touch(t / "file");
    // A path that runs through an ordinary file can't become a tree.
    EXPECT_FALSE(create_folder_tree(t / "file/sub"));
    EXPECT_FALSE(create_folder(std::string()));
}

TEST(PlatFiles, AttributesTellFoldersFilesAndSpecialEntries) {
    temp_dir t;
    touch(t / "game.nes");
    create_folder(t / "dir");
    // mkfifo makes a named pipe, the special entry checked below.
    ASSERT_EQ(mkfifo((t / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(file_attributes(t / "game.nes") & (kAttrDirectory | kAttrNormal | kAttrSpecial), kAttrNormal);
    EXPECT_EQ(file_attributes(t / "dir") & (kAttrDirectory | kAttrSpecial), kAttrDirectory);
    EXPECT_EQ(file_attributes(t / "pipe") & (kAttrDirectory | kAttrSpecial), kAttrSpecial);
    EXPECT_EQ(file_attributes(t / "none"), kInvalidAttributes);
    EXPECT_EQ(file_attributes(static_cast<const char16_t*>(nullptr)), kInvalidAttributes);
}

TEST(PlatFiles, ListingIsInNameOrderWithoutDotEntries) {
    temp_dir t;
    for (const char* n : {"b.nes", "A.nes", "a.nes", "c.zip", ".hidden"}) touch(t / n);
    create_folder(t / "sub");
    std::vector<folder_entry> e;
    ASSERT_TRUE(list_folder(t.path(), e));
    std::vector<std::string> names;
    for (auto& x : e) names.push_back(x.name);
    // Names are in byte order, so '.' comes before 'A', which comes before 'a' with no case
    // folding. "." and ".." are left out, but a name starting with a dot is listed and marked
    // hidden.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "A.nes", "a.nes", "b.nes", "c.zip", "sub"}));
    EXPECT_NE(e[0].attributes & kAttrHidden, 0u);
    EXPECT_NE(e[5].attributes & kAttrDirectory, 0u);
    EXPECT_FALSE(list_folder(t / "missing", e));
    // A failed listing leaves the vector empty rather than keeping old entries.
    EXPECT_TRUE(e.empty());
}

TEST(PlatFiles, AtomicWriteReplacesWholeAndLeavesNoTemp) {
    temp_dir t;
    std::string p = t / "state.ss0";
    ASSERT_TRUE(write_file_atomic(p, "first", 5));
    ASSERT_TRUE(write_file_atomic(p, "second!", 7));
    std::vector<uint8_t> got;
    ASSERT_TRUE(read_file(p, got, 100));
    EXPECT_EQ(std::string(got.begin(), got.end()), "second!");
    std::vector<folder_entry> e;
    list_folder(t.path(), e);
    // The folder holds only state.ss0.
    EXPECT_EQ(e.size(), 1u) << "no temp file left behind";
    EXPECT_FALSE(write_file_atomic(t / "missing/x", "a", 1));
    // The 7-byte file is over the 3-byte cap.
    EXPECT_FALSE(read_file(p, got, 3)) << "larger than allowed";
    EXPECT_FALSE(read_file(t.path(), got, 100)) << "a folder is not a file";
}

TEST(PlatFiles, DeviceRootFollowsXdgStateHomeAndIsCreated) {
    temp_dir t;
    {
        scoped_env s("XDG_STATE_HOME", (t / "state").c_str());
        std::string root = device_root();
        // The root is $XDG_STATE_HOME/lumivex, and asking for it creates the folder.
        EXPECT_EQ(root, t / "state/lumivex");
        EXPECT_NE(file_attributes(root) & kAttrDirectory, 0u);
        EXPECT_EQ(device_file("ferrundlog.txt"), root + "/ferrundlog.txt");
    }
    {
        // A relative value is ignored: the home folder's default is used.
        scoped_env s("XDG_STATE_HOME", "relative");
        scoped_env h("HOME", t.path().c_str());
        EXPECT_EQ(device_root(), t / ".local/state/lumivex");
    }
    {
        scoped_env s("XDG_CONFIG_HOME", nullptr);
        scoped_env h("HOME", t.path().c_str());
        // With XDG_CONFIG_HOME unset, the config root falls back to $HOME/.config/lumivex.
        EXPECT_EQ(config_root(), t / ".config/lumivex");
    }
}

TEST(PlatTextConv, BoundedConversionsFailCleanlyOnOverflow) {
    char16_t w[8];
    // The count includes the terminator: 4 letters + 1 = 5.
    EXPECT_EQ(utf8_to_utf16("Game", w, 8), 5);
    EXPECT_EQ(std::u16string(w), u"Game");
    struct room_case {
        const char* text;
        int room;
        int expect;  // units written with the terminator, 0 = overflow
    } cases[] = {
        {"abcdefg", 8, 8},  {"abcdefgh", 8, 0}, {"", 1, 1},         {"a", 1, 0},
        {"没有找到ROM", 8, 8}, {"没有找到ROM", 7, 0}, {"\xF0\x9F\x98\x80", 3, 3}, {"\xF0\x9F\x98\x80", 2, 0},
    };
    // "没有找到ROM" is four CJK characters of one unit each plus three letters, so it needs 8 units
    // with the terminator. The 4-byte emoji is a surrogate pair, so it needs 3. "abcdefgh" needs
    // 9.
    for (auto& c : cases) {
        char16_t buf[16];
        // Starting with '?' proves that a failed conversion writes the terminator itself.
        buf[0] = u'?';
        EXPECT_EQ(utf8_to_utf16(c.text, buf, c.room), c.expect) << c.text << " in " << c.room;
        if (c.expect == 0) {
            EXPECT_EQ(buf[0], u'\0') << "a failed conversion leaves an empty string";
        }
    }
    char n[8];
    // Two CJK characters take 3 UTF-8 bytes each, so 6 + 1 = 7. A room of 6 fails.
    EXPECT_EQ(utf16_to_utf8(u"没有", n, 7), 7);
    EXPECT_EQ(std::string(n), "没有");
    EXPECT_EQ(utf16_to_utf8(u"没有", n, 6), 0);
    EXPECT_EQ(n[0], '\0');
    // Null input and zero room both give 0.
    EXPECT_EQ(utf8_to_utf16(nullptr, w, 8), 0);
    EXPECT_EQ(utf8_to_utf16("x", w, 0), 0);
}

TEST(PlatTextConv, MalformedInputBecomesReplacementCharacters) {
    EXPECT_EQ(to_utf16("a\xFF" "b"), u"a\uFFFDb");
    // An overlong form is refused byte by byte: each of its two bytes becomes one U+FFFD.
    EXPECT_EQ(to_utf16("\xC0\xAF"), u"\uFFFD\uFFFD") << "overlong form";
    EXPECT_EQ(to_utf16("\xE6\xB2"), u"\uFFFD\uFFFD") << "cut short";
    const char16_t lone[] = {0xD800, u'x', 0};
    // A lone high surrogate becomes EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(to_utf8(lone), "\xEF\xBF\xBDx");
    // Text mixing Latin, CJK and an emoji must survive the round trip unchanged.
    EXPECT_EQ(to_utf8(to_utf16("Zelda 塞尔达 😀")), "Zelda 塞尔达 😀");
}

}  // namespace
