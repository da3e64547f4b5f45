// What every board of the list keeps, whatever its registers: after seeded random
// writes of $4018-$FFFF and frames of scanlines with rendering on, no visible page lies
// outside the ROM, the RAM or the board's own memory; a reset brings back the power-up
// mapping; the bare rig and the machine agree; a state saved, then loaded after a reset,
// brings back the mapping and the board's saved bytes; and a fresh machine that loads a
// state goes on exactly like the machine that saved it, with sound on also sample for
// sample. Each runs on 32 KB, 128 KB, 512 KB and 48 KB of PRG, each with CHR ROM and
// with CHR RAM (the sound round trip on two of the eight a run). A board added to
// mappers/board_list.h is tested here without another line. And over all 256 mapper
// numbers: the listed ones load and run, every other one fails the load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/board_factory.h"
#include "core/board_state.h"
#include "core/cart_mapper.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "core/save_state.h"
#include "support/board_kit.h"
#include "support/machine_look.h"
#include "support/sound_round_trip.h"
#include "support/temp_dir.h"

namespace {

// Boards whose reset leaves some of their state as it was, so that a reset after other
// writes need not bring back the power-up mapping. Name the board and the state it keeps.
struct reset_exemption {
    uint8_t mapper;
    const char* reason;
};
const std::vector<reset_exemption> kResetKeepsState = {
    {41, "the outer register (PRG bank, inner CHR enable, CHR bank bits 2-3) is not cleared by a reset"},
    {230, "every reset flips the game set, so the next reset maps the other set's pages"},
};

const char* reset_exemption_for(uint8_t mapper) {
    for (const reset_exemption& e : kResetKeepsState)
        if (e.mapper == mapper) return e.reason;
    return nullptr;
}

struct cart_size {
    const char* name;
    int prg_16k;
    int chr_8k;  // 0: CHR RAM
};
// The odd size has a PRG and a CHR ROM that are not powers of two.
const cart_size kSizes[] = {
    {"32k_chr_rom", 2, 1},     {"32k_chr_ram", 2, 0},   {"128k_chr_rom", 8, 16}, {"128k_chr_ram", 8, 0},
    {"512k_chr_rom", 32, 32}, {"512k_chr_ram", 32, 0}, {"48k_chr_rom", 3, 3},   {"48k_chr_ram", 3, 0},
};

constexpr int kWrites = 3000;
constexpr int kWritesPerFrame = 250;

// Register-like writes: bursts on one address (serial ports), addresses with few low
// bits (most decoders), anywhere in $4018-$FFFF, small values and any byte.
kit::write_list random_writes(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    kit::write_list out;
    uint16_t address = 0x8000;
    for (int i = 0; i < count; ++i) {
        const uint32_t r = rng();
        if ((r & 3) != 0 || i == 0) {
            const uint32_t a = rng();
            switch ((r >> 2) & 3) {
            case 0: address = static_cast<uint16_t>(0x4018 + a % (0x10000 - 0x4018)); break;
            case 1: address = static_cast<uint16_t>(0x8000 | (a & 0xF00F)); break;
            case 2: address = static_cast<uint16_t>(0x6000 | (a & 0x1F0F)); break;
            default: address = static_cast<uint16_t>(0x4000 | (a & 0x1F0F) | 0x0018); break;
            }
        }
        const uint32_t v = rng();
        const uint8_t value = (v & 0x100) ? static_cast<uint8_t>(v & 0x1F) : static_cast<uint8_t>(v);
        out.push_back({address, value});
    }
    return out;
}

// Boards of which a loaded state cannot go on exactly like the machine that saved it.
// Name the board and what the state cannot bring back.
const std::vector<reset_exemption> kStateKeepsLess = {
};

const char* state_exemption_for(uint8_t mapper) {
    for (const reset_exemption& e : kStateKeepsLess)
        if (e.mapper == mapper) return e.reason;
    return nullptr;
}

// What a machine goes through between two looks at it: a register write, a read of the
// board's registers ($4018-$5FFF, or the hook of $6000-$7FFF), a scanline (its number
// counting through the frame, with vertical blank before line 241), a pattern fetch of
// the PPU (tiles $FD and $FE often, which latch boards watch), or now and then a whole
// frame of the machine: CPU, PPU, the board's lines and the sound.
struct step {
    enum kind : uint8_t { write, read, line, vblank, fetch, frame } what;
    uint16_t address;  // write, read, fetch; the line number for line
    uint8_t value;
};

std::vector<step> random_steps(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    const kit::write_list writes = random_writes(seed ^ 0x5EEDu, count);
    std::vector<step> out;
    int line = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t r = rng() % 100;
        if (r < 55) {
            out.push_back({step::write, writes[i].first, writes[i].second});
        } else if (r == 55 && rng() % 4 == 0) {
            out.push_back({step::frame, 0, 0});
        } else if (r < 90) {
            if (line == 241) out.push_back({step::vblank, 0, 0});
            out.push_back({step::line, static_cast<uint16_t>(line), 0});
            line = (line + 1) % 262;
        } else if (r < 95) {
            const uint32_t a = rng();
            const uint16_t address = (a & 0x10000) ? static_cast<uint16_t>(0x4018 + a % (0x6000 - 0x4018))
                                                   : static_cast<uint16_t>(0x6000 | (a & 0x1FFF));
            out.push_back({step::read, address, 0});
        } else {
            const uint32_t a = rng();
            const uint16_t tile = (a & 0x100) ? static_cast<uint16_t>(0xFD + ((a >> 9) & 1)) : static_cast<uint16_t>(a & 0xFF);
            out.push_back({step::fetch, static_cast<uint16_t>((a & 0x1000) | (tile << 4) | ((a >> 12) & 15)), 0});
        }
    }
    return out;
}

// The seed of this run: LUMIVEX_STATE_SEED when set, else a new one each run (printed
// with any failure, so it can be run again).
uint32_t state_run_seed() {
    static const uint32_t seed = [] {
        if (const char* s = std::getenv("LUMIVEX_STATE_SEED")) return static_cast<uint32_t>(std::strtoul(s, nullptr, 0));
        return static_cast<uint32_t>(std::random_device{}());
    }();
    return seed;
}

struct board_param {
    uint8_t mapper;
    const char* class_name;
};
void PrintTo(const board_param& p, std::ostream* os) { *os << "mapper " << int(p.mapper) << " (" << p.class_name << ")"; }

std::vector<board_param> every_board() {
    std::vector<board_param> out;
    for (const kit::listed_board& b : kit::listed_boards()) out.push_back({b.number, b.class_name});
    return out;
}

class EveryBoard : public ::testing::TestWithParam<board_param> {
protected:
    uint8_t mapper() const { return GetParam().mapper; }
    size_t board_size() const { return kit::listed_board_for(mapper())->size; }
    kit::bytes image(const cart_size& s) const { return kit::board_image(mapper(), s.prg_16k, s.chr_8k); }
    uint32_t seed(const cart_size& s) const { return mapper() * 131u + static_cast<uint32_t>(s.prg_16k * 7 + s.chr_8k); }

    std::string visible(kit::board_rig& rig) const { return kit::visible_pages(rig.board(), rig.sram(), board_size()); }
    std::string visible(kit::machine_rig& rig) const {
        return kit::visible_pages(rig.board(), rig.nes().sram, board_size());
    }

    // The writes in frames: after every kWritesPerFrame writes one frame of scanlines
    // and vertical blank with background and sprites shown, so IRQ counters run.
    template <class Rig>
    void play(Rig& rig, NES_PPU& ppu, const kit::write_list& writes, const cart_size& s) {
        ppu.regs[1] = 0x18;
        for (size_t i = 0; i < writes.size(); ++i) {
            rig.write(writes[i].first, writes[i].second);
            if ((i + 1) % kWritesPerFrame == 0) {
                kit::drive_frames(rig.board(), 1);
                const std::string now = visible(rig);
                ASSERT_FALSE(kit::has_stray_page(now)) << s.name << " after write " << i << ": " << now;
            }
        }
    }
};

TEST_P(EveryBoard, PagesStayInsideTheirMemory) {
    for (const cart_size& s : kSizes) {
        SCOPED_TRACE(s.name);
        kit::board_rig rig(image(s));
        ASSERT_FALSE(kit::has_stray_page(visible(rig))) << "after reset: " << visible(rig);
        play(rig, rig.ppu(), random_writes(seed(s), kWrites), s);
    }
}

TEST_P(EveryBoard, ResetRestoresThePowerUpMapping) {
    if (const char* reason = reset_exemption_for(mapper())) GTEST_SKIP() << reason;
    for (const cart_size& s : kSizes) {
        SCOPED_TRACE(s.name);
        kit::board_rig rig(image(s));
        const std::string power_up = visible(rig);
        play(rig, rig.ppu(), random_writes(seed(s), kWrites), s);
        rig.reset();
        EXPECT_EQ(visible(rig), power_up);
    }
}

// The same writes and frames through NES::write_memory and through the bare rig.
TEST_P(EveryBoard, BareRigAndMachineAgree) {
    for (const cart_size& s : kSizes) {
        SCOPED_TRACE(s.name);
        const kit::write_list writes = random_writes(seed(s) + 1, kWrites / 2);
        std::vector<std::string> bare, machine;
        {
            kit::board_rig rig(image(s));
            bare.push_back(visible(rig));
            for (size_t from = 0; from < writes.size(); from += kWritesPerFrame) {
                const kit::write_list part(writes.begin() + from,
                                           writes.begin() + std::min(writes.size(), from + kWritesPerFrame));
                play(rig, rig.ppu(), part, s);
                bare.push_back(visible(rig));
            }
        }
        kit::machine_rig rig(image(s));
        machine.push_back(visible(rig));
        for (size_t from = 0; from < writes.size(); from += kWritesPerFrame) {
            const kit::write_list part(writes.begin() + from,
                                       writes.begin() + std::min(writes.size(), from + kWritesPerFrame));
            play(rig, *rig.nes().ppu, part, s);
            machine.push_back(visible(rig));
        }
        EXPECT_EQ(machine, bare);
    }
}

TEST_P(EveryBoard, StateRoundTripRestoresMappingAndBoardBytes) {
    for (const cart_size& s : kSizes) {
        SCOPED_TRACE(s.name);
        kit::machine_rig rig(image(s));
        play(rig, *rig.nes().ppu, random_writes(seed(s) + 2, kWrites / 2), s);
        const std::string saved = visible(rig);
        const auto bytes = kit::board_bytes(rig.board());
        ASSERT_TRUE(kit::save_reset_load(rig));
        EXPECT_EQ(visible(rig), saved);
        EXPECT_EQ(kit::board_bytes(rig.board()), bytes);
    }
}

// From a random point of a random run, save; the machine goes on for more steps. A
// fresh machine of the same image loads the state and takes the same steps. After every
// step both show the same pages and took the same IRQs, and register reads agree.
TEST_P(EveryBoard, LoadedStateGoesOnLikeTheMachineThatSavedIt) {
    if (const char* reason = state_exemption_for(mapper())) GTEST_SKIP() << reason;
    constexpr int kBefore = 1500, kAfter = 600, kRounds = 3;
    for (int round = 0; round < kRounds; ++round)
    for (const cart_size& s : kSizes) {
        const uint32_t run_seed = (state_run_seed() + round) ^ seed(s) * 2654435761u;
        SCOPED_TRACE(testing::Message() << s.name << " round " << round << ", LUMIVEX_STATE_SEED=" << state_run_seed());
        std::mt19937 rng(run_seed);
        const std::vector<step> steps = random_steps(run_seed, kBefore + kAfter);
        const size_t save_at = rng() % kBefore;
        kit::temp_dir dir;
        const std::string path = dir.file("state.ss0");

        // One look after each step: the visible pages, whether an IRQ was taken, and what a read
        // gave; after a frame, every 32 steps and at the end, the whole machine and the picture.
        auto run = [&](kit::machine_rig& rig, size_t from, size_t to) {
            std::vector<std::string> looks;
            for (size_t i = from; i < to; ++i) {
                const step& st = steps[i];
                int read = -1;
                bool irq = false;
                if (st.what == step::frame) {
                    rig.nes().emulate_frame(1);
                } else {
                    irq = kit::irq_taken_during([&] {
                        switch (st.what) {
                        case step::write: rig.write(st.address, st.value); break;
                        case step::read: {
                            const uint8_t v = rig.nes().read_memory(st.address);
                            if (st.address < 0x6000) read = v;
                            break;
                        }
                        case step::line: rig.board().on_scanline(st.address); break;
                        case step::vblank: rig.board().on_vblank(); break;
                        case step::fetch: rig.board().on_pattern_fetch(st.address); break;
                        case step::frame: break;
                        }
                    });
                }
                std::string look = std::to_string(i) + (irq ? " IRQ " : " ") +
                                   (read >= 0 ? "read " + std::to_string(read) + " " : "") + visible(rig);
                if (st.what == step::frame || i % 32 == 0 || i + 1 == to)
                    look += " | " + kit::machine_look(rig.nes(), board_size());
                if (st.what == step::frame)
                    look += " | picture " + kit::hash_text(rig.screen().buffer.data(), rig.screen().buffer.size());
                looks.push_back(look);
            }
            return looks;
        };

        std::vector<std::string> went_on;
        {
            kit::machine_rig a(image(s));
            a.nes().ppu->regs[1] = 0x18;
            run(a, 0, save_at);
            ASSERT_EQ(state_save_file(path.c_str(), &a.nes()), 1);
            went_on = run(a, save_at, steps.size());
        }
        kit::machine_rig b(image(s));
        ASSERT_EQ(state_load_file(path.c_str(), &b.nes()), 1);
        const std::vector<std::string> loaded = run(b, save_at, steps.size());
        for (size_t i = 0; i < loaded.size(); ++i)
            ASSERT_EQ(loaded[i], went_on[i]) << "saved after step " << save_at << ", the machine that loaded it parts at step "
                                             << save_at + i << " (" << int(steps[save_at + i].what) << " $" << std::hex
                                             << steps[save_at + i].address << " = $" << int(steps[save_at + i].value) << ")";
    }
}

// A script of kit::sound_round_trip in phrases: one op kind repeated 1 to 64 times (a
// run of frames with a DMC sample re-armed after each, as games that time themselves
// by its interrupt do all along, and so a quarter of the phrases; a burst of sound or
// board writes), with the save point at the end of a phrase.
std::vector<uint8_t> phrased_script(std::mt19937& rng, size_t ops) {
    std::vector<uint8_t> script(1);
    std::vector<size_t> phrase_ends;
    while ((script.size() - 1) / 4 < ops) {
        const uint32_t pick = rng() % 12;
        const uint8_t kind = static_cast<uint8_t>(pick < 8 ? pick : 5);
        const size_t n = 1 + rng() % 64;
        for (size_t i = 0; i < n && (script.size() - 1) / 4 < ops; ++i) {
            script.push_back(kind);
            for (int k = 0; k < 3; ++k) script.push_back(static_cast<uint8_t>(rng()));
        }
        phrase_ends.push_back((script.size() - 1) / 4);
    }
    script[0] = static_cast<uint8_t>(phrase_ends[rng() % phrase_ends.size()] % (ops + 1));
    return script;
}

// With sound on, a state saved anywhere in a run of sound and board writes, frames and
// re-armed DMC samples loads into a fresh machine, and that one goes on sample for sample
// and shows the same machine after every frame (kit::sound_round_trip). Two sizes of the
// eight, by the run's seed, in three rounds each.
TEST_P(EveryBoard, StateSavedWithSoundOnGoesOnSampleForSample) {
    constexpr size_t kOps = 240;
    for (int round = 0; round < 3; ++round) {
        const uint32_t pick = state_run_seed() + static_cast<uint32_t>(round) * 3;
        for (const cart_size& s : {kSizes[pick % 8], kSizes[(pick + 5) % 8]}) {
            const uint32_t run_seed = (state_run_seed() + round) ^ seed(s) * 2246822519u;
            SCOPED_TRACE(testing::Message() << s.name << " round " << round << ", LUMIVEX_STATE_SEED=" << state_run_seed());
            std::mt19937 rng(run_seed);
            const std::vector<uint8_t> script = phrased_script(rng, kOps);
            EXPECT_EQ(kit::sound_round_trip(image(s), script, mapper()), "");
        }
    }
}

// A state written before boards kept their whole field list holds zeros past each
// board's older layout: they are never taken as registers. Whatever those bytes hold,
// the load gives the same board.
TEST_P(EveryBoard, OlderStatesTakeNothingFromBytesTheirLayoutDidNotHold) {
    for (const cart_size& s : kSizes) {
        SCOPED_TRACE(s.name);
        kit::machine_rig rig(image(s));
        play(rig, *rig.nes().ppu, random_writes(seed(s) + 4, kWrites / 2), s);
        const std::string zeros = rig.folder() + "/older_zeros.ss0", other = rig.folder() + "/older_a5.ss0";
        ASSERT_EQ(state_save_file(zeros.c_str(), &rig.nes()), 1);
        ASSERT_EQ(state_save_file(other.c_str(), &rig.nes()), 1);
        ASSERT_TRUE(kit::make_state_older(zeros, rig.board(), 0));
        ASSERT_TRUE(kit::make_state_older(other, rig.board(), 0xA5));
        std::string loaded[2];
        for (int i = 0; i < 2; ++i) {
            rig.nes().reset();
            ASSERT_EQ(state_load_file((i ? other : zeros).c_str(), &rig.nes()), 1);
            const auto bytes = kit::board_bytes(rig.board());
            loaded[i] = visible(rig) + " | " + testing::PrintToString(bytes);
        }
        EXPECT_EQ(loaded[1], loaded[0]);
    }
}

// The state keeps page 3 and CHR-ROM name tables after the board's own bytes.
TEST_P(EveryBoard, BoardBytesStayBeforeTheStatesOwnTail) {
    for (const cart_size& s : kSizes) {
        SCOPED_TRACE(s.name);
        kit::machine_rig rig(image(s));
        play(rig, *rig.nes().ppu, random_writes(seed(s) + 3, kWrites / 2), s);
        std::array<uint8_t, 128> out;
        out.fill(0xA5);
        rig.board().save_state_bytes(out.data());
        for (size_t i = kBoardStateBytes; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << "byte " << i;
        // A longer list would lose its last fields without a word.
        board_state list = board_state::for_measure(kBoardStateBytes);
        rig.board().state_fields(list);
        EXPECT_FALSE(list.overflowed()) << list.size() << " bytes of fields";
    }
}

// All 256 numbers against the board list: a listed number opens in the machine and runs
// frames with its pages inside their memory; any other number fails the load with "error".
TEST(EveryMapperNumber, ListedNumbersRunAndOthersFailTheLoad) {
    const auto listed = supported_mapper_numbers();
    for (int n = 0; n < 256; ++n) {
        SCOPED_TRACE(n);
        const kit::bytes image = kit::board_image(n, 8, 16);
        if (std::find(listed.begin(), listed.end(), n) != listed.end()) {
            kit::machine_rig rig(image);
            ASSERT_EQ(rig.nes().rom->mapper_number, n);
            for (int frame = 0; frame < 3; ++frame) rig.nes().emulate_frame(1);
            const std::string visible =
                kit::visible_pages(rig.board(), rig.nes().sram, kit::listed_board_for(static_cast<uint8_t>(n))->size);
            EXPECT_FALSE(kit::has_stray_page(visible)) << visible;
            continue;
        }
        const char* failure = nullptr;
        try {
            kit::machine_rig rig(image);
        } catch (const char* e) {
            failure = e;
        }
        ASSERT_NE(failure, nullptr) << "an unlisted number loaded";
        EXPECT_STREQ(failure, "error");
    }
}

INSTANTIATE_TEST_SUITE_P(List, EveryBoard, ::testing::ValuesIn(every_board()),
                         [](const ::testing::TestParamInfo<board_param>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "mapper_%03d", info.param.mapper);
                             return std::string(name);
                         });

}  // namespace
