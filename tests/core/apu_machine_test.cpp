// The APU inside the machine: a program plays a scripted sequence and the
// sound manager receives it with the right pitch, timing and format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/nes.h"
#include "support/apu_fixture.h"
#include "support/capture_sound_mgr.h"
#include "tests/core/nes_fixture.h"

namespace {

// Reset: pulse 1 at timer 253 (440.4 Hz), constant volume 15, then NMIs on.
// NMI: counts frames in $10; at 30 switches to timer 126 (880.8 Hz), at 60
// disables the channel.
nes_test::prg32 scripted_program() {
    // The reset code is 29 bytes long, so its closing JMP $801D jumps to itself. After setup the
    // CPU idles in that loop and only the NMI handler changes the sound.
    nes_test::prg32 p;
    p.put(0x8000, {0x78, 0xA2, 0xFF, 0x9A,          // SEI; LDX #$FF; TXS
                   0xA9, 0x01, 0x8D, 0x15, 0x40,    // $4015 = 1
                   0xA9, 0xBF, 0x8D, 0x00, 0x40,    // $4000 = $BF
                   0xA9, 0xFD, 0x8D, 0x02, 0x40,    // $4002 = $FD
                   0xA9, 0x00, 0x8D, 0x03, 0x40,    // $4003 = 0
                   0xA9, 0x80, 0x8D, 0x00, 0x20,    // NMI on
                   0x4C, 0x1D, 0x80});              // JMP $801D
    // Each BNE +5 skips exactly one five-byte LDA/STA pair. On the 30th NMI, A becomes $7E (126),
    // so the following CMP #60 fails and the channel stays on. On the 60th, the first branch is
    // taken and A still holds 60.
    p.put(0x9000, {0xE6, 0x10, 0xA5, 0x10,          // INC $10; LDA $10
                   0xC9, 0x1E, 0xD0, 0x05,          // CMP #30; BNE +5
                   0xA9, 0x7E, 0x8D, 0x02, 0x40,    // $4002 = $7E
                   0xC9, 0x3C, 0xD0, 0x05,          // CMP #60; BNE +5
                   0xA9, 0x00, 0x8D, 0x15, 0x40,    // $4015 = 0
                   0x40});                          // RTI
    p.put(0x9100, {0x40});
    // NMI, reset and IRQ handlers, in that order; the IRQ handler at $9100 is a lone RTI.
    p.vectors(0x9000, 0x8000, 0x9100);
    return p;
}

class ApuMachine : public ::testing::Test {
protected:
    void SetUp() override {
        // The global settings are copied here and put back in TearDown, so a test's change to the
        // filter does not leak into other tests.
        saved_ = g_settings;
        g_settings.FilterType = 0;
        path_ = dir_.write("tone.nes", kit::build_ines(nes_test::program_image(scripted_program())));
    }
    void TearDown() override {
        // The machine is destroyed first, while the settings it was built with are still in place.
        nes_.reset();
        g_settings = saved_;
    }

    // Each call builds a fresh machine from power-on, destroying any previous one held in nes_.
    void run(sound_mgr* mgr, int frames) {
        nes_ = std::make_unique<NES>(path_.c_str(), &screen_, mgr);
        for (int f = 0; f < frames; ++f) nes_->emulate_frame(0);
    }

    nes_test::temp_dir dir_;
    std::string path_;
    kit::test_screen screen_;
    std::unique_ptr<NES> nes_;
    QXsettings saved_;
};

// Returns the index of the last sample whose magnitude equals level, or -1 if there is none.
int last_full_level(const std::vector<int32_t>& s, int32_t level) {
    int last = -1;
    for (int i = 0; i < static_cast<int>(s.size()); ++i) {
        if (std::abs(s[i]) == level) last = i;
    }
    return last;
}

TEST_F(ApuMachine, ScriptedSequenceHasItsPitchesAndDuration) {
    for (int rate : {22050, 44100}) {
        capture_sound_mgr mgr(rate, 16);
        run(&mgr, 70);
        // Each captured block is one frame of 16-bit samples, two bytes each; at 44100 Hz that is
        // 735 samples.
        const int per_frame = static_cast<int>(mgr.block_bytes() / 2);
        const std::vector<int32_t> s = mgr.levels();
        ASSERT_EQ(s.size(), 70u * per_frame);

        // The first window skips frame 0, where the program sets the note up, and ends before the
        // switch at the 30th NMI. The second window starts a frame after that switch and ends
        // before the silencing.
        const std::vector<int32_t> first(s.begin() + per_frame, s.begin() + 29 * per_frame);
        const std::vector<int32_t> second(s.begin() + 31 * per_frame, s.begin() + 59 * per_frame);
        EXPECT_NEAR(apu_test::crossing_frequency(first, rate, 0), 440.4, 440.4 * 0.005) << rate;
        EXPECT_NEAR(apu_test::crossing_frequency(second, rate, 0), 880.8, 880.8 * 0.005) << rate;
        EXPECT_EQ(*std::max_element(first.begin(), first.end()), 15 * 256);

        // Silenced by the 60th NMI, in the vertical blank of frame 59: about
        // 241 of the frame's 262 lines in.
        const double stop = (59 + 241.0 / 262.0) * per_frame;
        EXPECT_NEAR(last_full_level(s, 15 * 256), stop, per_frame * 0.05) << rate;
        // The limit of 200 allows for the small residue that decays after the channel stops.
        for (size_t i = 61 * per_frame; i < s.size(); ++i) ASSERT_LT(std::abs(s[i]), 200) << i;
        // mgr dies at the end of this iteration and the machine holds its address, so the machine
        // must go first.
        nes_.reset();
    }
}

TEST_F(ApuMachine, EightBitOutputAndStatusReads) {
    capture_sound_mgr mgr(22050, 8);
    run(&mgr, 10);
    EXPECT_EQ(mgr.bytes.size(), 10u * 368u);
    // Frame 0 is skipped. With 8-bit output a level of 15 * 256 becomes 15 above or below the 0x80
    // centre.
    const auto [lo, hi] = std::minmax_element(mgr.bytes.begin() + 368, mgr.bytes.end());
    EXPECT_EQ(*hi, 0x80 + 15);
    EXPECT_EQ(*lo, 0x80 - 15);
    // $BF sets the length-halt bit, so the disabled-by-nothing pulse keeps bit 0 of $4015 set.
    EXPECT_EQ(nes_->read_io_regs(0x4015) & 0x01, 0x01) << "halted pulse keeps its length";
}

TEST_F(ApuMachine, SilentManagerStillDrainsTheQueue) {
    null_sound_mgr silent;
    run(&silent, 5);
    ASSERT_NE(nes_->apu->core, nullptr);
    // With the null device the core still exists and runs at 11025 Hz, and the program's writes
    // reach the rectangle's registers. The write queue ends empty, with its read index caught up
    // to its write index.
    EXPECT_EQ(nes_->apu->core->sample_rate, 11025);
    EXPECT_EQ(nes_->apu->core->rect[0].reg[0], 0xBF);
    EXPECT_EQ(nes_->apu->core->write_queue.read_index, nes_->apu->core->write_queue.write_index);
    nes_->apu->snapshot_regs();
    EXPECT_EQ(nes_->apu->reg_shadow[2], 0xFD);
}

TEST_F(ApuMachine, SwitchingSoundOnCarriesTheGameOn) {
    null_sound_mgr silent;
    run(&silent, 10);
    capture_sound_mgr mgr(44100, 16);
    // The sound device is swapped and the APU reinitialised on the same machine. The game is not
    // restarted and keeps playing its note.
    nes_->sound = &mgr;
    nes_->apu->reinit();
    for (int f = 0; f < 10; ++f) nes_->emulate_frame(0);
    const std::vector<int32_t> s = mgr.levels();
    ASSERT_EQ(s.size(), 10u * 735u);
    EXPECT_NEAR(apu_test::crossing_frequency(s, 44100, 100), 440.4, 440.4 * 0.005);
    nes_.reset();
    // Destroying the machine also clears the global core pointer.
    EXPECT_EQ(g_apu_core, nullptr);
}

}  // namespace
