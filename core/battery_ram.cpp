// Battery RAM: the first rom_image::sram_size bytes of NES::sram kept in a
// ".sav" file named after the ROM, raw, without header.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/battery_ram.h"
#include "core/nes.h"
#include "core/rom_image.h"
#include "core/save_paths.h"
#include "core/settings.h"
#include "host/file_failure.h"

namespace {

bool has_battery(const rom_image* rom) { return (rom->header[6] & 0x02) != 0; }

uint32_t battery_size(const NES* nes) {
    uint32_t n = nes->rom->sram_size;
    return n > sizeof nes->sram ? static_cast<uint32_t>(sizeof nes->sram) : n;
}

// The ".sav" path into out; false, with why, when no name can be built.
bool sav_path(const NES* nes, char* out, std::string* why) {
    char other[kSavePathMax];
    // The setting is a fixed-size field; never trust it to carry a terminator.
    memcpy(other, g_settings.SaveRamOtherDir, sizeof other - 1);
    other[sizeof other - 1] = '\0';
    const char* base = nes->rom->base_name ? nes->rom->base_name : "";
    make_save_filename(nes->rom, out, g_settings.SaveRamDirType, other, base, ".sav", why);
    return out[0] != '\0';
}

bool refuse(std::string* problem, const std::string& line) {
    if (problem) *problem = line;
    return false;
}

bool anything_there(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0;
}

// Copies what the file at path holds past its first n bytes to out: files made
// elsewhere may be longer than this board's RAM, and the save must not cut
// them. False, with errno, when the file is there but cannot be read through.
bool copy_tail(const char* path, uint32_t n, FILE* out) {
    FILE* in = open_regular_file(path);
    if (!in) return true;  // nothing readable there: nothing to keep
    bool ok = fseek(in, static_cast<long>(n), SEEK_SET) == 0;
    char buf[8192];
    while (ok) {
        const size_t got = fread(buf, 1, sizeof buf, in);
        if (got && fwrite(buf, 1, got, out) != got) ok = false;
        if (got < sizeof buf) {
            if (ferror(in)) ok = false;
            break;
        }
    }
    const int err = errno;
    fclose(in);
    errno = err;
    return ok;
}

}  // namespace

void battery_mirror_region(NES* nes, uint8_t* memory, uint32_t size, uint32_t sram_offset) {
    if (!nes || !memory || size == 0 || sram_offset >= sizeof nes->sram) return;
    // Only the part that lands inside NES::sram can be mirrored.
    if (size > sizeof nes->sram - sram_offset) size = static_cast<uint32_t>(sizeof nes->sram - sram_offset);
    nes->battery_mirrors.push_back({memory, size, sram_offset});
}

void battery_mirrors_take_sram(NES* nes) {
    if (!nes) return;
    for (const NES::battery_mirror& m : nes->battery_mirrors) memcpy(m.begin, nes->sram + m.sram_offset, m.size);
}

int64_t battery_mirror_offset(const NES* nes, const uint8_t* p, uint32_t n) {
    if (!nes) return -1;
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    for (const NES::battery_mirror& m : nes->battery_mirrors) {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(m.begin);
        if (a < begin || a - begin > m.size || n > m.size - (a - begin)) continue;
        return int64_t{m.sram_offset} + static_cast<int64_t>(a - begin);
    }
    return -1;
}

battery_hold::battery_hold(NES* nes) : nes_(nes) {
    if (nes_) ++nes_->battery_hold_depth;
}
battery_hold::~battery_hold() {
    if (nes_) --nes_->battery_hold_depth;
}
bool battery_held(const NES* nes) { return nes && nes->battery_hold_depth > 0; }

bool battery_save(NES* nes, std::string* problem) {
    if (!nes || !nes->rom || !has_battery(nes->rom)) return true;
    const uint32_t n = battery_size(nes);
    bool any = false;
    for (uint32_t i = 0; i < n && !any; ++i) any = nes->sram[i] != 0;

    char path[kSavePathMax];
    std::string why;
    const char* rom_name = nes->rom->file_name ? nes->rom->file_name : "";
    const bool named = sav_path(nes, path, &why);
    if (!any) {
        // A game that never wrote its RAM makes no file (and has nothing to
        // lose to an unreadable one); one that cleared it (an erased save)
        // must not get the old file back at the next start.
        if (!nes->battery_unreadable.empty()) return true;
        if (!nes->battery_file_seen && (!named || !anything_there(path))) return true;
    }
    if (!named) return refuse(problem, std::string("cannot save battery RAM of ") + rom_name + ": " + why);
    // The player's file is worth more than what the game made of fresh RAM.
    if (!nes->battery_unreadable.empty())
        return refuse(problem, std::string("cannot save battery RAM to ") + path +
                                   ": kept as it was, since it could not be read (" + nes->battery_unreadable + ")");
    replacement_file out;
    if (!out.open(path) || fwrite(nes->sram, 1, n, out.stream()) != n || !copy_tail(path, n, out.stream()) ||
        !out.commit())
        return refuse(problem, file_failure_line("save battery RAM to", path, errno));
    nes->battery_file_seen = true;
    return true;
}

bool battery_load(NES* nes, std::string* problem) {
    if (!nes || !nes->rom) return false;
    const uint32_t n = battery_size(nes);
    const bool battery = has_battery(nes->rom);
    // The board's reset, which follows, declares its memory again.
    nes->battery_mirrors.clear();
    // Under a hold the battery RAM in memory is the one to keep.
    if (battery && battery_held(nes)) return true;
    memset(nes->sram, 0, n);
    nes->battery_unreadable.clear();
    nes->battery_file_seen = false;
    if (!battery) return true;

    char path[kSavePathMax];
    // Without a name there can be no file to read; saving says why.
    if (!sav_path(nes, path, nullptr)) return true;
    FILE* f = open_regular_file(path);
    if (!f && errno == ENOENT) return true;  // nothing saved yet
    const int open_err = errno;
    nes->battery_file_seen = f || anything_there(path);
    std::string why;
    if (f) {
        // A short file leaves zeros behind what it had; a longer one is read up to n.
        if (fread(nes->sram, 1, n, f) < n && ferror(f)) why = std::strerror(errno);
        fclose(f);
        if (why.empty()) return true;
        memset(nes->sram, 0, n);
    } else {
        why = file_failure_reason(path, open_err);
    }
    nes->battery_unreadable = why;
    return refuse(problem, "cannot read battery RAM from " + std::string(path) + ": " + why);
}

bool battery_save_reported(NES* nes, bool last) {
    if (!nes || battery_held(nes)) return true;
    battery_report report;
    if (battery_save(nes, &report.line)) return true;
    if (nes->battery_failure) {
        if (last) report.unsaved.assign(nes->sram, nes->sram + battery_size(nes));
        report.game = nes->rom && nes->rom->base_name ? nes->rom->base_name : "";
        nes->battery_failure(report);
    }
    return false;
}

void NES::save_sram() { battery_save_reported(this, false); }

void NES::load_sram() {
    battery_report report;
    if (battery_load(this, &report.line) || !battery_failure) return;
    report.game = rom && rom->base_name ? rom->base_name : "";
    battery_failure(report);
}
