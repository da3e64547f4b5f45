// The settings written on exit: every named value under the product key with
// its type and layout, and best-effort groups when a key cannot be made.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "frontend/registry_writer.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace {

using plat::reg_type;

// Root of every key the writer touches; the tests build each expected key path by appending
// backslash-separated subkeys to it.
const std::string kProduct = "Software\\lumivex";
// Parent of the four setting groups. The failing-key cases name keys relative to kProduct, so
// "NES" there is one level below it.
const std::string kNes = kProduct + "\\NES";

// Each test starts from a fresh in-memory registry store and from default settings, so one test's
// writes and setting changes never reach the next.
class RegistryWriter : public ::testing::Test {
protected:
    void SetUp() override {
        // Installing the store before anything is saved routes every registry call of
        // saveSettingsToRegistry into this object, which the tests then read back.
        store = std::make_shared<plat::registry_store>();
        plat::use_registry_store(store);
        // Resetting the global record gives the defaults that the first test's table lists.
        g_settings = QXsettings();
        // Baseline count of open keys, taken after setup, so the tests can check that a save
        // returns to it and closes every key it opened.
        openKeys = plat::reg_open_key_count();
    }
    void TearDown() override {
        // Uninstalls the store so later code no longer writes into this test's store.
        plat::use_registry_store(nullptr);
        g_settings = QXsettings();
    }

    // Little-endian image of a 32-bit value, the layout the tests expect DWORD values to have:
    // dword(22050) gives {0x22, 0x56, 0, 0}.
    std::vector<uint8_t> dword(uint32_t v) {
        return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                static_cast<uint8_t>(v >> 24)};
    }
    // A fixed 260-byte buffer holding s followed by zero padding, matching a path written as its
    // whole char array rather than as a string; s must fit within 260 bytes.
    std::vector<uint8_t> path260(const char* s) {
        std::vector<uint8_t> b(260, 0);
        std::memcpy(b.data(), s, std::strlen(s));
        return b;
    }

    std::shared_ptr<plat::registry_store> store;
    int openKeys = 0;
};

// One row of the expected-defaults table: the full key path, the value name, its registry type and
// its exact bytes.
struct expected_value {
    std::string key;
    std::string name;
    reg_type type;
    std::vector<uint8_t> data;
};

// Saving the defaults must succeed and produce exactly the values in the table, each with its type
// and bytes, in table order within each key.
TEST_F(RegistryWriter, DefaultsAreWrittenWithTheirTypesInTheirKeysInOrder) {
    EXPECT_TRUE(saveSettingsToRegistry(g_settings));
    const std::string pref = kNes + "\\Preferences", gfx = kNes + "\\Graphics", snd = kNes + "\\Sound",
                      in = kNes + "\\Input", c1 = in + "\\Controller1";
    const auto D = reg_type::dword;
    const auto B = reg_type::binary;
    // Rows are grouped by key in the order the writer must emit them. Each controller button has
    // its own subkey holding one single-byte Key value. Frameskip's all-ones default is -1 as a
    // 32-bit pattern, the same encoding that turns -7 into 0xFFFFFFF9 in the next test.
    const std::vector<expected_value> table = {
        {pref, "RunInBackground", D, dword(0)},
        {pref, "SpeedThrottle", D, dword(1)},
        {pref, "Frameskip", D, dword(0xFFFFFFFFu)},
        {pref, "Priority", D, dword(0)},
        {pref, "SaveRamDirType", D, dword(1)},
        {pref, "SaveRamOtherDir", B, path260("Save")},
        {pref, "SaveStateDirType", D, dword(1)},
        {pref, "SaveStateOtherDir", B, path260("Save")},
        {pref, "ForcePAL", D, dword(0)},
        {gfx, "BlackAndWhite", D, dword(0)},
        {gfx, "MoreThan8Sprites", D, dword(1)},
        {gfx, "ShowAllScanlines", D, dword(1)},
        {gfx, "CalculatePalette", D, dword(0)},
        {gfx, "Tint", B, {0x86}},
        {gfx, "Hue", B, {0x9D}},
        {gfx, "FullScreen", D, dword(0)},
        {gfx, "gapi", D, dword(1)},
        {gfx, "ShowFPS", D, dword(0)},
        {snd, "SoundEnabled", D, dword(0)},
        {snd, "SampleRate", D, dword(22050)},
        {snd, "SampleSize", D, dword(8)},
        {snd, "Rectangle1", D, dword(1)},
        {snd, "Rectangle2", D, dword(1)},
        {snd, "Triangle", D, dword(1)},
        {snd, "Noise", D, dword(1)},
        {snd, "DPCM", D, dword(1)},
        {snd, "External", D, dword(1)},
        {snd, "BufferLength", D, dword(20)},
        {snd, "FilterType", D, dword(0)},
        {in, "AltKeyScan", D, dword(0)},
        {c1 + "\\Up", "Key", B, {0x26}},
        {c1 + "\\Down", "Key", B, {0x28}},
        {c1 + "\\Left", "Key", B, {0x25}},
        {c1 + "\\Right", "Key", B, {0x27}},
        {c1 + "\\Select", "Key", B, {0xC1}},
        {c1 + "\\Start", "Key", B, {0xC2}},
        {c1 + "\\B", "Key", B, {0xC3}},
        {c1 + "\\A", "Key", B, {0xC4}},
        {kProduct, "OpenPath", B, path260(".")},
    };
    // std::map sorts the keys, but each key's vector keeps the names in table order, which is what
    // the value_names comparison below checks.
    std::map<std::string, std::vector<std::string>> order;
    for (const auto& e : table) {
        SCOPED_TRACE(e.key + " : " + e.name);
        auto v = store->get_value(e.key, e.name);
        // Stops at the first missing value, since the checks below dereference the optional.
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->type, e.type);
        EXPECT_EQ(v->data, e.data);
        order[e.key].push_back(e.name);
    }
    // Nothing else is written, and each key's values come in the table's order.
    for (const auto& [key, names] : order) EXPECT_EQ(store->value_names(key), names) << key;
    // order has one entry per key that holds values. The store also has three value-less keys on
    // the way down, so a total of order.size()+3 means no stray key was created.
    std::vector<std::string> keys = store->keys();
    EXPECT_EQ(keys.size(), order.size() + 3) << "plus \"Software\", \"NES\" and \"Controller1\", which hold no values";
    EXPECT_TRUE(store->key_exists(c1));
    EXPECT_EQ(plat::reg_open_key_count(), openKeys) << "every key opened is closed";
}

// Non-default settings must reach the store as their raw bits: signed fields as two's-complement
// DWORDs, byte fields as one byte, and the path as its full fixed-size array.
TEST_F(RegistryWriter, ChangedSettingsAreWrittenAsTheirBits) {
    g_settings.Frameskip = -7;
    g_settings.Priority = 2;
    g_settings.SoundEnabled = 1;
    g_settings.SampleSize = 16;
    g_settings.Tint = 0xFF;
    // Select's new key code must appear as the one-byte Key value of Select's subkey.
    g_settings.controller1.btns[NES_controller_settings::Select].key = 0x41;
    g_settings.controller1.btns[NES_controller_settings::A].turbo = 1;  // turbo flags are not written
    std::strcpy(g_settings.OpenPath, "/home/p/ROMs");
    g_settings.OpenPath[259] = 'z';  // the whole array goes, not just the string
    EXPECT_TRUE(saveSettingsToRegistry(g_settings));
    EXPECT_EQ(store->get_value(kNes + "\\Preferences", "Frameskip")->as_dword(), 0xFFFFFFF9u);
    EXPECT_EQ(store->get_value(kNes + "\\Preferences", "Priority")->as_dword(), 2u);
    EXPECT_EQ(store->get_value(kNes + "\\Sound", "SoundEnabled")->as_dword(), 1u);
    EXPECT_EQ(store->get_value(kNes + "\\Sound", "SampleSize")->as_dword(), 16u);
    EXPECT_EQ(store->get_value(kNes + "\\Graphics", "Tint")->data, std::vector<uint8_t>{0xFF});
    EXPECT_EQ(store->get_value(kNes + "\\Input\\Controller1\\Select", "Key")->data, std::vector<uint8_t>{0x41});
    // A's subkey must still hold only Key, so the turbo flag set above adds no value.
    EXPECT_EQ(store->value_names(kNes + "\\Input\\Controller1\\A"), std::vector<std::string>{"Key"});
    auto open = store->get_value(kProduct, "OpenPath");
    ASSERT_TRUE(open);
    ASSERT_EQ(open->data.size(), 260u);
    // Reading the bytes as a C string stops at the first zero after the copied path, so this
    // checks only the prefix; byte 259 is checked on its own.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(open->data.data())), "/home/p/ROMs");
    EXPECT_EQ(open->data[259], 'z');
}

// Passing g_settings itself must write the changes made to it; the return value is not checked
// here.
TEST_F(RegistryWriter, TheGlobalRecordIsWritten) {
    g_settings.ShowFPS = 1;
    saveSettingsToRegistry(g_settings);
    EXPECT_EQ(store->get_value(kNes + "\\Graphics", "ShowFPS")->as_dword(), 1u);
}

// One failure scenario. failing is a key relative to the product key that the store refuses to
// create; empty means the product key itself. missing and present list relative keys that must end
// up without or with values. openPath says whether OpenPath is still written, and result is the
// expected return of saveSettingsToRegistry.
struct failing_case {
    const char* failing;                 // below the product key
    std::vector<const char*> missing;    // keys left without values
    std::vector<const char*> present;    // keys still written
    bool openPath;
    bool result;
};

TEST_F(RegistryWriter, AKeyThatCannotBeMadeSkipsOnlyItsGroup) {
    // A failing parent takes its children with it: Input loses Controller1's buttons. Only a
    // failing product key loses OpenPath and makes the save return false; every lower failure
    // still returns true.
    const std::vector<failing_case> cases = {
        {"NES\\Preferences", {"NES\\Preferences"}, {"NES\\Graphics", "NES\\Sound", "NES\\Input", "NES\\Input\\Controller1\\A"}, true, true},
        {"NES\\Graphics", {"NES\\Graphics"}, {"NES\\Preferences", "NES\\Sound", "NES\\Input", "NES\\Input\\Controller1\\Up"}, true, true},
        {"NES\\Sound", {"NES\\Sound"}, {"NES\\Preferences", "NES\\Graphics", "NES\\Input"}, true, true},
        {"NES\\Input", {"NES\\Input", "NES\\Input\\Controller1\\Up"}, {"NES\\Preferences", "NES\\Graphics", "NES\\Sound"}, true, true},
        {"NES\\Input\\Controller1", {"NES\\Input\\Controller1\\Up", "NES\\Input\\Controller1\\A"}, {"NES\\Input", "NES\\Sound"}, true, true},
        {"NES\\Input\\Controller1\\Start", {"NES\\Input\\Controller1\\Start"}, {"NES\\Input\\Controller1\\Select", "NES\\Input\\Controller1\\B"}, true, true},
        {"NES", {"NES\\Preferences", "NES\\Graphics", "NES\\Sound", "NES\\Input"}, {}, true, true},
        {"", {"NES\\Preferences", "NES\\Input"}, {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("failing: ") + (*c.failing ? c.failing : "the product key"));
        // A fresh store for each case, so values written by the previous case cannot satisfy this
        // case's checks.
        store = std::make_shared<plat::registry_store>();
        plat::use_registry_store(store);
        // An empty failing string selects kProduct itself, not kProduct followed by a trailing
        // backslash.
        store->fail_key(*c.failing ? kProduct + "\\" + c.failing : kProduct);
        EXPECT_EQ(saveSettingsToRegistry(g_settings), c.result);
        for (const char* k : c.missing)
            EXPECT_TRUE(store->value_names(kProduct + "\\" + k).empty()) << k << " was written";
        for (const char* k : c.present)
            EXPECT_FALSE(store->value_names(kProduct + "\\" + k).empty()) << k << " was not written";
        EXPECT_EQ(store->get_value(kProduct, "OpenPath").has_value(), c.openPath);
        EXPECT_EQ(plat::reg_open_key_count(), openKeys) << "a skipped group leaves no key open";
    }
}

}  // namespace

namespace {

// Each replacement of the file is an fsync and a rename: on a slow disk, one
// per value held the exit (and the battery save after it) for seconds.
TEST(RegistryWriterFile, TheSettingsAreOneReplacementOfTheFile) {
    kit::temp_dir dir;
    const std::string file = dir.file("registry");
    // The store is backed by a file in the temporary directory, so saving makes real file writes
    // that inotify can observe.
    auto store = std::make_shared<plat::registry_store>(file);
    plat::use_registry_store(store);
    g_settings = QXsettings();
    // Non-blocking, so the read loop below ends once every queued event has been consumed instead
    // of waiting for more.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Watching the directory rather than the file reports renames onto the file name, and also
    // every file closed after writing, temporaries included.
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    // Two saves in a row; the second checks that rewriting a file that already exists still takes
    // a single replacement.
    for (int exit = 1; exit <= 2; ++exit) {
        EXPECT_TRUE(saveSettingsToRegistry(g_settings));
        int replacements = 0, writes = 0;
        // Aligned so the event headers read into the buffer can be accessed in place.
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
            // Events vary in length: each header is followed by len bytes of name, so the cursor
            // advances past both.
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // Only renames that land on the name "registry" count as replacements; len is zero
                // when an event carries no name.
                if ((e->mask & IN_MOVED_TO) && e->len && std::string(e->name) == "registry") ++replacements;
                // Counts every written-and-closed file in the directory, so a save that also
                // writes temporaries pushes this above 1.
                if (e->mask & IN_CLOSE_WRITE) ++writes;
                p += sizeof(inotify_event) + e->len;
            }
        }
        EXPECT_EQ(replacements, 1) << "exit " << exit;
        EXPECT_EQ(writes, 1) << "exit " << exit << ": temporaries written";
        // Reopening the file in a separate store checks that the single replacement carries the
        // full settings, including a button key and the 260-byte path.
        plat::registry_store back(file);
        EXPECT_EQ(back.get_value(kNes + "\\Input\\Controller1\\Select", "Key")->data, std::vector<uint8_t>{0xC1});
        EXPECT_EQ(back.get_value(kProduct, "OpenPath")->data.size(), 260u);
    }
    close(watch);
    plat::use_registry_store(nullptr);
}

}  // namespace
