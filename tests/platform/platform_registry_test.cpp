#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <fstream>
#include <sstream>

#include "platform/debug.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform_test_util.h"
#include "support/file_calls.h"
#include "support/unprivileged.h"

namespace {

using namespace plat;
using plat_test::scoped_env;
using plat_test::temp_dir;

std::string slurp(const std::string& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class PlatRegistry : public ::testing::Test {
protected:
    void TearDown() override { use_registry_store(nullptr); }
};

TEST_F(PlatRegistry, DefaultStoreIsAReadableFileUnderXdgConfigHome) {
    temp_dir t;
    scoped_env cfg("XDG_CONFIG_HOME", t.path().c_str());
    use_registry_store(nullptr);
    EXPECT_EQ(registry()->file_path(), t / "lumivex/registry");

    reg_key product = kRegNone, nes = kRegNone, prefs = kRegNone;
    bool created = false;
    ASSERT_TRUE(reg_create_key(kRegCurrentUser, "Software\\lumivex", &product, &created));
    EXPECT_TRUE(created);
    ASSERT_TRUE(reg_create_key(product, u"NES", &nes));
    ASSERT_TRUE(reg_create_key(nes, "Preferences", &prefs));
    EXPECT_TRUE(reg_set_dword(prefs, "Frameskip", 0xFFFFFFFFu));
    EXPECT_TRUE(reg_set_dword(prefs, u"Priority", 2));
    const uint8_t path[4] = {'/', 'R', 0, 0};
    EXPECT_TRUE(reg_set_binary(product, "OpenPath", path, sizeof path));
    EXPECT_EQ(reg_open_key_count(), 3);
    EXPECT_TRUE(reg_close_key(prefs));
    EXPECT_TRUE(reg_close_key(nes));
    EXPECT_TRUE(reg_close_key(product));
    EXPECT_FALSE(reg_close_key(product));
    EXPECT_EQ(reg_open_key_count(), 0);

    std::string text = slurp(t / "lumivex/registry");
    EXPECT_NE(text.find("[Software\\lumivex]\n\"OpenPath\" = binary:2f520000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Software\\lumivex\\NES\\Preferences]\n\"Frameskip\" = dword:0xffffffff\n"
                        "\"Priority\" = dword:0x00000002\n"),
              std::string::npos)
        << text;
    std::vector<folder_entry> e;
    list_folder(t / "lumivex", e);
    EXPECT_EQ(e.size(), 1u) << "written through a temp file and renamed";

    // A new store reads the file back; opening again is not creating.
    registry_store again(t / "lumivex/registry");
    EXPECT_EQ(again.get_value("software\\LUMIVEX\\nes\\preferences", "frameskip")->as_dword(), 0xFFFFFFFFu);
    bool made = true;
    EXPECT_TRUE(again.create_key("Software\\lumivex\\NES", &made));
    EXPECT_FALSE(made);
    EXPECT_EQ(again.serialize(), text);
}

// What is written while keys are open reaches the file once, when the last
// of them is closed: a whole settings write is one replacement of the file.
TEST_F(PlatRegistry, WritesUnderOpenKeysReachTheFileWhenTheLastKeyCloses) {
    temp_dir t;
    const std::string file = t / "registry";
    auto store = std::make_shared<registry_store>(file);
    use_registry_store(store);
    reg_key product = kRegNone, nes = kRegNone;
    ASSERT_TRUE(reg_create_key(kRegCurrentUser, "Software\\lumivex", &product));
    ASSERT_TRUE(reg_create_key(product, "NES", &nes));
    EXPECT_TRUE(reg_set_dword(nes, "Frameskip", 7));
    EXPECT_EQ(file_attributes(file), kInvalidAttributes) << "written before the keys were closed";
    EXPECT_TRUE(reg_close_key(nes));
    EXPECT_TRUE(reg_set_dword(product, "After", 1)) << "the product key is still open";
    EXPECT_EQ(file_attributes(file), kInvalidAttributes);
    EXPECT_TRUE(reg_close_key(product));
    std::string text = slurp(file);
    EXPECT_NE(text.find("\"Frameskip\" = dword:0x00000007"), std::string::npos) << text;
    EXPECT_NE(text.find("\"After\" = dword:0x00000001"), std::string::npos) << text;

    // A key that cannot be made ends no hold it did not start, and the next
    // batch is written at its own last close.
    store->fail_key("Software\\Broken");
    reg_key broken = kRegNone;
    EXPECT_FALSE(reg_create_key(kRegCurrentUser, "Software\\Broken", &broken));
    ASSERT_TRUE(reg_create_key(kRegCurrentUser, "Software\\lumivex", &product));
    EXPECT_TRUE(reg_set_dword(product, "Later", 2));
    EXPECT_EQ(slurp(file), text);
    EXPECT_TRUE(reg_close_key(product));
    EXPECT_NE(slurp(file).find("\"Later\" = dword:0x00000002"), std::string::npos);

    // A store put aside while keys are open still gets what was written to it.
    ASSERT_TRUE(reg_create_key(kRegCurrentUser, "Software\\lumivex", &product));
    EXPECT_TRUE(reg_set_dword(product, "Last", 3));
    use_registry_store(std::make_shared<registry_store>());
    EXPECT_NE(slurp(file).find("\"Last\" = dword:0x00000003"), std::string::npos);
    EXPECT_EQ(reg_open_key_count(), 0);
}

TEST_F(PlatRegistry, AFailingKeyLeavesTheOthersWritable) {
    auto store = std::make_shared<registry_store>();
    store->fail_key("Software\\lumivex\\NES\\Graphics");
    use_registry_store(store);
    reg_key nes = kRegNone, g = kRegNone, s = kRegNone;
    ASSERT_TRUE(reg_create_key(kRegCurrentUser, "Software\\lumivex\\NES", &nes));
    EXPECT_FALSE(reg_create_key(nes, "Graphics", &g));
    EXPECT_EQ(g, kRegNone);
    EXPECT_FALSE(reg_create_key(kRegCurrentUser, "software\\lumivex\\nes\\graphics", &g)) << "any spelling";
    ASSERT_TRUE(reg_create_key(nes, "Sound", &s));
    EXPECT_TRUE(reg_set_dword(s, "SampleRate", 22050));
    const uint8_t tint = 0x86;
    EXPECT_FALSE(reg_set_binary(g, "Tint", &tint, 1)) << "no key, no value";
    EXPECT_EQ(store->get_value("Software\\lumivex\\NES\\Sound", "SampleRate")->as_dword(), 22050u);
    EXPECT_FALSE(store->key_exists("Software\\lumivex\\NES\\Graphics"));
    reg_close_key(s);
    reg_close_key(nes);
    EXPECT_FALSE(reg_set_dword(nes, "X", 1)) << "a closed key takes no values";
}

TEST_F(PlatRegistry, ValuesReplaceInPlaceAndTypesRoundTrip) {
    registry_store s;
    ASSERT_TRUE(s.create_key("A\\B", nullptr));
    EXPECT_TRUE(s.key_exists("A"));
    reg_value one{reg_type::binary, {1}};
    reg_value empty{reg_type::binary, {}};
    reg_value dw{reg_type::dword, {4, 3, 2, 1}};
    EXPECT_TRUE(s.set_value("A\\B", "Key", one));
    EXPECT_TRUE(s.set_value("A\\B", "Empty", empty));
    EXPECT_TRUE(s.set_value("A\\B", "KEY", dw));
    EXPECT_EQ(s.value_names("A\\B"), (std::vector<std::string>{"Key", "Empty"}));
    EXPECT_EQ(s.get_value("A\\B", "key")->as_dword(), 0x01020304u);
    EXPECT_FALSE(s.set_value("A\\B", "bad\nname", one));
    EXPECT_FALSE(s.set_value("Nope", "Key", one));
    registry_store copy;
    ASSERT_TRUE(copy.parse(s.serialize()));
    EXPECT_EQ(copy.get_value("A\\B", "Empty"), empty);
    EXPECT_EQ(copy.get_value("A\\B", "Key"), dw);
}

TEST_F(PlatRegistry, AFileThatDoesNotParseIsKeptAside) {
    temp_dir t;
    std::string p = t / "registry";
    std::ofstream(p) << "this is not\n[a registry\n";
    registry_store s(p);
    EXPECT_TRUE(s.keys().empty());
    ASSERT_TRUE(s.create_key("Software\\lumivex", nullptr));
    EXPECT_EQ(slurp(p + ".bad"), "this is not\n[a registry\n");
    EXPECT_NE(slurp(p).find("[Software\\lumivex]"), std::string::npos);
    for (const char* bad : {"\"x\" = dword:0x1\n", "[k]\n\"x\" = dword:0xZZ\n", "[k]\n\"x\" = binary:abc\n",
                            "[k]\n\"x = dword:1\n", "[]\n"}) {
        registry_store q;
        EXPECT_FALSE(q.parse(bad)) << bad;
    }
}

TEST_F(PlatRegistry, EachFileThatDoesNotParseIsKeptUnderANameOfItsOwn) {
    temp_dir t;
    const std::string p = t / "registry";
    const std::vector<std::string> texts = {"first\n", "[second\n", "\"third\" = 1\n"};
    const std::vector<std::string> kept = {p + ".bad", t / "registry (2).bad", t / "registry (3).bad"};
    for (size_t i = 0; i < texts.size(); ++i) {  // one start after another
        std::ofstream(p) << texts[i];
        set_debug_output_quiet(true);
        registry_store s(p);
        set_debug_output_quiet(false);
        const auto said = debug_output_log();
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back(), "registry: " + p + " does not parse; it is kept as " + kept[i] + "\n");
        ASSERT_TRUE(s.create_key("Software\\lumivex", nullptr)) << texts[i];
        EXPECT_NE(slurp(p).find("[Software\\lumivex]"), std::string::npos);
    }
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(slurp(kept[i]), texts[i]);
    // A name taken by anything at all, a folder too, is passed over.
    std::filesystem::create_directory(t / "registry (4).bad");
    std::ofstream(p) << "fourth\n";
    {
        registry_store s(p);
        ASSERT_TRUE(s.create_key("K", nullptr));
    }
    EXPECT_EQ(slurp(t / "registry (5).bad"), "fourth\n");
    // A good file read again is rewritten in place, with nothing more put aside.
    registry_store again(p);
    EXPECT_TRUE(again.key_exists("K"));
    ASSERT_TRUE(again.create_key("L", nullptr));
    EXPECT_FALSE(std::filesystem::exists(t / "registry (6).bad"));
    EXPECT_EQ(slurp(p + ".bad"), texts[0]);
}

// What a store said on stderr while it was made.
std::vector<std::string> said_while(const std::function<void()>& act) {
    clear_debug_output_log();
    set_debug_output_quiet(true);
    act();
    set_debug_output_quiet(false);
    return debug_output_log();
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Some FUSE mounts, 9p and shared folders of virtual machines have neither
// RENAME_NOREPLACE nor hard links: the unreadable file is still kept under the
// name the line gives, and the settings are written after it.
TEST_F(PlatRegistry, AFileThatDoesNotParseIsKeptWhereNeitherTheFlagNorLinksWork) {
    temp_dir t;
    const std::string p = t / "registry";
    std::ofstream(p) << "garbage\n";
    kit::failing_file_call no_flag(kit::file_call::renameat2, EINVAL);
    kit::failing_file_call no_links(kit::file_call::link, EPERM);
    std::unique_ptr<registry_store> s;
    const auto said = said_while([&] { s = std::make_unique<registry_store>(p); });
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "registry: " + p + " does not parse; it is kept as " + p + ".bad\n");
    EXPECT_EQ(slurp(p + ".bad"), "garbage\n");
    ASSERT_TRUE(s->create_key("Software\\lumivex", nullptr));
    EXPECT_TRUE(s->failure().empty()) << s->failure();
    registry_store again(p);
    EXPECT_TRUE(again.key_exists("Software\\lumivex")) << "the settings written parse";
    EXPECT_FALSE(exists(t / "registry (2).bad"));
}

// The file is linked or copied to its new name, and a step after fails: the
// folder's sync, or the removal of the old name. The line at start says what is
// on disk; what is there is written over only once it is kept for sure, and
// when it is not, the line at the end says so alike.
TEST_F(PlatRegistry, AKeptFileWhoseLastStepFailsIsSaidAsItIs) {
    const std::string unsynced =
        ", but its folder cannot be synced (Input/output error), so a power cut may still lose it; what is there "
        "stays, and the settings will not be written over it";
    const std::string both = ", but the old name is still there too: it cannot be removed (Operation not permitted)";
    const struct {
        const char* label;
        bool links;
        kit::file_call failing;
        int err;
        std::string tail;
        bool written_over;
    } rows[] = {
        {"a copy whose folder cannot be synced", false, kit::file_call::sync_folder, EIO, unsynced, false},
        {"a link whose old name cannot be removed", true, kit::file_call::unlink, EPERM, both, true},
        {"a copy whose old name cannot be removed", false, kit::file_call::unlink, EPERM, both, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        temp_dir t;
        const std::string p = t / "registry";
        std::ofstream(p) << "garbage\n";
        kit::failing_file_call no_flag(kit::file_call::renameat2, EINVAL);
        std::optional<kit::failing_file_call> no_links;
        if (!r.links) no_links.emplace(kit::file_call::link, EPERM);
        std::unique_ptr<registry_store> s;
        std::vector<std::string> said;
        {
            kit::failing_file_call step(r.failing, r.err);
            said = said_while([&] { s = std::make_unique<registry_store>(p); });
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "registry: " + p + " does not parse; it is kept as " + p + ".bad" + r.tail + "\n");
        EXPECT_EQ(slurp(p + ".bad"), "garbage\n");
        EXPECT_EQ(slurp(p), "garbage\n");
        EXPECT_EQ(s->create_key("Software\\lumivex", nullptr), r.written_over);
        if (r.written_over) {
            EXPECT_TRUE(s->failure().empty()) << s->failure();
            EXPECT_NE(slurp(p).find("[Software\\lumivex]"), std::string::npos);
        } else {
            EXPECT_EQ(slurp(p), "garbage\n");
            EXPECT_EQ(s->failure(), "cannot write the settings to " + p + ": what is there stays, as " + p +
                                        ".bad may not outlast a power cut");
        }
        EXPECT_EQ(slurp(p + ".bad"), "garbage\n");
    }
}

// A dangling symlink holds the first name: the line names the file that was
// made, and that file holds what was there.
TEST_F(PlatRegistry, TheLineNamesTheFileTheUnreadableSettingsWentTo) {
    temp_dir t;
    const std::string p = t / "registry";
    ASSERT_EQ(::symlink((t / "nowhere").c_str(), (p + ".bad").c_str()), 0);
    std::ofstream(p) << "[garbage\n";
    const auto said = said_while([&] { registry_store s(p); });
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "registry: " + p + " does not parse; it is kept as " + (t / "registry (2).bad") + "\n");
    EXPECT_EQ(slurp(t / "registry (2).bad"), "[garbage\n");
    EXPECT_FALSE(exists(t / "nowhere")) << "nothing was made through the link";
}

// A settings folder the user may not write: no line names a file that is not
// there, and what could not be done is said with its reason. A file that
// cannot be read at all is kept aside too, and said.
TEST_F(PlatRegistry, ASettingsFolderThatCannotBeWrittenIsSaidSo) {
    kit::run_unprivileged([] {
        temp_dir t;
        const std::string folder = t / "lumivex", p = folder + "/registry";
        ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
        std::ofstream(p) << "garbage\n";
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        auto store = std::make_shared<registry_store>();
        auto said = said_while([&] { store = std::make_shared<registry_store>(p); });
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "registry: " + p +
                               " does not parse; it cannot be kept aside: Permission denied; the settings will not "
                               "be written over it\n");
        EXPECT_FALSE(exists(p + ".bad"));
        use_registry_store(store);
        EXPECT_FALSE(store->create_key("Software\\lumivex", nullptr));
        EXPECT_EQ(slurp(p), "garbage\n");
        EXPECT_EQ(store->failure(), "cannot write the settings to " + p + ": what is there could not be kept aside");
        said = said_while([] { say_registry_failure(); });
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "registry: " + store->failure() + "\n");

        // Settings that parse, in the same folder: the write fails, and says why.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        std::ofstream(p) << "[Software\\lumivex]\n";
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        said = said_while([&] { store = std::make_shared<registry_store>(p); });
        EXPECT_TRUE(said.empty());
        use_registry_store(store);
        EXPECT_FALSE(store->create_key("Software\\lumivex\\NES", nullptr));
        EXPECT_EQ(store->failure(), "cannot write the settings to " + p + ": Permission denied");
        said = said_while([] { say_registry_failure(); });
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "registry: cannot write the settings to " + p + ": Permission denied\n");
        // The folder writable again: the next change is written, and nothing is left to say.
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        EXPECT_TRUE(store->create_key("Software\\lumivex\\Sound", nullptr));
        EXPECT_TRUE(store->failure().empty());
        EXPECT_NE(slurp(p).find("[Software\\lumivex\\NES]"), std::string::npos);
        EXPECT_TRUE(said_while([] { say_registry_failure(); }).empty());

        // A file this user may not read is kept aside whole.
        ASSERT_EQ(::chmod(p.c_str(), 0), 0);
        said = said_while([&] { store = std::make_shared<registry_store>(p); });
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "registry: " + p + " cannot be read (Permission denied); it is kept as " + p + ".bad\n");
        EXPECT_TRUE(exists(p + ".bad"));
        EXPECT_FALSE(exists(p));
        use_registry_store(nullptr);
    });
}

// The folder's sync fails after the settings are in place: said as such.
TEST_F(PlatRegistry, ASettingsFolderThatCannotBeSyncedIsAFailedWrite) {
    temp_dir t;
    const std::string p = t / "registry";
    registry_store s(p);
    {
        kit::failing_file_call sync(kit::file_call::sync_folder, EIO);
        EXPECT_FALSE(s.create_key("Software\\lumivex", nullptr));
    }
    EXPECT_EQ(s.failure(), "cannot write the settings to " + p +
                               ": written, but its folder cannot be synced (Input/output error), so a power cut may "
                               "still lose it");
    EXPECT_NE(slurp(p).find("[Software\\lumivex]"), std::string::npos);
    EXPECT_TRUE(s.create_key("Software\\lumivex\\NES", nullptr));
    EXPECT_TRUE(s.failure().empty());
}

}  // namespace

namespace {

TEST(PlatRegistryParse, GarbageNeverCrashesAndNeverHalfLoads) {
    plat::registry_store good;
    ASSERT_TRUE(good.create_key("Software\\lumivex\\NES", nullptr));
    good.set_value("Software\\lumivex\\NES", "A", plat::reg_value{plat::reg_type::dword, {1, 2, 3, 4}});
    good.set_value("Software\\lumivex\\NES", "B \"q\" \\", plat::reg_value{plat::reg_type::binary, {9, 8}});
    const std::string text = good.serialize();
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 2000; ++round) {
        std::string t = text;
        t[next() % t.size()] = static_cast<char>(next() & 0xFF);
        plat::registry_store s;
        if (s.parse(t)) {
            // Whatever parsed must write back to text that parses the same.
            plat::registry_store again;
            ASSERT_TRUE(again.parse(s.serialize()));
            EXPECT_EQ(again.serialize(), s.serialize());
        } else {
            EXPECT_TRUE(s.keys().empty());
        }
    }
}

}  // namespace
