// The DMC-DMA test programs re-arm a one-byte DMC sample from its interrupt for
// thousands of frames: the hardest case for a state saved with sound on. The built
// runner saves one with --wav early and late in a run; the state loads with sound on
// and off, and the sound after the load is the uninterrupted run's, sample for sample.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

const std::string kRoms = std::string(LUMIVEX_TESTROMS_DIR) + "/dmc_dma_during_read4/";
const std::string kRunner = std::string(LUMIVEX_BINARY_DIR) + "/tools/headless/lumivex-headless";
constexpr int kFrames = 1560;
constexpr size_t kFrameBytes = 44100 * 2 / 60;  // one frame of 16-bit samples at 44,100 Hz

// The runner's exit status, its standard error in *err.
int run(const kit::temp_dir& dir, const std::string& args, std::string* err) {
    const std::string log = dir.file("stderr");
    const int rc = std::system(("'" + kRunner + "' " + args + " 2>'" + log + "'").c_str());
    const std::vector<uint8_t> text = kit::read_file(log).value_or(std::vector<uint8_t>{});
    err->assign(text.begin(), text.end());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The samples of the runner's WAV (its "data" chunk).
std::vector<uint8_t> wav_data(const std::string& path) {
    const std::vector<uint8_t> file = kit::read_file(path).value_or(std::vector<uint8_t>{});
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | uint32_t{file[at + 7]} << 24;
        if (std::string(file.begin() + at, file.begin() + at + 4) == "data" && at + 8 + size <= file.size())
            return std::vector<uint8_t>(file.begin() + at + 8, file.begin() + at + 8 + size);
        at += 8 + size + (size & 1);
    }
    return {};
}

struct program_cut {
    const char* rom;
    int cut;
};

void PrintTo(const program_cut& c, std::ostream* os) { *os << c.rom << " cut after frame " << c.cut; }

class DmcDmaStates : public ::testing::TestWithParam<program_cut> {};

TEST_P(DmcDmaStates, LoadAndPlayOnSampleForSample) {
    const program_cut& c = GetParam();
    kit::temp_dir dir;
    const std::string rom = "'" + kRoms + c.rom + ".nes'";
    const std::string state = dir.file("cut.ss0");
    const std::string sound = " --rate 44100 --bits 16 --wav '";
    std::string err;

    ASSERT_EQ(run(dir, rom + " --frames " + std::to_string(kFrames) + sound + dir.file("straight.wav") +
                           "' --state-save '" + state + "':" + std::to_string(c.cut),
                  &err),
              0)
        << err;
    ASSERT_EQ(run(dir, rom + " --state-load '" + state + "' --frames " + std::to_string(kFrames - c.cut) + sound +
                           dir.file("loaded.wav") + "'",
                  &err),
              0)
        << err;
    const std::vector<uint8_t> straight = wav_data(dir.file("straight.wav"));
    const std::vector<uint8_t> loaded = wav_data(dir.file("loaded.wav"));
    ASSERT_EQ(straight.size(), kFrames * kFrameBytes);
    const std::vector<uint8_t> went_on(straight.begin() + static_cast<long>(c.cut * kFrameBytes), straight.end());
    ASSERT_EQ(loaded.size(), went_on.size());
    size_t differing = 0;
    for (size_t i = 0; i + 1 < loaded.size(); i += 2) differing += loaded[i] != went_on[i] || loaded[i + 1] != went_on[i + 1];
    EXPECT_EQ(differing, 0u) << "samples after the load that differ from the uninterrupted run";

    EXPECT_EQ(run(dir, rom + " --state-load '" + state + "' --frames 1", &err), 0) << "with sound off: " << err;
}

const program_cut kCuts[] = {
    {"dma_2007_read", 100}, {"dma_2007_read", 1500}, {"dma_2007_write", 100},
    {"dma_2007_write", 1500}, {"dma_4016_read", 100}, {"dma_4016_read", 1500},
};

INSTANTIATE_TEST_SUITE_P(Programs, DmcDmaStates, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<program_cut>& i) {
                             return std::string(i.param.rom) + "_cut_" + std::to_string(i.param.cut);
                         });

}  // namespace
