/*
 * Runs outside tools on behalf of a test. ca65 and ld65 turn source into a fixed-size block at a
 * given address, and the built headless runner turns a ROM image into a WAV that is read back as
 * 16-bit samples. Every tool runs through the shell with its output in a scratch file. A failing
 * tool becomes a test failure carrying that output, not an exception. Each call removes its
 * scratch files whether or not it worked.
 */
#include "support/real_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace real_run {
namespace {

// ctest runs cases as parallel processes: every scratch name carries the pid.
std::string scratch(const std::string& name) {
    // Within one process the names repeat, so two calls running at once in one process would share
    // the same files.
    return testing::TempDir() + "lumivex-real-run-" + std::to_string(getpid()) + "-" + name;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string, which callers then reject as too short
    // or the wrong size.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void spill(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void spill(const std::string& path, const kit::bytes& data) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command with its output in a file; false (and the output as a
// test failure) when it fails.
bool run(const std::string& command, const std::string& what) {
    const std::string log = scratch("log");
    // std::system returns the shell's wait status, so any nonzero value counts as a failure,
    // including a command that cannot be found.
    const int status = std::system((command + " >" + quoted(log) + " 2>&1").c_str());
    const std::string out = slurp(log);
    std::remove(log.c_str());
    if (status != 0) {
        ADD_FAILURE() << what << " failed (status " << status << "):\n" << out;
        return false;
    }
    return true;
}

}  // namespace

kit::bytes assemble(const std::string& source, uint16_t origin, size_t size) {
    // The last six bytes are the vector area, so size must leave room for them, and the block must
    // end by $10000. Origin $E000 with size $2000 ends exactly at $10000 and passes.
    if (size < 6 || origin + size > 0x10000) {
        ADD_FAILURE() << "assemble: " << size << " bytes do not fit at $" << std::hex << origin;
        return {};
    }
    const std::string s = scratch("prog.s"), o = scratch("prog.o"), cfg = scratch("prog.cfg"),
                      bin = scratch("prog.bin");
    std::ostringstream c;
    // With origin $E000 and size $2000, ROM covers $E000 for $1FFA bytes and VEC covers $FFFA for
    // 6 bytes. Both are filled with $FF, so a successful link yields exactly size bytes.
    c << "MEMORY { ROM: start = $" << std::hex << origin << ", size = $" << (size - 6)
      << ", fill = yes, fillval = $FF; VEC: start = $" << (origin + size - 6)
      << ", size = 6, fill = yes, fillval = $FF; }\n"
      << "SEGMENTS { CODE: load = ROM, type = ro; VECTORS: load = VEC, type = ro, optional = yes; }\n";
    spill(s, source);
    spill(cfg, c.str());
    kit::bytes out;
    if (run(std::string(LUMIVEX_CA65) + " -o " + quoted(o) + " " + quoted(s), "ca65") &&
        run(std::string(LUMIVEX_LD65) + " -C " + quoted(cfg) + " -o " + quoted(bin) + " " + quoted(o), "ld65")) {
        const std::string b = slurp(bin);
        out.assign(b.begin(), b.end());
        // A wrong size is recorded as a failure, but the bytes are still returned.
        EXPECT_EQ(out.size(), size) << "assembled program size";
    }
    for (const std::string& f : {s, o, cfg, bin}) std::remove(f.c_str());
    return out;
}

kit::bytes image_with(int mapper, const std::string& source) {
    const kit::bytes code = assemble(source, 0xE000, 0x2000);
    kit::bytes prg = kit::tagged_prg(4);
    // Only a full 8 KB block is spliced in; after a failed assembly the tagged page stays and the
    // image is still built. Page 3 is the last of the four pages from tagged_prg(4), which fill
    // the 2 × 16 KB of PRG.
    if (code.size() == 0x2000) kit::put_code(prg, 3, 0xE000, code);
    kit::ines h;
    h.mapper = mapper;
    h.prg_16k = 2;
    h.chr_8k = 1;
    return kit::build_ines(h, &prg);
}

std::vector<int32_t> runner_wav(const kit::bytes& image, int frames, int rate) {
    const std::string rom = scratch("game.nes"), wav = scratch("run.wav");
    spill(rom, image);
    std::vector<int32_t> pcm;
    const std::string runner = std::string(LUMIVEX_BINARY_DIR) + "/tools/headless/lumivex-headless";
    if (run(quoted(runner) + " " + quoted(rom) + " --frames " + std::to_string(frames) + " --wav " + quoted(wav) +
                " --rate " + std::to_string(rate) + " --bits 16",
            "lumivex-headless")) {
        const std::string d = slurp(wav);
        // The runner writes a plain 44-byte header: RIFF, fmt, data.
        if (d.size() < 44 || d.compare(0, 4, "RIFF") != 0 || d.compare(36, 4, "data") != 0) {
            ADD_FAILURE() << "not the runner's WAV: " << wav;
        } else {
            // Each pair of bytes is read little-endian as a signed 16-bit value. An odd trailing
            // byte is dropped by the at + 1 bound.
            for (size_t at = 44; at + 1 < d.size(); at += 2)
                pcm.push_back(int16_t(uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8)));
        }
    }
    std::remove(rom.c_str());
    std::remove(wav.c_str());
    return pcm;
}

}  // namespace real_run
