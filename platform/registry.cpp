/*
 * Keeps a tree of settings keys holding named DWORD and binary values, loaded from and saved to a
 * line-based text file. registry_store keeps the keys in creation order and matches paths and
 * names without regard to ASCII case. It saves after each change unless a hold is active, in which
 * case only the last release writes. The reg_* functions share one mutex-guarded table of numbered
 * handles. The first key opened takes a hold on the store in use, each set goes to the key path
 * behind an open handle, and closing the last handle ends the hold, which writes the file once.
 */
#include "platform/registry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

#include "host/file_failure.h"
#include "host/own_errno.h"
#include "host/new_file.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/text_conv.h"

namespace plat {
namespace {

// A file larger than this 4 MiB limit is not read, and since it exists it is moved aside.
constexpr size_t kMaxRegistryFile = 4u << 20;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "a\\b\\" -> "a\b": empty levels are dropped.
std::string normalise(std::string_view path) {
    std::string out;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('\\', i);
        if (j == std::string_view::npos) j = path.size();
        if (j > i) {
            if (!out.empty()) out += '\\';
            out.append(path.substr(i, j - i));
        }
        i = j + 1;
    }
    return out;
}

// Names holding a byte below 0x20, such as a newline, are refused because they would break the
// one-line-per-value file format.
bool has_control(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// parse_value undoes this escaping by taking the character after any backslash literally.
std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

const char kHex[] = "0123456789abcdef";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts "name" = dword:... or "name" = binary:..., with spaces allowed around the '='. For
// example, dword:0x2a gives a dword with bytes 2a 00 00 00.
bool parse_value(std::string_view line, std::string& name, reg_value& v) {
    if (line.empty() || line[0] != '"') return false;
    size_t i = 1;
    name.clear();
    for (;; ++i) {
        if (i >= line.size()) return false;
        char c = line[i];
        if (c == '\\') {
            if (++i >= line.size()) return false;
            name += line[i];
        } else if (c == '"') {
            ++i;
            break;
        } else {
            name += c;
        }
    }
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] != '=') return false;
    ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    std::string_view rest = line.substr(i);
    if (rest.substr(0, 6) == "dword:") {
        rest.remove_prefix(6);
        if (rest.substr(0, 2) == "0x") rest.remove_prefix(2);
        // At most 8 hex digits, so no bits are shifted out of 32; "dword:" with no digits fails.
        if (rest.empty() || rest.size() > 8) return false;
        uint32_t x = 0;
        for (char c : rest) {
            int h = hex_value(c);
            if (h < 0) return false;
            x = (x << 4) | static_cast<uint32_t>(h);
        }
        v.type = reg_type::dword;
        v.data = {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x >> 16),
                  static_cast<uint8_t>(x >> 24)};
        return true;
    }
    if (rest.substr(0, 7) == "binary:") {
        rest.remove_prefix(7);
        // An odd count would leave half a byte, so it fails. An empty "binary:" gives an empty
        // value.
        if (rest.size() % 2) return false;
        v.type = reg_type::binary;
        v.data.clear();
        for (size_t k = 0; k < rest.size(); k += 2) {
            int hi = hex_value(rest[k]), lo = hex_value(rest[k + 1]);
            if (hi < 0 || lo < 0) return false;
            v.data.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        return true;
    }
    return false;
}

// Handle numbers start at 0x100 and only grow, so they never equal kRegNone or kRegCurrentUser.
// open holds the normalised path of each live handle.
struct handles {
    std::mutex m;
    std::map<reg_key, std::string> open;  // handle -> key path
    reg_key next = 0x100;
    std::shared_ptr<registry_store> store;
    // The store that is held while keys are open (a whole settings write is
    // one replacement of the file, not one per value).
    std::shared_ptr<registry_store> held;
};

// Ends the hold once no key is open any more; called with h.m held.
void release_if_idle(handles& h) {
    // The hold ends only when no handle is open and a hold was taken. The pointer is moved out
    // first, so h.held is already empty when release writes.
    if (!h.open.empty() || !h.held) return;
    std::shared_ptr<registry_store> held = std::move(h.held);
    // The write's result is not returned here; a failure stays in the store's failure().
    held->release();
}

handles& H() {
    static handles h;
    return h;
}

}  // namespace

uint32_t reg_value::as_dword() const {
    // Fewer than 4 bytes give 0, and bytes past the fourth are ignored. data[3] is widened before
    // the shift by 24 so it stays unsigned.
    if (data.size() < 4) return 0;
    return data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
}

registry_store::registry_store(std::string file_path) : file_(std::move(file_path)) {
    if (file_.empty()) return;
    std::vector<uint8_t> bytes;
    if (!read_file(file_, bytes, kMaxRegistryFile)) {
        // errno is taken at once, before file_attributes can change it.
        const int err = errno;
        // Missing is normal; anything else there (a huge or odd file) is kept aside.
        if (file_attributes(file_) != kInvalidAttributes)
            keep_aside("cannot be read (" + file_failure_reason(file_.c_str(), err) + ")");
        return;
    }
    // parse assigns keys_ only on success, so a rejected file leaves the store empty.
    if (!parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        keep_aside("does not parse");
}

void registry_store::keep_aside(const std::string& what) {
    // The file is not ours to throw away, nor is one kept at an earlier start:
    // each goes beside the others under a name of its own, now, so that the
    // line says what was done rather than what may be.
    std::string tried;
    // tried receives the last name attempted. The messages below use it when the move happened but
    // might not be durable.
    const std::string kept = place_under_free_name(
        file_, ".bad", [&](const std::string& bad) { return move_to_new_name(file_, bad); }, &tried);
    const int err = errno;
    std::string line = "registry: " + file_ + " " + what;
    if (!kept.empty())
        line += "; it is kept as " + kept;
    else if (unsynced_folder_cause(err))
        line += "; it is kept as " + tried + ", but " + unsynced_folder_words(err);
    else if (old_name_kept_cause(err))
        line += "; it is kept as " + tried + ", but " + old_name_kept_words(err);
    else
        line += "; it cannot be kept aside: " + file_failure_reason(nullptr, err);
    // What is there is written over only once it is safe under its other name:
    // a copy whose folder could not be synced may not be.
    struct stat st;
    // keep_why_ is set only when all three hold: nothing was kept under a new name, the error is
    // not of the old-name-kept kind, and something still sits at the path. From then on, every
    // save fails with keep_why_ as its reason.
    if (kept.empty() && !old_name_kept_cause(err) && ::lstat(file_.c_str(), &st) == 0) {
        const bool unsure = unsynced_folder_cause(err) != 0;
        keep_why_ = unsure ? "what is there stays, as " + tried + " may not outlast a power cut"
                           : "what is there could not be kept aside";
        line += unsure ? "; what is there stays, and the settings will not be written over it"
                       : "; the settings will not be written over it";
    }
    debug_output(line + "\n");
}

registry_store::key_rec* registry_store::find(const std::string& path) {
    // This is a linear scan. Stored paths are already normalised, so only the case has to be
    // folded on their side.
    std::string l = lower(normalise(path));
    for (auto& k : keys_)
        if (lower(k.path) == l) return &k;
    return nullptr;
}

const registry_store::key_rec* registry_store::find(const std::string& path) const {
    return const_cast<registry_store*>(this)->find(path);
}

bool registry_store::create_key(const std::string& path, bool* created) {
    std::string p = normalise(path);
    if (created) *created = false;
    // Returns false for an empty path, one with control bytes, or one marked by fail_key. An
    // existing key returns true with *created false and no save.
    if (p.empty() || has_control(p) || failing_.count(lower(p))) return false;
    if (find(p)) return true;
    // Every missing level above is made too.
    bool changed = false;
    // For A\B\C with only A present, A\B and then A\B\C are appended. Parents therefore precede
    // children in keys_ and in the file.
    for (size_t i = 0; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '\\') {
            std::string prefix = p.substr(0, i);
            if (!find(prefix)) {
                keys_.push_back({prefix, {}});
                changed = true;
            }
        }
    }
    if (created) *created = changed;
    // Saves only when something was added.
    return !changed || note_change();
}

bool registry_store::set_value(const std::string& key_path, std::string_view name, const reg_value& v) {
    key_rec* k = find(key_path);
    if (!k || has_control(name)) return false;
    std::string l = lower(name);
    // A name that matches in any case replaces the value in place and keeps its first spelling and
    // position; a new name is appended.
    for (auto& [n, val] : k->values) {
        if (lower(n) == l) {
            val = v;
            return note_change();
        }
    }
    k->values.emplace_back(std::string(name), v);
    return note_change();
}

std::optional<reg_value> registry_store::get_value(const std::string& key_path, std::string_view name) const {
    const key_rec* k = find(key_path);
    if (!k) return std::nullopt;
    std::string l = lower(name);
    for (auto& [n, val] : k->values)
        if (lower(n) == l) return val;
    return std::nullopt;
}

bool registry_store::key_exists(const std::string& path) const { return find(path) != nullptr; }

std::vector<std::string> registry_store::keys() const {
    std::vector<std::string> out;
    for (auto& k : keys_) out.push_back(k.path);
    return out;
}

std::vector<std::string> registry_store::value_names(const std::string& key_path) const {
    std::vector<std::string> out;
    if (const key_rec* k = find(key_path))
        for (auto& v : k->values) out.push_back(v.first);
    return out;
}

// Stored lower-cased and normalised, the same form create_key looks up.
void registry_store::fail_key(const std::string& path) { failing_.insert(lower(normalise(path))); }

std::string registry_store::serialize() const {
    std::string out = "# lumivex registry (HKEY_CURRENT_USER). Values: \"name\" = dword:0x... or binary:hex\n";
    for (auto& k : keys_) {
        out += "\n[" + k.path + "]\n";
        for (auto& [n, v] : k.values) {
            out += quote(n) + " = ";
            // Only a 4-byte dword is written as dword:0x%08x (42 gives 0x0000002a); any other
            // value is written as binary hex, which parse reads back.
            if (v.type == reg_type::dword && v.data.size() == 4) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "0x%08x", v.as_dword());
                out += std::string("dword:") + buf;
            } else {
                out += "binary:";
                for (uint8_t b : v.data) {
                    out += kHex[b >> 4];
                    out += kHex[b & 15];
                }
            }
            out += '\n';
        }
    }
    return out;
}

bool registry_store::parse(std::string_view text) {
    // Lines are gathered in a local list and assigned only at the end, so any bad line leaves
    // keys_ unchanged. A value line before the first [section] fails, and so do "[]" or a section
    // without its closing ']'.
    std::vector<key_rec> parsed;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string_view::npos) j = text.size();
        std::string_view line = text.substr(i, j - i);
        i = j + 1;
        // The CR is removed so that files with CRLF line ends parse too.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            if (line.back() != ']') return false;
            std::string p = normalise(line.substr(1, line.size() - 2));
            if (p.empty()) return false;
            parsed.push_back({p, {}});
            continue;
        }
        std::string name;
        reg_value v;
        if (parsed.empty() || !parse_value(line, name, v)) return false;
        parsed.back().values.emplace_back(std::move(name), std::move(v));
    }
    keys_ = std::move(parsed);
    return true;
}

void registry_store::hold() { ++holds_; }

bool registry_store::release() {
    // No hold gives true; with nested holds only the outermost release goes on; if nothing
    // changed, nothing is written. unsaved_ is cleared before saving, so the outcome is carried by
    // the return value and failure().
    if (holds_ == 0 || --holds_ > 0 || !unsaved_) return true;
    unsaved_ = false;
    return save();
}

bool registry_store::note_change() {
    if (holds_ > 0) {
        unsaved_ = true;
        return true;
    }
    return save();
}

bool registry_store::save() {
    // A memory-only store always succeeds.
    if (file_.empty()) return true;
    if (!keep_why_.empty()) return failed(file_failure_line("write the settings to", file_.c_str(), 0, keep_why_.c_str()));
    size_t slash = file_.rfind('/');
    // The parent folders are made first, and that result is not checked; a failure shows up in the
    // write. slash > 0 leaves a root-level path alone.
    if (slash != std::string::npos && slash > 0) create_folder_tree(file_.substr(0, slash));
    std::string text = serialize();
    if (!write_file_atomic(file_, text.data(), text.size()))
        return failed(file_failure_line("write the settings to", file_.c_str(), errno));
    failure_.clear();
    return true;
}

bool registry_store::failed(std::string line) {
    failure_ = std::move(line);
    return false;
}

std::shared_ptr<registry_store> registry() {
    auto& h = H();
    std::lock_guard<std::mutex> lock(h.m);
    // Built lazily under the lock. An empty config_root gives a memory-only store.
    if (!h.store) {
        std::string root = config_root();
        h.store = std::make_shared<registry_store>(root.empty() ? std::string() : root + "/registry");
    }
    return h.store;
}

void say_registry_failure() {
    std::shared_ptr<registry_store> store;
    {
        auto& h = H();
        std::lock_guard<std::mutex> lock(h.m);
        // The pointer is copied under the lock and printed outside it.
        store = h.store;
    }
    if (store && !store->failure().empty()) debug_output("registry: " + store->failure() + "\n");
}

void use_registry_store(std::shared_ptr<registry_store> s) {
    auto& h = H();
    std::lock_guard<std::mutex> lock(h.m);
    // Every open handle is dropped, and then the hold on the old store ends, which writes its
    // pending changes before the switch. A null s makes the next registry() call build the default
    // store.
    h.open.clear();
    release_if_idle(h);
    h.store = std::move(s);
}

bool reg_create_key(reg_key parent, std::string_view subkey, reg_key* out, bool* created) {
    if (out) *out = kRegNone;
    if (created) *created = false;
    // registry() takes the same non-recursive mutex, so it must run before the lock below.
    auto store = registry();
    auto& h = H();
    std::lock_guard<std::mutex> lock(h.m);
    std::string base;
    if (parent != kRegCurrentUser) {
        auto it = h.open.find(parent);
        if (it == h.open.end()) return false;
        base = it->second;
    }
    std::string sub = normalise(subkey);
    // With parent open on Software and subkey a\b, the path becomes Software\a\b. kRegCurrentUser
    // contributes no base.
    std::string path = base.empty() ? sub : sub.empty() ? base : base + "\\" + sub;
    if (path.empty() || !out) return false;
    // The first open key takes a hold, so later sets stay in memory until the last close.
    if (!h.held) {
        store->hold();
        h.held = store;
    }
    if (!store->create_key(path, created)) {
        // On failure the hold is dropped again if no other key is open.
        release_if_idle(h);
        return false;
    }
    reg_key k = h.next++;
    h.open[k] = normalise(path);
    *out = k;
    return true;
}

bool reg_create_key(reg_key parent, std::u16string_view subkey, reg_key* out, bool* created) {
    // The converted temporary lives until the full expression ends, so the string_view stays valid
    // for the call.
    return reg_create_key(parent, std::string_view(to_utf8(subkey)), out, created);
}

namespace {
bool set_value(reg_key k, std::string_view name, const reg_value& v) {
    auto store = registry();
    auto& h = H();
    std::lock_guard<std::mutex> lock(h.m);
    auto it = h.open.find(k);
    if (it == h.open.end()) return false;
    // Because an open handle means a hold was taken, this change normally waits for the last
    // close.
    return store->set_value(it->second, name, v);
}
}  // namespace

bool reg_set_dword(reg_key k, std::string_view name, uint32_t value) {
    reg_value v;
    v.type = reg_type::dword;
    v.data = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
              static_cast<uint8_t>(value >> 24)};
    return set_value(k, name, v);
}

bool reg_set_dword(reg_key k, std::u16string_view name, uint32_t value) {
    return reg_set_dword(k, std::string_view(to_utf8(name)), value);
}

bool reg_set_binary(reg_key k, std::string_view name, const void* data, size_t size) {
    // A null pointer is allowed only with size 0, which gives an empty value.
    if (!data && size) return false;
    reg_value v;
    v.type = reg_type::binary;
    const auto* p = static_cast<const uint8_t*>(data);
    v.data.assign(p, p + size);
    return set_value(k, name, v);
}

bool reg_set_binary(reg_key k, std::u16string_view name, const void* data, size_t size) {
    return reg_set_binary(k, std::string_view(to_utf8(name)), data, size);
}

bool reg_close_key(reg_key k) {
    auto& h = H();
    std::lock_guard<std::mutex> lock(h.m);
    // An unknown or already closed handle gives false. Closing the last one writes the file, and
    // this still returns true if that write fails.
    if (h.open.erase(k) == 0) return false;
    release_if_idle(h);
    return true;
}

int reg_open_key_count() {
    auto& h = H();
    std::lock_guard<std::mutex> lock(h.m);
    return static_cast<int>(h.open.size());
}

}  // namespace plat
