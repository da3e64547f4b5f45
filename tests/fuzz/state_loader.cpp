// Loads arbitrary bytes as a save state into a running machine, then runs a
// frame on whatever came back. No input may crash or hang the loader or the
// frame, and none may change the ".sav" file of the game. The run's folder goes
// when the fuzzer exits.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/nes.h"
#include "core/save_paths.h"
#include "core/save_state.h"
#include "core/screen_mgr.h"
#include "core/sound_mgr.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_screen.h"

namespace {

using bytes = std::vector<uint8_t>;

bool write_whole(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

bytes read_whole(const std::string& path) { return kit::read_file(path).value_or(bytes{}); }

// A UxROM cartridge (mapper 2, 64 KB PRG, CHR RAM, battery) whose fixed bank
// idles with interrupts on, and a ".sav" the machine loads at start. A static
// one lives until the fuzzer exits (libFuzzer ends through exit(), also after
// -runs and -max_total_time), and its folder goes with it.
struct world {
    kit::temp_dir folder{"lumivex-fuzz-state"};
    std::string dir = folder.path(), state_path, sav_path;
    bytes sav;
    kit::test_screen screen;
    null_sound_mgr sound;
    std::unique_ptr<NES> nes;  // goes first: its last battery save lands in the folder

    world() {
        const std::string program = dir + "/App";
        mkdir(program.c_str(), 0777);
        mkdir((program + "Save").c_str(), 0777);
        set_program_folder(program.c_str());

        bytes rom = {'N', 'E', 'S', 0x1A, 4, 0, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        bytes prg(0x10000, 0xEA);
        const size_t fixed = 0xC000;  // the last 16 KB, at $C000
        const uint8_t code[] = {0x58, 0x4C, 0x01, 0xC0, 0x40};  // CLI; JMP $C001; RTI at $C004
        for (size_t i = 0; i < sizeof code; ++i) prg[fixed + i] = code[i];
        const uint8_t vectors[] = {0x04, 0xC0, 0x00, 0xC0, 0x04, 0xC0};
        for (size_t i = 0; i < sizeof vectors; ++i) prg[0xFFFA + i] = vectors[i];
        rom.insert(rom.end(), prg.begin(), prg.end());
        const std::string rom_path = dir + "/game.nes";
        if (!write_whole(rom_path, rom.data(), rom.size())) std::abort();

        sav.resize(0x2000);
        for (size_t i = 0; i < sav.size(); ++i) sav[i] = static_cast<uint8_t>(i * 31 + 7);
        sav_path = program + "Save/game.sav";
        if (!write_whole(sav_path, sav.data(), sav.size())) std::abort();

        state_path = dir + "/input.ss0";
        nes = std::make_unique<NES>(rom_path.c_str(), &screen, &sound);
    }
};

}  // namespace

// Inputs that start with 'P' are edits of a state of the world's own game (so they get
// past the checks of which game it is and reach every block's values): after that byte,
// a 16-bit length to cut the file to (0: keep it whole), then 3-byte records of a 16-bit
// offset into the file and the byte to put there. Any other input is the file itself.
bytes edited_state(world& w, const uint8_t* data, size_t size) {
    static const bytes valid = [&] {
        const std::string path = w.dir + "/valid.ss0";
        for (int i = 0; i < 3; ++i) w.nes->emulate_frame(1);
        if (state_save_file(path.c_str(), w.nes.get()) != 1) std::abort();
        return read_whole(path);
    }();
    bytes out = valid;
    if (size >= 3) {
        const size_t cut = size_t{data[1]} | size_t{data[2]} << 8;
        if (cut && cut < out.size()) out.resize(cut);
    }
    for (size_t i = 3; i + 3 <= size && !out.empty(); i += 3) {
        const size_t at = (size_t{data[i]} | size_t{data[i + 1]} << 8) % out.size();
        out[at] = data[i + 2];
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static world w;
    if (size > 0 && data[0] == 'P') {
        const bytes file = edited_state(w, data, size);
        if (!write_whole(w.state_path, file.data(), file.size())) return 0;
    } else if (!write_whole(w.state_path, data, size)) {
        return 0;
    }
    state_load_file(w.state_path.c_str(), w.nes.get());
    w.nes->emulate_frame(1);
    if (read_whole(w.sav_path) != w.sav) {
        std::fprintf(stderr, "state load changed the .sav file\n");
        std::abort();
    }
    return 0;
}
