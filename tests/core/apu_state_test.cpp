// Sound states: a core loaded from one plays on as the core that never
// stopped (also at another rate, and inside a machine), and bytes that are no
// state this program wrote are refused or, when accepted, render safely.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/apu_state.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/save_state.h"
#include "support/apu_fixture.h"
#include "support/capture_sound_mgr.h"
#include "support/chip_kit.h"
#include "tests/core/nes_fixture.h"

namespace {

using writes = std::vector<std::pair<uint32_t, uint8_t>>;

// A note for one channel or chip. `play` starts it; `waiting` is written at
// the cut with a stamp the renderer has not reached, so it is still in its
// ring when the state is saved. `steady`: its pitch holds, to be measured.
struct note_case {
    const char* name;
    uint8_t kind;  // expansion kind, 0 for the console's channels alone
    writes play;
    writes waiting;
    bool steady;
};

std::string case_name(const note_case& c) { return c.name; }
void PrintTo(const note_case& c, std::ostream* os) { *os << c.name; }

uint32_t waiting(const apu_ring& r) { return (r.write_index - r.read_index) & kApuRingMask; }

// The waiting writes fall due this many CPU cycles after the cut.
constexpr uint32_t kWaitCycles = 6000;

const note_case kNotes[] = {
    {"rectangle_sweep_envelope", 0,
     {{0x4015, 0x01}, {0x4000, 0x86}, {0x4001, 0xBB}, {0x4002, 0x00}, {0x4003, 0x0C}},
     {{0x4002, 0x80}}, false},
    {"rectangle_looping_envelope", 0,
     {{0x4015, 0x02}, {0x4004, 0xE3}, {0x4006, 0xC8}, {0x4007, 0x01}},
     {{0x4004, 0x3F}}, true},
    {"triangle", 0, {{0x4015, 0x04}, {0x4008, 0x40}, {0x400A, 0x7F}, {0x400B, 0x08}},
     {{0x400A, 0x3F}}, true},
    {"noise_long", 0, {{0x4015, 0x08}, {0x400C, 0x05}, {0x400E, 0x03}, {0x400F, 0x08}},
     {{0x400E, 0x86}}, false},
    {"noise_short", 0, {{0x4015, 0x08}, {0x400C, 0x1F}, {0x400E, 0x84}, {0x400F, 0x08}},
     {{0x400C, 0x18}}, false},
    {"dmc_sample_from_prg", 0,
     {{0x4010, 0x8E}, {0x4011, 0x20}, {0x4012, 0x00}, {0x4013, 0x20}, {0x4015, 0x10}},
     {{0x4011, 0x60}}, false},
    {"vrc6", APU_EXT_VRC6,
     {{0x9000, 0x5F}, {0x9001, 0x00}, {0x9002, 0x81}, {0xB000, 0x14}, {0xB001, 0x80}, {0xB002, 0x81}},
     {{0x9001, 0x80}}, false},
    {"vrc6_pulse", APU_EXT_VRC6, {{0x9000, 0x7F}, {0x9001, 0xFD}, {0x9002, 0x80}}, {{0x9000, 0x75}}, true},
    {"vrc7", APU_EXT_VRC7,
     {{0x9010, 0x10}, {0x9030, 0x80}, {0x9010, 0x30}, {0x9030, 0x30}, {0x9010, 0x20}, {0x9030, 0x1C},
      {0x9010, 0x11}, {0x9030, 0x40}, {0x9010, 0x31}, {0x9030, 0x62}, {0x9010, 0x21}, {0x9030, 0x1A}},
     {{0x9010, 0x20}, {0x9030, 0x0C}}, false},
    {"vrc7_held", APU_EXT_VRC7,
     {{0x9010, 0x10}, {0x9030, 0xAC}, {0x9010, 0x30}, {0x9030, 0xF0}, {0x9010, 0x20}, {0x9030, 0x38}},
     {{0x9010, 0x30}, {0x9030, 0xF4}}, true},
    {"mmc5", APU_EXT_MMC5,
     {{0x5015, 0x03}, {0x5000, 0x85}, {0x5002, 0x40}, {0x5003, 0x09}, {0x5004, 0x7F}, {0x5006, 0x90},
      {0x5007, 0x00}},
     {{0x5015, 0x01}}, false},
    {"mmc5_pulse", APU_EXT_MMC5, {{0x5015, 0x02}, {0x5004, 0xBF}, {0x5006, 0xC8}, {0x5007, 0x01}},
     {{0x5004, 0xB8}}, true},
    {"n163", APU_EXT_N163,
     {{0xF800, 0x80},
      {0x4800, 0x98}, {0x4800, 0xBA}, {0x4800, 0xDC}, {0x4800, 0xFE}, {0x4800, 0xFF}, {0x4800, 0xEF},
      {0x4800, 0xCD}, {0x4800, 0xAB}, {0x4800, 0x67}, {0x4800, 0x45}, {0x4800, 0x23}, {0x4800, 0x01},
      {0x4800, 0x00}, {0x4800, 0x10}, {0x4800, 0x32}, {0x4800, 0x54},
      {0xF800, 0xF8}, {0x4800, 0x00}, {0x4800, 0x00}, {0x4800, 0x40}, {0x4800, 0x00}, {0x4800, 0x00},
      {0x4800, 0x00}, {0x4800, 0x00}, {0x4800, 0x0F}},
     {{0xF800, 0x7F}, {0x4800, 0x07}}, true},
    {"s5b", APU_EXT_S5B,
     {{0xC000, 0}, {0xE000, 0x80}, {0xC000, 1}, {0xE000, 0x01}, {0xC000, 2}, {0xE000, 0x40},
      {0xC000, 7}, {0xE000, 0x35}, {0xC000, 6}, {0xE000, 0x0A}, {0xC000, 8}, {0xE000, 0x0F},
      {0xC000, 9}, {0xE000, 0x10}, {0xC000, 11}, {0xE000, 0x00}, {0xC000, 12}, {0xE000, 0x02},
      {0xC000, 13}, {0xE000, 0x0E}},
     {{0xC000, 8}, {0xE000, 0x0C}}, false},
    {"s5b_tone", APU_EXT_S5B,
     {{0xC000, 0}, {0xE000, 0xFD}, {0xC000, 7}, {0xE000, 0x3E}, {0xC000, 8}, {0xE000, 0x0F}},
     {{0xC000, 8}, {0xE000, 0x0A}}, true},
};

// What the DMC case plays: bytes of every kind of bit run.
void fill_sample(std::vector<uint8_t>& prg) {
    for (size_t i = 0x4000; i < 0x8000; ++i) prg[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
}

// One frame's worth of what a machine reads back: the status byte and
// whether the DMC raised its interrupt.
struct frame_status {
    uint8_t status;
    int irq;
    bool operator==(const frame_status&) const = default;
};

class SoundState : public apu_test::ApuFixture {
protected:
    // A fresh core as a machine makes it: the console's channels on, the
    // expansion kind of the board, samples from PRG for the DMC.
    void fresh(int rate, int bits, uint8_t kind) {
        make(rate, 60, bits);
        fill_sample(prg_);
        core_->ext_chip_flags = kind;
    }
    void poke(const writes& list) {
        for (const auto& [address, value] : list) {
            if (address <= 0x4017) {
                write(address, value);
            } else {
                apu_queue_ext_write(address, value);
            }
        }
    }
    // Plays the note for two frames, then queues its waiting writes ahead of
    // the renderer, as a machine's last scanlines do.
    void play_to_cut(const note_case& c, bool with_waiting) {
        poke(c.play);
        render(2 * core_->samples_per_frame);
        if (with_waiting) {
            g_cpu_context.total_cycles = core_->render_clock + kWaitCycles;
            poke(c.waiting);
        }
    }
    // Frames of sound with the status side as the machine steps it.
    std::vector<int32_t> frames(int n, std::vector<frame_status>* status = nullptr) {
        std::vector<int32_t> out;
        for (int i = 0; i < n; ++i) {
            const std::vector<int32_t> s = render(core_->samples_per_frame);
            out.insert(out.end(), s.begin(), s.end());
            apu_age_status_lengths();
            const int irq = apu_dmc_irq_sync(29781);
            if (status) status->push_back({apu_read_status(0x4015), irq});
        }
        return out;
    }
    // A fresh core with the state applied; the machine's loader puts the CPU's
    // cycle count back with it.
    void load(const std::vector<uint8_t>& bytes, int rate, int bits, uint8_t kind, uint32_t cycles) {
        std::string why;
        apu_saved_state_ptr saved = apu_state_parse(bytes.data(), bytes.size(), &why);
        ASSERT_NE(saved, nullptr) << why;
        fresh(rate, bits, kind);
        // What another machine's life leaves in the program-wide values.
        apu_build_tables(123);
        g_filter_prev = -777;
        g_apu_frame_step = 9 - g_apu_frame_step;
        apu_build_rate_tables(core_->samples_per_frame);
        g_cpu_context.total_cycles = cycles;
        apu_state_apply(*saved, *core_);
    }
};

class NoteAcrossCut : public SoundState, public ::testing::WithParamInterface<note_case> {};
class SteadyNoteAcrossCut : public NoteAcrossCut {};

std::vector<note_case> steady_notes() {
    std::vector<note_case> out;
    for (const note_case& c : kNotes) {
        if (c.steady) out.push_back(c);
    }
    return out;
}

// The next ten frames after a load are those of the core that went on, sample
// for sample, the status byte and the DMC's interrupt included; and so is the
// state saved again at once.
TEST_P(NoteAcrossCut, PlaysOnExactly) {
    const note_case& c = GetParam();
    for (bool with_waiting : {false, true}) {
        SCOPED_TRACE(with_waiting ? "a write still waiting" : "rings drained");
        fresh(44100, 16, c.kind);
        play_to_cut(c, with_waiting);
        if (with_waiting) {
            ASSERT_GT(waiting(core_->write_queue) + waiting(core_->ext_queue), 0u);
        }
        const uint32_t cycles = g_cpu_context.total_cycles;
        const std::vector<uint8_t> bytes = apu_state_save(*core_);
        std::vector<frame_status> went_on_status;
        const std::vector<int32_t> went_on = frames(10, &went_on_status);
        ASSERT_GT(chip_kit::peak(went_on), 500) << "the case plays nothing";

        load(bytes, 44100, 16, c.kind, cycles);
        EXPECT_EQ(apu_state_save(*core_), bytes);
        std::vector<frame_status> loaded_status;
        const std::vector<int32_t> loaded = frames(10, &loaded_status);
        ASSERT_EQ(loaded.size(), went_on.size());
        size_t first_difference = 0;
        while (first_difference < loaded.size() && loaded[first_difference] == went_on[first_difference])
            ++first_difference;
        EXPECT_EQ(first_difference, loaded.size()) << "the sound differs from sample " << first_difference;
        EXPECT_EQ(loaded_status, went_on_status);
    }
}

// Loaded into a core that runs at another rate (sound switched on or off
// between the save and the load), a note keeps its pitch, plays as the saving
// core would after that rate change, and the core keeps its own device
// settings.
TEST_P(SteadyNoteAcrossCut, KeepsItsPitchAtAnotherRate) {
    const note_case& c = GetParam();
    for (const chip_kit::rate_switch& r : chip_kit::kRateSwitches) {
        SCOPED_TRACE(std::to_string(r.from) + " Hz to " + std::to_string(r.to) + " Hz");
        fresh(r.from, 16, c.kind);
        poke(c.play);
        render(2 * core_->samples_per_frame);
        const double before = chip_kit::pitch(render(r.from / 10), r.from);
        ASSERT_GT(before, 0.0);
        const uint32_t cycles = g_cpu_context.total_cycles;
        const std::vector<uint8_t> bytes = apu_state_save(*core_);
        ASSERT_TRUE(apu_set_rates(r.to, 60, 16));
        const std::vector<int32_t> switched = render(r.to / 10);

        load(bytes, r.to, 16, c.kind, cycles);
        core_->channel_on[4] = 0;
        core_->filter_type = 2;
        const std::vector<uint8_t> kept_on(core_->channel_on, core_->channel_on + 6);
        apu_state_apply(*apu_state_parse(bytes.data(), bytes.size()), *core_);
        EXPECT_EQ(core_->sample_rate, r.to);
        EXPECT_EQ(core_->sample_bits, 16);
        EXPECT_EQ(core_->ext_chip_flags, c.kind);
        EXPECT_EQ(core_->filter_type, 2);
        EXPECT_EQ(std::vector<uint8_t>(core_->channel_on, core_->channel_on + 6), kept_on);
        core_->filter_type = 0;
        const std::vector<int32_t> loaded = render(r.to / 10);
        EXPECT_NEAR(chip_kit::pitch(loaded, r.to), before, before * 0.01);
        EXPECT_EQ(loaded, switched);
    }
}

INSTANTIATE_TEST_SUITE_P(Notes, NoteAcrossCut, ::testing::ValuesIn(kNotes),
                         [](const ::testing::TestParamInfo<note_case>& i) { return case_name(i.param); });
INSTANTIATE_TEST_SUITE_P(Notes, SteadyNoteAcrossCut, ::testing::ValuesIn(steady_notes()),
                         [](const ::testing::TestParamInfo<note_case>& i) { return case_name(i.param); });

// The failing case before sound states: a held note (its length counter
// halted, nothing written after it) comes back after a load. Replaying the
// 22 register bytes alone loads no length counter ($4003 goes in before
// $4015) and leaves it silent.
TEST_F(SoundState, HeldNoteComesBackAudibly) {
    fresh(44100, 16, 0);
    poke({{0x4015, 0x01}, {0x4000, 0xBF}, {0x4002, 0xFD}, {0x4003, 0x00}});
    frames(30);
    const std::vector<uint8_t> bytes = apu_state_save(*core_);
    load(bytes, 44100, 16, 0, 0);
    const std::vector<int32_t> after = frames(6);
    EXPECT_GT(chip_kit::peak(after), 3000);
    const double want = apu_test::kCpuClock / (16 * 254);
    EXPECT_NEAR(chip_kit::pitch(after, 44100), want, want * 0.005);
}

// A one-byte sample restarted again and again at a rate whose samples are
// longer than its eight bits: the phase it leaves behind stays within one
// sample, so the state stays one the loader takes.
TEST_F(SoundState, SampleRestartsAtTheSlowestRateStayInRange) {
    fresh(kApuMinRate, 16, 0);
    poke({{0x4010, 0x0F}, {0x4013, 0x00}});
    for (int i = 0; i < 200; ++i) {
        poke({{0x4015, 0x10}});
        render(1);
    }
    EXPECT_GE(core_->dmc.phase, -core_->cycles_per_sample);
    const std::vector<uint8_t> bytes = apu_state_save(*core_);
    std::string why;
    EXPECT_NE(apu_state_parse(bytes.data(), bytes.size(), &why), nullptr) << why;
}

// The DMC's status counter stays inside one byte of its rate: a frame's step leaves it
// there, also when a sample re-armed from its interrupt ends in every frame, and a state
// holding a counter past its byte is refused. States from builds whose frame step could
// leave the counter behind by up to 2^20 cycles load with it wrapped into its byte.
TEST_F(SoundState, DmcStatusCounterIsTakenInsideItsByte) {
    fresh(44100, 16, 0);
    poke({{0x4010, 0x8F}, {0x4013, 0x00}, {0x4015, 0x10}});  // 432 cycles a byte
    for (int f = 0; f < 100; ++f) {
        std::vector<frame_status> status;
        frames(1, &status);
        ASSERT_EQ(status.back().irq, 1) << "frame " << f;
        poke({{0x4015, 0x10}});
    }
    {
        const std::vector<uint8_t> bytes = apu_state_save(*core_);
        std::string why;
        EXPECT_NE(apu_state_parse(bytes.data(), bytes.size(), &why), nullptr) << why;
    }
    struct counter_case {
        uint8_t rate;      // $4010 bits 0-3
        int32_t counter;
        int32_t loaded;    // -1: refused
    };
    const counter_case cases[] = {
        {0xF, 0, 0},       {0xF, 431, 431},   {0xF, 432, -1},   {0xF, 3423, -1},
        {0x0, 3423, 3423}, {0x0, 3424, -1},   {0xF, -1, 431},   {0xF, -(1 << 20), 432 - (1 << 20) % 432},
        {0x0, -105423, 3424 - 105423 % 3424}, {0x0, -(1 << 20) - 1, -1},
    };
    for (const counter_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << int(c.rate) << ", counter " << c.counter);
        fresh(44100, 16, 0);
        poke({{0x4010, static_cast<uint8_t>(0x80 | c.rate)}});
        core_->dmc.st_counter = c.counter;
        const std::vector<uint8_t> bytes = apu_state_save(*core_);
        std::string why;
        apu_saved_state_ptr saved = apu_state_parse(bytes.data(), bytes.size(), &why);
        if (c.loaded < 0) {
            EXPECT_EQ(saved, nullptr);
            EXPECT_EQ(why, "sound state holds an impossible DMC status counter");
            continue;
        }
        ASSERT_NE(saved, nullptr) << why;
        fresh(44100, 16, 0);
        apu_state_apply(*saved, *core_);
        EXPECT_EQ(core_->dmc.st_counter, c.loaded);
    }
}

// Whatever a game writes, at whatever rates the core runs in turn, every
// state saved between frames is one the loader takes, and saved again after
// the load it is the same bytes: the ranges hold everything the code can
// produce, and nothing the state holds is lost on the way.
TEST_F(SoundState, EveryStateAGameLeavesLoadsBackWhole) {
    struct chip_ports {
        uint8_t kind;
        std::vector<uint32_t> ports;
    };
    const chip_ports chips[] = {
        {0, {}},
        {APU_EXT_VRC6, {0x9000, 0x9001, 0x9002, 0xA000, 0xA001, 0xA002, 0xB000, 0xB001, 0xB002}},
        {APU_EXT_VRC7, {0x9010, 0x9030}},
        {APU_EXT_MMC5, {0x5000, 0x5002, 0x5003, 0x5004, 0x5006, 0x5007, 0x5010, 0x5011, 0x5015}},
        {APU_EXT_N163, {0x4800, 0xF800}},
        {APU_EXT_S5B, {0xC000, 0xE000}},
    };
    const int rates[] = {kApuMinRate, 11025, 22050, 44100, 48000, kApuMaxRate};
    std::mt19937 rng(20240611);
    for (const chip_ports& chip : chips) {
        SCOPED_TRACE("kind " + std::to_string(chip.kind));
        fresh(44100, 16, chip.kind);
        for (int cut = 0; cut < 120; ++cut) {
            const int n = 1 + static_cast<int>(rng() % 40);
            for (int i = 0; i < n; ++i) {
                const uint32_t pick = rng() % 10;
                const uint8_t value = static_cast<uint8_t>(rng());
                if (pick < 5 || chip.ports.empty()) {
                    uint32_t a = 0x4000 + rng() % 0x18;
                    if (a == 0x4014 || a == 0x4016) a = 0x4015;
                    write(a, value);
                } else if (pick < 9) {
                    apu_queue_ext_write(chip.ports[rng() % chip.ports.size()], value);
                } else if (chip.kind == APU_EXT_N163) {
                    apu_ext_read(0x4800);
                } else {
                    g_cpu_context.total_cycles += rng() % 20000;  // writes a little ahead
                }
            }
            if (rng() % 8 == 0) {
                // Now and then one sample a frame, where counters step most per sample.
                const int rate = rates[rng() % 6];
                const uint32_t refresh = rng() % 5;
                ASSERT_TRUE(apu_set_rates(rate, refresh == 0 ? rate : refresh % 2 ? 60 : 50, 16));
            }
            frames(1 + static_cast<int>(rng() % 3));
            g_cpu_context.total_cycles += 29781;
            const std::vector<uint8_t> bytes = apu_state_save(*core_);
            std::string why;
            apu_saved_state_ptr saved = apu_state_parse(bytes.data(), bytes.size(), &why);
            ASSERT_NE(saved, nullptr) << why << " at cut " << cut;
            apu_state_apply(*saved, *core_);
            ASSERT_EQ(apu_state_save(*core_), bytes) << "at cut " << cut;
        }
    }
}

// ---- Untrusted bytes.

class UntrustedSoundState : public SoundState {
protected:
    // A state saved from a core where every console channel and the given
    // chip play, with writes waiting in both rings.
    std::vector<uint8_t> busy(uint8_t kind) {
        fresh(44100, 16, kind);
        for (const note_case& c : kNotes) {
            if (c.kind == 0 || c.kind == kind) poke(c.play);
        }
        frames(3);
        g_cpu_context.total_cycles = core_->render_clock + kWaitCycles;
        for (const note_case& c : kNotes) {
            if (c.kind == 0 || c.kind == kind) poke(c.waiting);
        }
        return apu_state_save(*core_);
    }

    // A second of sound at each rate and size with each chip selected (and
    // none) from an accepted state: it must end, inside the sanitizers' eyes.
    void render_everywhere(const apu_saved_state& saved) {
        const uint8_t kinds[] = {0, APU_EXT_VRC6, APU_EXT_VRC7, APU_EXT_MMC5, APU_EXT_N163, APU_EXT_S5B};
        for (int rate : {44100, 11025}) {
            for (int bits : {16, 8}) {
                for (uint8_t kind : kinds) {
                    fresh(rate, bits, kind);
                    core_->filter_type = kind % 3;
                    apu_state_apply(saved, *core_);
                    render(rate);
                }
            }
        }
    }
};

TEST_F(UntrustedSoundState, RandomBytesAreRefused) {
    std::mt19937 rng(7);
    const std::vector<uint8_t> valid = busy(APU_EXT_VRC7);
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> bytes(rng() % 3000);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        // Half of them behind a valid marker, version and rates.
        if (i % 2 && bytes.size() > 17) std::copy(valid.begin(), valid.begin() + 17, bytes.begin());
        std::string why;
        if (apu_saved_state_ptr s = apu_state_parse(bytes.data(), bytes.size(), &why)) {
            render_everywhere(*s);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
    std::string why;
    EXPECT_EQ(apu_state_parse(nullptr, 0, &why), nullptr);
    EXPECT_EQ(why, "not a sound state of this program");
}

TEST_F(UntrustedSoundState, TruncatedAndLengthenedStatesAreRefused) {
    const std::vector<uint8_t> valid = busy(APU_EXT_N163);
    for (size_t n = 0; n < valid.size(); ++n) {
        std::string why;
        EXPECT_EQ(apu_state_parse(valid.data(), n, &why), nullptr) << n;
        if (n > 5) {
            EXPECT_NE(why.find("ends inside"), std::string::npos) << why;
        }
    }
    std::vector<uint8_t> longer = valid;
    longer.push_back(0);
    std::string why;
    EXPECT_EQ(apu_state_parse(longer.data(), longer.size(), &why), nullptr);
    EXPECT_EQ(why, "sound state has 1 bytes past its end");
}

// Every bit of a busy state flipped in turn, for each chip: the parse either
// refuses it or accepts a state that then renders safely everywhere (a sample
// of them, with every rate, size and chip).
TEST_F(UntrustedSoundState, FlippedBitsAreRefusedOrRenderSafely) {
    std::mt19937 rng(99);
    const uint8_t kinds[] = {APU_EXT_VRC6, APU_EXT_VRC7, APU_EXT_MMC5, APU_EXT_N163, APU_EXT_S5B};
    int accepted = 0;
    int refused = 0;
    for (uint8_t kind : kinds) {
        const std::vector<uint8_t> valid = busy(kind);
        std::vector<apu_saved_state_ptr> keep;
        for (size_t bit = 0; bit < valid.size() * 8; ++bit) {
            std::vector<uint8_t> bytes = valid;
            bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            apu_saved_state_ptr s = apu_state_parse(bytes.data(), bytes.size());
            if (!s) {
                ++refused;
                continue;
            }
            ++accepted;
            if (rng() % 1000 == 0) keep.push_back(std::move(s));
        }
        for (const apu_saved_state_ptr& s : keep) render_everywhere(*s);
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(accepted, 0);
}

// Values at the edges of their ranges, where a wrong range would show as a
// long loop or undefined arithmetic: each field of a busy state pushed to
// the all-ones and all-zero bytes it can take (the parse refuses most).
TEST_F(UntrustedSoundState, ExtremeFieldsAreRefusedOrRenderSafely) {
    const uint8_t kinds[] = {APU_EXT_VRC7, APU_EXT_N163, APU_EXT_S5B};
    for (uint8_t kind : kinds) {
        const std::vector<uint8_t> valid = busy(kind);
        for (size_t at = 5; at + 4 <= valid.size(); ++at) {
            for (uint32_t v : {0x00000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u}) {
                std::vector<uint8_t> bytes = valid;
                for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
                if (apu_saved_state_ptr s = apu_state_parse(bytes.data(), bytes.size())) {
                    fresh(11025, 8, kind);
                    apu_state_apply(*s, *core_);
                    render(11025 / 4);
                }
            }
        }
    }
}

// ---- Inside a machine.

// Reset: a held note on rectangle 1 (timer 253, about 440 Hz, constant
// volume 15, length halted), then an idle loop that writes nothing more.
nes_test::prg32 held_note_program() {
    nes_test::prg32 p;
    p.put(0x8000, {0x78, 0xA2, 0xFF, 0x9A,        // SEI; LDX #$FF; TXS
                   0xA9, 0x01, 0x8D, 0x15, 0x40,  // $4015 = 1
                   0xA9, 0xBF, 0x8D, 0x00, 0x40,  // $4000 = $BF
                   0xA9, 0xFD, 0x8D, 0x02, 0x40,  // $4002 = $FD
                   0xA9, 0x00, 0x8D, 0x03, 0x40,  // $4003 = 0
                   0x4C, 0x18, 0x80});            // JMP $8018
    p.vectors(0x8018, 0x8000, 0x8018);
    return p;
}

class SoundStateMachine : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_settings;
        g_settings.FilterType = 0;
        path_ = dir_.write("held.nes", kit::build_ines(nes_test::program_image(held_note_program())));
    }
    void TearDown() override { g_settings = saved_; }

    nes_test::temp_dir dir_;
    std::string path_;
    kit::test_screen screen_;
    QXsettings saved_;
};

// The held note of a machine saved with sound off (or at one rate) plays on in
// a fresh machine loaded with sound on (or at another), at its pitch.
TEST_F(SoundStateMachine, HeldNotePlaysOnAfterALoad) {
    struct Case {
        int save_rate;  // 0: sound off (the null device)
        int load_rate;
    };
    for (const Case& c : {Case{0, 44100}, Case{44100, 22050}}) {
        SCOPED_TRACE(std::to_string(c.save_rate) + " Hz to " + std::to_string(c.load_rate) + " Hz");
        const std::string state = dir_.path() + "/held.ss0";
        {
            null_sound_mgr off;
            capture_sound_mgr on(c.save_rate ? c.save_rate : 44100, 16);
            sound_mgr* mgr = c.save_rate ? static_cast<sound_mgr*>(&on) : &off;
            NES nes(path_.c_str(), &screen_, mgr);
            for (int f = 0; f < 20; ++f) nes.emulate_frame(0);
            ASSERT_EQ(state_save_file(state.c_str(), &nes), 1);
        }
        capture_sound_mgr mgr(c.load_rate, 16);
        NES nes(path_.c_str(), &screen_, &mgr);
        std::string why;
        ASSERT_EQ(state_load_file(state.c_str(), &nes, &why), 1) << why;
        for (int f = 0; f < 8; ++f) nes.emulate_frame(0);
        const std::vector<int32_t> s = mgr.levels();
        EXPECT_GT(chip_kit::peak(s, s.size() / 4), 3000);
        const double want = apu_test::kCpuClock / (16 * 254);
        EXPECT_NEAR(chip_kit::pitch(s, c.load_rate, s.size() / 4), want, want * 0.005);
    }
}

}  // namespace
