#pragma once
// Registry role: keys under the user's tree with DWORD and binary values.
// Backed by one readable text file ($XDG_CONFIG_HOME/lumivex/registry, or
// ~/.config/lumivex/registry), or by an in-memory store for tests. Through the
// reg_* calls, what is written while keys are open reaches the file as one
// atomic replacement when the last open key is closed. Key and value names compare without regard to
// ASCII case; key paths use '\' between levels ("Software\lumivex\NES").
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

using reg_key = uint32_t;
constexpr reg_key kRegNone = 0;
constexpr reg_key kRegCurrentUser = 1;  // the root; never closed

enum class reg_type : uint32_t { dword = 4, binary = 3 };

struct reg_value {
    reg_type type = reg_type::binary;
    std::vector<uint8_t> data;  // a DWORD is 4 little-endian bytes
    uint32_t as_dword() const;
    bool operator==(const reg_value&) const = default;
};

class registry_store {
public:
    // file_path empty: memory only. Otherwise the file is read now and
    // rewritten after every change, or once a hold ends. A file there that
    // does not parse, or cannot be read at all, is moved aside now as
    // "<file>.bad", or "<file> (2).bad" and so on when earlier ones are
    // there, and a line on stderr says what was done; one that cannot be
    // moved is never written over.
    explicit registry_store(std::string file_path = {});

    // While held, changes stay in memory; the last release writes them (one
    // replacement of the file) and says whether that worked.
    void hold();
    bool release();

    bool create_key(const std::string& path, bool* created);
    bool set_value(const std::string& key_path, std::string_view name, const reg_value& v);
    std::optional<reg_value> get_value(const std::string& key_path, std::string_view name) const;
    bool key_exists(const std::string& path) const;
    // Key paths in creation order, with their original spelling.
    std::vector<std::string> keys() const;
    // Value names of a key in the order they were first written.
    std::vector<std::string> value_names(const std::string& key_path) const;

    // Why the file could not be written the last time ("cannot write the
    // settings to <file>: <reason>"); empty after a write that worked.
    const std::string& failure() const { return failure_; }

    // Tests: creating or opening this exact key (any case) fails.
    void fail_key(const std::string& path);
    const std::string& file_path() const { return file_; }
    // The text written to the file.
    std::string serialize() const;
    // Reads the text form; false (and nothing changed) when it does not parse.
    bool parse(std::string_view text);

private:
    struct key_rec {
        std::string path;
        std::vector<std::pair<std::string, reg_value>> values;
    };
    bool save();
    bool failed(std::string line);  // keeps the line as failure(); false
    bool note_change();  // saves now, or at the end of the hold
    void keep_aside(const std::string& what);
    key_rec* find(const std::string& path);
    const key_rec* find(const std::string& path) const;

    std::string file_;
    // Why the file there is not to be written over; empty when it may be.
    std::string keep_why_;
    int holds_ = 0;
    bool unsaved_ = false;
    std::vector<key_rec> keys_;
    std::set<std::string> failing_;
    std::string failure_;
};

// The store every reg_* call uses; by default a file store at
// config_root() + "/registry", made on first use.
std::shared_ptr<registry_store> registry();
void use_registry_store(std::shared_ptr<registry_store> s);  // null: back to the default
// Says on stderr why the settings could not be written, when the last write of
// the store in use failed: at the program's end, after its battery RAM.
void say_registry_failure();

// Creates or opens subkey (may hold several '\' levels) under parent.
// created, when given, tells whether it was new.
bool reg_create_key(reg_key parent, std::string_view subkey, reg_key* out, bool* created = nullptr);
bool reg_create_key(reg_key parent, std::u16string_view subkey, reg_key* out, bool* created = nullptr);
bool reg_set_dword(reg_key k, std::string_view name, uint32_t value);
bool reg_set_dword(reg_key k, std::u16string_view name, uint32_t value);
bool reg_set_binary(reg_key k, std::string_view name, const void* data, size_t size);
bool reg_set_binary(reg_key k, std::u16string_view name, const void* data, size_t size);
bool reg_close_key(reg_key k);
int reg_open_key_count();  // keys opened and not closed (tests)

}  // namespace plat
