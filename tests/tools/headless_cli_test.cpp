// The built lumivex-headless program: arguments, exit codes, messages and
// its outputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/apu_core.h"
#include "core/save_test_kit.h"
#include "support/board_kit.h"
#include "support/file_calls.h"
#include "support/program_folder_scope.h"
#include "support/unprivileged.h"
#include "tools/headless/runner.h"
#include "tools/headless/wav_capture.h"

namespace {

// The tests run the built program as a child process, so each case needs the runner already built;
// the demo image is built alongside it and is the ROM most cases play.
const std::string kRunner = std::string(LUMIVEX_BINARY_DIR) + "/tools/headless/lumivex-headless";
const std::string kDemo = std::string(LUMIVEX_BINARY_DIR) + "/demo/lumivex-demo.nes";

// status stays -1 when the child did not exit normally, so a crash can never pass for exit 0, 1 or
// 2.
struct result {
    int status = -1;
    std::string out, err;
};

// A missing or unreadable file yields an empty string rather than an error: the failed ifstream
// gives an empty iterator range. PngIsTheVisiblePicture relies on this to check that no temporary
// file remains.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ctest runs the cases as parallel processes: every file name carries the pid.
std::string temp(const std::string& name) {
    return testing::TempDir() + "lumivex-cli-" + std::to_string(getpid()) + "-" + name;
}

// Standard output and error go to files named by this process's pid and are read back once the
// child ends, so each call overwrites the previous call's captures. Paths inside args are pasted
// as they are, so callers quote their own.
result run(const std::string& args) {
    const std::string out = temp("stdout"), err = temp("stderr");
    const std::string cmd = "'" + kRunner + "' " + args + " >'" + out + "' 2>'" + err + "'";
    result r;
    const int rc = std::system(cmd.c_str());
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// Counts newline characters only, so a message without a trailing newline counts as zero lines;
// the failure cases use it to demand exactly one line.
int lines_of(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A minimal iNES image: one 16 KiB PRG bank, one 8 KiB CHR bank, 24,592 bytes in all, with the
// body filled with 0xEA (the 6502 NOP). The mapper's low nibble goes in the top of flags 6 and its
// high nibble in flags 7; for 254 (0xFE), flags 6 is 0xE0 and flags 7 is 0xF0.
std::vector<uint8_t> ines(uint8_t mapper) {
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, 1, uint8_t(mapper << 4), uint8_t(mapper & 0xF0)};
    std::vector<uint8_t> b(16 + 16384 + 8192, 0xEA);
    std::copy(std::begin(header), std::end(header), b.begin());
    return b;
}

// Every row is a malformed command line; each must exit 2, print the usage on standard error and
// print nothing on standard output. The empty row gives no ROM at all.
TEST(HeadlessCli, BadArgumentsPrintUsageAndExit2) {
    const std::vector<std::string> rows = {
        "",
        "'" + kDemo + "' --frames",
        "'" + kDemo + "' --frames ten",
        "'" + kDemo + "' --frames -3",
        "'" + kDemo + "' --wobble",
        "'" + kDemo + "' '" + kDemo + "'",
        "'" + kDemo + "' --peek 2002",        // would have side effects
        "'" + kDemo + "' --peek 1FFF:2",      // runs into the registers
        "'" + kDemo + "' --peek 8000:0",
        "'" + kDemo + "' --peek zz",
        "'" + kDemo + "' --steps 5",          // only with --nestest-trace
        "'" + kDemo + "' --nestest-trace x --png y",
        "'" + kDemo + "' --state-save nothing",
        "'" + kDemo + "' --frames 5 --state-save s:6",
        "'" + kDemo + "' --rate 22050",       // only with --wav or --bench
        "'" + kDemo + "' --bench --bits 12",
        "'" + kDemo + "' --bench --rate 7999",
        "'" + kDemo + "' --wav w.wav --bits 12",
        "'" + kDemo + "' --wav w.wav --rate 100",
    };
    for (const auto& args : rows) {
        // Names the failing row in the report, since all rows share the same expectations.
        SCOPED_TRACE(args);
        const result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: lumivex-headless ROM"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// Each unusable ROM must exit 1 with exactly one line of the form "lumivex-headless: PATH:
// reason".
TEST(HeadlessCli, UnusableRomsExit1WithOneLine) {
    const std::string garbage = temp("garbage.nes"), mapper = temp("mapper.nes"), empty = temp("empty.nes");
    write_file(garbage, std::vector<uint8_t>(4000, 0x5A));
    // The header is well formed, so the refusal comes from the mapper number rather than from the
    // format check.
    write_file(mapper, ines(254));
    write_file(empty, {});
    struct row {
        std::string path, says;
    } rows[] = {
        {temp("missing.nes"), "No such file or directory"},
        {garbage, "not an iNES image"},
        {empty, "not an iNES image (too short)"},
        {mapper, "mapper 254 not supported"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        const result got = run("'" + r.path + "' --frames 1");
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err, "lumivex-headless: " + r.path + ": " + r.says + "\n");
    }
}

// A FIFO as the ROM is refused at once. The test holds its other end open with
// two whole images inside, so a runner that reads it anyway runs the game (and
// exits 0) instead of waiting for a writer forever.
TEST(HeadlessCli, AFifoAsTheRomIsRefused) {
    const std::string pipe = temp("pipe.nes");
    // mkfifo fails if the name already exists, so a leftover from an earlier run with the same pid
    // is removed first.
    std::remove(pipe.c_str());
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opened read-write and non-blocking, the open does not wait for a partner, and a reader stays
    // attached so the writes below do not fail.
    const int other_end = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(other_end, 0);
    const std::vector<uint8_t> image = ines(0);
    // Two images are 49,184 bytes, under the default Linux pipe capacity of 64 KiB, so each
    // non-blocking write completes whole.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(write(other_end, image.data(), image.size()), ssize_t(image.size()));
    const result got = run("'" + pipe + "' --frames 1");
    close(other_end);
    std::remove(pipe.c_str());
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "lumivex-headless: " + pipe + ": not a regular file\n");
}

TEST(HeadlessCli, PeekPrintsTheBytesAfterTheRun) {
    // Peeks print one line each, in the order given, after the run; a peek without a length prints
    // one byte.
    const result r = run("'" + kDemo + "' --frames 10 --peek 0:4 --peek FFFA:6 --peek 6000");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string a, b, c;
    std::getline(lines, a);
    std::getline(lines, b);
    std::getline(lines, c);
    EXPECT_TRUE(std::regex_match(a, std::regex("0000:( [0-9A-F]{2}){4}"))) << a;
    EXPECT_TRUE(std::regex_match(b, std::regex("FFFA:( [0-9A-F]{2}){6}"))) << b;
    EXPECT_EQ(c, "6000: 00");
    // A second identical run must print byte-for-byte the same output.
    EXPECT_EQ(run("'" + kDemo + "' --frames 10 --peek 0:4 --peek FFFA:6 --peek 6000").out, r.out) << "deterministic";
    EXPECT_NE(a.substr(0, 9), "0000: 00 ") << "the demo counts its NMIs there";
}

TEST(HeadlessCli, BenchReportsFramesSecondsAndRate) {
    const result r = run("'" + kDemo + "' --frames 120 --bench");
    ASSERT_EQ(r.status, 0) << r.err;
    // Seconds carry exactly three decimals and fps exactly one, on a single newline-terminated
    // line.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("frames=120 seconds=[0-9]+\\.[0-9]{3} fps=[0-9]+\\.[0-9]\n"))) << r.out;
}

TEST(HeadlessCli, BenchWithSoundTakesRateAndBitsWithoutWav) {
    const std::string wav = temp("bench-no.wav");
    std::remove(wav.c_str());
    const result r = run("'" + kDemo + "' --frames 60 --bench --rate 44100 --bits 16");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("frames=60 seconds=[0-9]+\\.[0-9]{3} fps=[0-9]+\\.[0-9]\n"))) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// What --bench --rate --bits sets up: the core renders the asked format every
// frame into blocks that are dropped, as it would for a real device.
TEST(HeadlessCli, BenchSoundManagerRendersEveryFrameAndKeepsNothing) {
    // At 44,100 Hz, 16 bits and 60 frames a second, one block is 44100 * 2 / 60 = 1,470 bytes, or
    // 735 samples.
    frame_block_sound_mgr sound(44100, 16, 60);
    std::string why;
    auto m = headless_machine::open(kDemo, &why, &sound);
    ASSERT_TRUE(m) << why;
    ASSERT_NE(g_apu_core, nullptr);
    EXPECT_EQ(g_apu_core->sample_rate, 44100);
    EXPECT_EQ(g_apu_core->sample_bits, 16);
    EXPECT_FALSE(sound.is_null_device());
    uint8_t* block = nullptr;
    uint32_t bytes = 0;
    ASSERT_TRUE(sound.get_block(0, &block, &bytes));
    EXPECT_EQ(bytes, 44100u * 2 / 60);

    int loudest = 0;
    for (int frame = 0; frame < 120; ++frame) {
        // The same block is reused every frame; zeroing it first means the peak reflects only what
        // this frame's run wrote.
        std::fill(block, block + bytes, uint8_t{0});
        m->run_frames(1);
        for (uint32_t i = 0; i + 1 < bytes; i += 2)
            loudest = std::max(loudest, std::abs(int(int16_t(block[i] | (block[i + 1] << 8)))));
    }
    EXPECT_GT(loudest, 1000) << "the tune is rendered into the block";
    EXPECT_EQ(sound.submit_block(), 0);
}

TEST(HeadlessCli, PngIsTheVisiblePicture) {
    const std::string png = temp("frame.png");
    std::remove(png.c_str());
    const result r = run("'" + kDemo + "' --frames 30 --png '" + png + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string data = slurp(png);
    // 33 bytes cover the 8-byte signature plus the whole IHDR chunk: a 4-byte length, a 4-byte
    // type, 13 bytes of data and a 4-byte CRC.
    ASSERT_GT(data.size(), 33u);
    EXPECT_EQ(data.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
               (uint32_t(uint8_t(data[at + 2])) << 8) | uint8_t(data[at + 3]);
    };
    // IHDR's type sits at 12, after the signature and its length field; width and height follow
    // big-endian at 16 and 20.
    EXPECT_EQ(data.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(16), 256u);
    EXPECT_EQ(be32(20), 240u);
    EXPECT_EQ(slurp(png + ".tmp"), "") << "no temporary file left behind";

    // An unwritable destination must still fail with exit 1 and exactly one line.
    const result bad = run("'" + kDemo + "' --frames 1 --png /nonexistent-folder/x.png");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(lines_of(bad.err), 1) << bad.err;
}

TEST(HeadlessCli, StateSavedMidRunLoadsBack) {
    const std::string state = temp("demo.ss0");
    std::remove(state.c_str());
    // The state is saved after frame 25 of a 40-frame run; the later frames must not change what
    // was saved.
    const result saved = run("'" + kDemo + "' --frames 40 --state-save '" + state + "':25");
    ASSERT_EQ(saved.status, 0) << saved.err;
    // --peek 0:2048 dumps $0000-$07FF, the console's internal RAM, printed after 25 frames.
    const result at25 = run("'" + kDemo + "' --frames 25 --peek 0:2048");
    // With --frames 0, nothing runs after the load, so the dump shows exactly what the state
    // restored.
    const result loaded = run("'" + kDemo + "' --frames 0 --state-load '" + state + "' --peek 0:2048");
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(loaded.out, at25.out) << "RAM after loading is RAM at frame 25";

    // No --frames is given; the load itself must fail with exit 1 and one line.
    const result missing = run("'" + kDemo + "' --state-load '" + temp("no-such-state") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(lines_of(missing.err), 1);
}

TEST(HeadlessCli, WavHoldsTheTune) {
    const std::string wav = temp("tune.wav");
    std::remove(wav.c_str());
    const result r = run("'" + kDemo + "' --frames 120 --wav '" + wav + "' --rate 22050 --bits 16");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string data = slurp(wav);
    ASSERT_GT(data.size(), 44u);
    // Reads n bytes little-endian starting at offset at, building from the highest byte down.
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | uint8_t(data[at + i]);
        return v;
    };
    EXPECT_EQ(data.substr(0, 4), "RIFF");
    EXPECT_EQ(data.substr(8, 4), "WAVE");
    // These are the offsets of a canonical 44-byte WAV header: channels at 22, sample rate at 24
    // and bits per sample at 34, with the samples from 44.
    EXPECT_EQ(le(22, 2), 1u) << "mono";
    EXPECT_EQ(le(24, 4), 22050u);
    EXPECT_EQ(le(34, 2), 16u);
    const size_t samples = (data.size() - 44) / 2;
    // 120 frames at 22,050 Hz gives 44,100 samples; the tolerance of 735 samples is two frames'
    // worth.
    EXPECT_NEAR(double(samples), 120 * 22050 / 60.0, 22050 / 60.0 * 2) << "one block per frame";
    int lo = 32767, hi = -32768;
    for (size_t i = 0; i < samples; ++i) {
        const int v = int16_t(le(44 + 2 * i, 2));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GT(hi - lo, 2000) << "the tune is playing";
}

// ---- save failures, run in this process so that the save folder and the
// user can be chosen

// A battery cartridge whose program writes $42 to $6000 and spins.
std::vector<uint8_t> battery_game() {
    // The 32 KiB of PRG maps $8000-$FFFF. The code is LDA #$42, STA $6000, then JMP $8005, which
    // jumps to itself.
    kit::bytes prg(0x8000, 0xEA);
    const uint8_t code[] = {0xA9, 0x42, 0x8D, 0x00, 0x60, 0x4C, 0x05, 0x80};
    std::copy(std::begin(code), std::end(code), prg.begin());
    // Offset 0x7FFA is $FFFA. NMI and IRQ point at the spinning JMP at $8005, and reset points at
    // $8000.
    const uint8_t vectors[6] = {0x05, 0x80, 0x00, 0x80, 0x05, 0x80};  // NMI, reset, IRQ
    std::copy(std::begin(vectors), std::end(vectors), prg.begin() + 0x7FFA);
    kit::ines h;
    // Bit 1 of flags 6 marks battery-backed RAM, so the runner loads and saves a .sav file.
    h.flags6 = 0x02;
    return kit::build_ines(h, &prg);
}

// Calls headless_main in this process with string streams, so the save-folder, file-size and user
// settings made by the surrounding scopes apply to it. argv points into args, which outlives the
// call.
result run_here(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"lumivex-headless"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    result r;
    r.status = headless_main(int(argv.size()), argv.data(), out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Battery RAM that cannot be written fails the run with one line naming the
// file and the reason; the old file stays.
TEST(HeadlessSaves, BatteryRamThatCannotBeSavedFailsTheRun) {
    kit::program_folder_scope folder;
    const std::string rom = folder.dir().write("game.nes", battery_game());
    const std::string sav = folder.save_file("game.sav");
    ASSERT_EQ(run_here({rom, "--frames", "2"}).status, 0);
    ASSERT_TRUE(kit::read_file(sav));
    // Byte 0 of the save is $6000, where the program stored $42.
    EXPECT_EQ(kit::read_file(sav)->at(0), 0x42);

    // A recognisable old save, so a failed write that damaged it would show.
    write_file(sav, std::vector<uint8_t>(8192, 0x11));
    result r;
    {
        // The limit of 1,000 bytes is below the 8,192-byte save, so the save cannot complete; the
        // scope ends before the checks.
        save_test::file_size_limit_scope full(1000);
        r = run_here({rom, "--frames", "2"});
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lumivex-headless: cannot save battery RAM to " + sav + ": File too large\n");
    EXPECT_EQ(kit::read_file(sav), std::vector<uint8_t>(8192, 0x11));
}

TEST(HeadlessSaves, AReadOnlyOrUnreadableSaveFailsTheRunAndStays) {
    // Permission bits bind only a non-root user, so the chmod cases need an unprivileged run.
    kit::run_unprivileged([] {
        kit::program_folder_scope folder;
        const std::string rom = folder.dir().write("game.nes", battery_game());
        const std::string sav = folder.save_file("game.sav");
        // The save folder must exist before the old save can be written into it.
        ASSERT_EQ(::mkdir(folder.save_dir().c_str(), 0777), 0);
        const std::vector<uint8_t> old(8192, 0x11);
        write_file(sav, old);

        // Read-only: the load succeeds and the save is refused, leaving the old contents in place.
        ASSERT_EQ(::chmod(sav.c_str(), 0444), 0);
        result r = run_here({rom, "--frames", "2"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "lumivex-headless: cannot save battery RAM to " + sav + ": Permission denied\n");
        EXPECT_EQ(kit::read_file(sav), old);

        // With mode 0, even reading fails, so the run stops at the load with the "cannot read"
        // message.
        ASSERT_EQ(::chmod(sav.c_str(), 0), 0);
        r = run_here({rom, "--frames", "2"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "lumivex-headless: cannot read battery RAM from " + sav + ": Permission denied\n");
        // Restores readability so that the contents can be checked and the file removed
        // afterwards.
        ASSERT_EQ(::chmod(sav.c_str(), 0644), 0);
        EXPECT_EQ(kit::read_file(sav), old);

        // A read-only state file likewise.
        const std::string state = folder.save_file("game.ss0");
        write_file(state, old);
        ASSERT_EQ(::chmod(state.c_str(), 0444), 0);
        r = run_here({rom, "--frames", "2", "--state-save", state + ":1"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "lumivex-headless: cannot save the state " + state + ": Permission denied\n");
        EXPECT_EQ(kit::read_file(state), old);
        struct stat st;
        ASSERT_EQ(::stat(state.c_str(), &st), 0);
        // The mode is unchanged, so the refused state file was neither replaced nor
        // re-permissioned.
        EXPECT_EQ(st.st_mode & 07777, 0444u);
    });
}

// A state that cannot be written or read, a picture or a sound that cannot be
// written: one line naming the file and why.
TEST(HeadlessSaves, StateFailuresNameTheFileAndTheReason) {
    kit::temp_dir dir;
    const std::string folder = dir.file("folder.ss0"), garbage = dir.file("garbage.ss0");
    const std::string missing = dir.file("missing/x");
    // A directory carrying a state file's name, used as a save target, a load source and a picture
    // target.
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    write_file(garbage, std::vector<uint8_t>(64, 'x'));
    const struct {
        std::vector<std::string> args;
        std::string line;
    } rows[] = {
        {{kDemo, "--frames", "1", "--state-save", folder + ":1"},
         "cannot save the state " + folder + ": is a directory"},
        {{kDemo, "--state-load", folder}, "cannot load the state " + folder + ": is a directory"},
        {{kDemo, "--state-load", dir.file("none.ss0")},
         "cannot load the state " + dir.file("none.ss0") + ": No such file or directory"},
        {{kDemo, "--state-load", garbage}, "cannot load the state " + garbage + ": not a usable save state"},
        {{kDemo, "--frames", "1", "--png", missing + ".png"},
         "cannot write " + missing + ".png: No such file or directory"},
        {{kDemo, "--frames", "1", "--wav", missing + ".wav"},
         "cannot write " + missing + ".wav: No such file or directory"},
        {{kDemo, "--frames", "1", "--png", folder}, "cannot write " + folder + ": is a directory"},
    };
    for (const auto& r : rows) {
        const result got = run_here(r.args);
        EXPECT_EQ(got.status, 1) << r.line;
        EXPECT_EQ(got.err, "lumivex-headless: " + r.line + "\n");
    }
    // The directory must survive every row, never replaced by a file.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// Everything the runner puts in place, battery RAM, a state, a picture and a
// sound, is followed by a sync of its folder, once it has its name there.
TEST(HeadlessSaves, EachFileIsFollowedByASyncOfItsFolder) {
    kit::program_folder_scope folder;
    const std::string rom = folder.dir().write("game.nes", battery_game());
    const std::string out = folder.dir().path();
    const std::string state = out + "/game.ss0", png = out + "/shot.png", wav = out + "/sound.wav";
    kit::file_call_log log;
    const result r = run_here({rom, "--frames", "3", "--state-save", state + ":2", "--png", png, "--wav", wav});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each logged call reads as "rename PATH" or "sync FOLDER"; the folder is the path up to its
    // last '/'.
    const std::vector<std::string> calls = log.calls();
    std::string seen;
    // All calls are joined so that a failure shows the whole sequence.
    for (const auto& c : calls) seen += "\n  " + c;
    for (const std::string& file : {folder.save_file("game.sav"), state, png, wav}) {
        SCOPED_TRACE(file);
        auto at = std::find(calls.begin(), calls.end(), "rename " + file);
        ASSERT_NE(at, calls.end()) << seen;
        ASSERT_NE(at + 1, calls.end()) << seen;
        // The sync must be the very next call after the rename, not merely a later one.
        EXPECT_EQ(at[1], "sync " + file.substr(0, file.rfind('/'))) << seen;
    }
}

// The picture and the sound go through a temporary of the runner's own: a
// user's file beside them is never touched.
TEST(HeadlessSaves, PictureAndSoundLeaveOtherFilesAlone) {
    kit::temp_dir dir;
    const std::string png = dir.file("shot.png"), wav = dir.file("sound.wav");
    // Files already sitting at the names a naive temporary would take; each must still hold "mine"
    // after the run.
    for (const std::string& mine : {png + ".tmp", wav + ".tmp"}) write_file(mine, {'m', 'i', 'n', 'e'});
    ASSERT_EQ(run_here({kDemo, "--frames", "2", "--png", png, "--wav", wav}).status, 0);
    // The PNG signature begins with byte 0x89, so the letters sit at offsets 1 to 3.
    EXPECT_EQ(slurp(png).substr(1, 3), "PNG");
    EXPECT_EQ(slurp(wav).substr(0, 4), "RIFF");
    for (const std::string& mine : {png + ".tmp", wav + ".tmp"}) EXPECT_EQ(slurp(mine), "mine") << mine;
}

// The parser on its own, for what a shell makes awkward to pass.
TEST(HeadlessCli, ParserAcceptsEveryDocumentedForm) {
    // Numbers may be hex with 0x or $: "0x10" is 16 frames, "$00F0" is one byte at $F0 and
    // "0x8000:$10" is 16 bytes. The state-save argument is split at its last colon, so "c:\s:1:5"
    // saves to "c:\s:1" at frame 5.
    const char* argv[] = {"lumivex-headless", "game.nes", "--frames", "0x10", "--png", "a.png", "--exact",
                          "--peek", "$00F0", "--peek", "0x8000:$10", "--bench", "--state-save", "c:\\s:1:5",
                          "--state-load", "b.ss1"};
    headless_options o;
    std::string problem;
    ASSERT_TRUE(parse_headless_args(int(std::size(argv)), argv, o, problem)) << problem;
    EXPECT_EQ(o.rom, "game.nes");
    EXPECT_EQ(o.frames, 16);
    EXPECT_TRUE(o.exact && o.bench);
    ASSERT_EQ(o.peeks.size(), 2u);
    EXPECT_EQ(o.peeks[0].address, 0xF0u);
    EXPECT_EQ(o.peeks[0].length, 1u);
    EXPECT_EQ(o.peeks[1].address, 0x8000u);
    EXPECT_EQ(o.peeks[1].length, 16u);
    EXPECT_EQ(o.state_save, "c:\\s:1");
    EXPECT_EQ(o.state_save_frame, 5);
    EXPECT_EQ(o.state_load, "b.ss1");

    // --rate and --bits are accepted with --bench alone, and no WAV path is set.
    const char* bench[] = {"lumivex-headless", "game.nes", "--bench", "--rate", "44100", "--bits", "16"};
    headless_options b;
    ASSERT_TRUE(parse_headless_args(int(std::size(bench)), bench, b, problem)) << problem;
    EXPECT_TRUE(b.bench && b.wav.empty());
    EXPECT_EQ(b.wav_rate, 44100);
    EXPECT_EQ(b.wav_bits, 16);

    // --steps is accepted here because --nestest-trace accompanies it.
    const char* trace[] = {"lumivex-headless", "nestest.nes", "--nestest-trace", "t.log", "--steps", "100"};
    headless_options t;
    ASSERT_TRUE(parse_headless_args(int(std::size(trace)), trace, t, problem)) << problem;
    EXPECT_EQ(t.steps, 100);
    EXPECT_EQ(t.nestest_trace, "t.log");
}

}  // namespace
