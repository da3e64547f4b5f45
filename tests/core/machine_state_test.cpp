// A state holds the whole machine: saved between two frames and loaded into a fresh
// machine, a running game goes on exactly like the machine that never stopped. Each
// case runs a small program, cuts states at several frames, and checks what comes next
// in a fresh machine that loads each one: the whole machine after every frame, and
// what the program itself shows (an upload read back, interrupts counted, RAM banks
// the game switches between). A state of another game is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/cart_mapper.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "core/save_state.h"
#include "nes_fixture.h"
#include "save_test_kit.h"
#include "support/board_kit.h"
#include "support/capture_sound_mgr.h"
#include "support/machine_look.h"

namespace {

using kit::bytes;
using nes_test::prg32;

// What a fresh machine shows after each frame, from a state cut after frame `cut`.
struct cut_run {
    int cut;
    std::vector<std::string> looks;  // after frames cut + 1 ... frames
};

// Runs image for `frames` frames, saving a state after each cut frame; then each cut is
// loaded into a fresh machine that runs to the same last frame. Each frame's look is
// machine_look plus `extra` (what the program shows). Returns the reference looks of
// frames 1..frames and, per cut, the looks of the machine that loaded it.
struct cut_results {
    std::vector<std::string> reference;
    std::vector<cut_run> loaded;
};

// With sound on, each look also holds the frame's samples.
cut_results run_with_cuts(const bytes& image, int frames, const std::vector<int>& cuts,
                          const std::function<std::string(NES&)>& extra = {},
                          kit::machine_rig::sound sound = kit::machine_rig::sound::off) {
    kit::temp_dir states;
    cut_results out;
    auto look = [&](kit::machine_rig& rig) {
        std::string text = kit::machine_look(rig.nes()) + (extra ? " | " + extra(rig.nes()) : "");
        if (const capture_sound_mgr* pcm = rig.capture()) {
            const size_t block = pcm->block_bytes();
            if (pcm->bytes.size() < block) return text + " | no sound";
            text += " | pcm " + kit::hash_text(pcm->bytes.data() + pcm->bytes.size() - block, block);
        }
        return text;
    };
    {
        kit::machine_rig a(image, sound);
        for (int f = 1; f <= frames; ++f) {
            a.nes().emulate_frame(1);
            out.reference.push_back(look(a));
            for (int c : cuts) {
                if (c != f) continue;
                EXPECT_EQ(state_save_file(states.file("cut" + std::to_string(c)).c_str(), &a.nes()), 1);
            }
        }
    }
    for (int c : cuts) {
        kit::machine_rig b(image, sound);
        cut_run run{c, {}};
        std::string why;
        EXPECT_EQ(state_load_file(states.file("cut" + std::to_string(c)).c_str(), &b.nes(), &why), 1) << why;
        for (int f = c + 1; f <= frames; ++f) {
            b.nes().emulate_frame(1);
            run.looks.push_back(look(b));
        }
        out.loaded.push_back(run);
    }
    return out;
}

void expect_cuts_go_on(const cut_results& r) {
    for (const cut_run& run : r.loaded) {
        for (size_t i = 0; i < run.looks.size(); ++i) {
            const size_t frame = static_cast<size_t>(run.cut) + i;  // index into reference
            ASSERT_EQ(run.looks[i], r.reference[frame])
                << "cut after frame " << run.cut << ": the loaded machine parts at frame " << frame + 1;
        }
    }
}

// A mapper-0 image with CHR RAM around a 32 KB program.
bytes chr_ram_image(const prg32& program) {
    kit::ines img;
    img.prg = program.bytes;
    img.prg_16k = 2;
    img.chr_8k = 0;
    return kit::build_ines(img);
}

// Rendering off, the program fills pattern RAM through $2007 a byte at a time with
// delays, so the upload runs over some fifty frames, then reads 512 bytes of it back
// through $2007 into RAM $0300-$04FF. A load must carry the PPU's address, its write
// toggle and its read buffer, or the upload goes on elsewhere.
prg32 upload_program() {
    prg32 p;
    p.put(0x8000, {0x78,                    // SEI
                   0xA9, 0x00,              // LDA #0
                   0x8D, 0x00, 0x20,        // STA $2000: +1 steps
                   0x8D, 0x01, 0x20,        // STA $2001: rendering off
                   0x8D, 0x06, 0x20,        // STA $2006
                   0x8D, 0x06, 0x20,        // STA $2006: v = 0
                   0x85, 0x00, 0x85, 0x01,  // the 16-bit count in $00/$01
                   0xAA,                    // TAX
                   // $8014: upload
                   0x8E, 0x07, 0x20,        // STX $2007
                   0xE8,                    // INX
                   0xA0, 0x20, 0x88, 0xD0, 0xFD,  // LDY #$20; DEY; BNE
                   0xE6, 0x00, 0xD0, 0xF3,  // INC $00; BNE $8014
                   0xE6, 0x01, 0xA5, 0x01, 0xC9, 0x20, 0xD0, 0xEB,  // INC $01; LDA $01; CMP #$20; BNE $8014
                   // $8029: read back
                   0xA9, 0x00, 0x8D, 0x06, 0x20, 0x8D, 0x06, 0x20,  // v = 0
                   0xAD, 0x07, 0x20,        // LDA $2007: fills the buffer
                   0xA2, 0x00,              // LDX #0
                   // $8036
                   0xAD, 0x07, 0x20, 0x9D, 0x00, 0x03,  // LDA $2007; STA $0300,X
                   0xA0, 0x20, 0x88, 0xD0, 0xFD, 0xE8, 0xD0, 0xF2,
                   // $8044
                   0xAD, 0x07, 0x20, 0x9D, 0x00, 0x04,  // LDA $2007; STA $0400,X
                   0xA0, 0x20, 0x88, 0xD0, 0xFD, 0xE8, 0xD0, 0xF2,
                   // $8052
                   0x4C, 0x52, 0x80});
    p.put(0x9000, {0x40});
    p.vectors(0x9000, 0x8000, 0x9000);
    return p;
}

TEST(MachineState, AVramUploadGoesOnAtItsAddressAfterALoad) {
    const bytes image = chr_ram_image(upload_program());
    std::vector<int> cuts;
    for (int c = 2; c <= 56; c += 3) cuts.push_back(c);
    const cut_results r = run_with_cuts(image, 60, cuts, [](NES& n) {
        // What the program read back, which is the upload's first 512 bytes when all went well.
        bool right = true;
        for (int i = 0; i < 512; ++i) right = right && n.ram[0x300 + i] == uint8_t(i);
        return std::string("read back ") + (right ? "right" : "wrong");
    });
    ASSERT_NE(r.reference.back().find("read back right"), std::string::npos);
    expect_cuts_go_on(r);
}

// The program turns the APU's frame interrupt on at power-on and counts the interrupts
// in $11; a load must keep $4017, or they stop.
TEST(MachineState, TheFrameInterruptGoesOnAfterALoad) {
    prg32 p = nes_test::idle_program();
    p.put(0x8000, {0x78, 0xA9, 0x00, 0x8D, 0x17, 0x40, 0x58, 0x4C, 0x07, 0x80});  // SEI; $4017 = 0; CLI; loop
    const cut_results r = run_with_cuts(chr_ram_image(p), 60, {5, 20, 41},
                                        [](NES& n) { return "interrupts " + std::to_string(n.ram[0x11]); });
    ASSERT_NE(r.reference.back().find("interrupts 60"), std::string::npos) << r.reference.back();
    expect_cuts_go_on(r);
}

// With sound on, a one-byte DMC sample ends in every frame, and the interrupt handler
// re-arms it through $4015 alone (no $4010 write to restart the byte timer) and moves a
// pulse's pitch by the interrupts it counted in $11. States cut early and late load, and
// the machine, its sound and the interrupts go on as in the run that never stopped.
TEST(MachineState, ADmcSampleReArmedFromItsInterruptGoesOnAfterALoad) {
    prg32 p;
    const std::vector<std::pair<uint16_t, uint8_t>> writes = {
        {0x4017, 0x40},  // no frame interrupt
        {0x4010, 0x8F},  // DMC interrupt on, 432 cycles a byte
        {0x4011, 0x40}, {0x4012, 0x00}, {0x4013, 0x00},  // one byte at $C000
        {0x4015, 0x11},  // pulse 1 and the DMC on
        {0x4000, 0xBF}, {0x4002, 0x80}, {0x4003, 0x01},  // constant volume, length halted
    };
    std::vector<uint8_t> code = {0x78, 0xA2, 0xFF, 0x9A};  // SEI; LDX #$FF; TXS
    for (const auto& [a, v] : writes) code.insert(code.end(), {0xA9, v, 0x8D, uint8_t(a), uint8_t(a >> 8)});
    const uint16_t idle = static_cast<uint16_t>(0x8000 + code.size() + 1);
    code.insert(code.end(), {0x58, 0x4C, uint8_t(idle), uint8_t(idle >> 8)});  // CLI; JMP to itself
    for (size_t i = 0; i < code.size(); ++i) p.bytes[i] = code[i];
    // INC $11; LDA $11; STA $4002; LDA #$11; STA $4015; RTI
    p.put(0x9100, {0xE6, 0x11, 0xA5, 0x11, 0x8D, 0x02, 0x40, 0xA9, 0x11, 0x8D, 0x15, 0x40, 0x40});
    p.put(0x9200, {0x40});
    p.put(0xC000, {0xA5});
    p.vectors(0x9200, 0x8000, 0x9100);
    constexpr int kFrames = 160;
    const cut_results r = run_with_cuts(
        chr_ram_image(p), kFrames, {10, 60, 150}, [](NES& n) { return "interrupts " + std::to_string(n.ram[0x11]); },
        kit::machine_rig::sound::on);
    ASSERT_NE(r.reference.back().find("interrupts " + std::to_string(kFrames - 1)), std::string::npos)
        << "one interrupt a frame from the first frame's end: " << r.reference.back();
    expect_cuts_go_on(r);
}

// An MMC3 scanline interrupt arrives while the program switches the I flag on and off
// every few cycles, so which interrupts are taken (counted in $11) depends on the exact
// cycle the CPU stands at: a load must keep the frame's cycle position.
TEST(MachineState, BoardInterruptsAreTakenOnTheSameCyclesAfterALoad) {
    bytes prg(0x8000, 0xEA);
    const bytes code = {0x78, 0xA9, 0x10, 0x8D, 0x00, 0xC0, 0x8D, 0x01, 0xC0, 0x8D, 0x01, 0xE0,  // latch 16, enable
                        0xA9, 0x08, 0x8D, 0x01, 0x20,                                          // background on
                        0x58,                                                                  // CLI
                        // $E012: SEI, five NOPs, CLI, seven NOPs, again
                        0x78, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0x58, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,
                        0x4C, 0x12, 0xE0};
    std::copy(code.begin(), code.end(), prg.begin() + 0x6000);
    const bytes irq = {0x8D, 0x00, 0xE0, 0x8D, 0x01, 0xE0, 0xE6, 0x11, 0x40};  // acknowledge, enable, count
    std::copy(irq.begin(), irq.end(), prg.begin() + 0x6030);
    prg[0x6040] = 0x40;
    const bytes vectors = {0x40, 0xE0, 0x00, 0xE0, 0x30, 0xE0};
    std::copy(vectors.begin(), vectors.end(), prg.begin() + 0x7FFA);
    kit::ines img;
    img.prg = prg;
    img.prg_16k = 2;
    img.chr_8k = 1;
    img.mapper = 4;
    const cut_results r = run_with_cuts(kit::build_ines(img), 40, {3, 10, 27},
                                        [](NES& n) { return "interrupts " + std::to_string(n.ram[0x11]); });
    expect_cuts_go_on(r);
}

// Battery RAM beyond the 8 KB window: banks the game switched away from come back from
// the state, not from the newer ".sav", and the next save writes what the state had.
TEST(MachineState, BatteryRamBanksOutsideTheWindowComeBack) {
    struct ram_case {
        const char* what;
        int mapper;
        uint32_t crc;
        std::vector<int> banks;
        std::function<kit::write_list(int)> select;  // shows bank b at $6000
        kit::write_list setup;
    };
    const auto mmc5_bank = [](int b) { return kit::write_list{{0x5113, uint8_t(b)}}; };
    const auto mmc1_half = [](int b) {
        kit::write_list w;
        for (int i = 0; i < 5; ++i) w.push_back({0xBFFF, uint8_t(b)});
        return w;
    };
    const ram_case cases[] = {
        {"MMC5 with 32 KB", 5, 0xF4120E58, {0, 1, 2, 3}, mmc5_bank, {{0x5102, 2}, {0x5103, 1}}},
        {"MMC5 with two 8 KB chips", 5, 0x2B548D75, {0, 4}, mmc5_bank, {{0x5102, 2}, {0x5103, 1}}},
        {"MMC1 with 16 KB", 1, 0xB8747ABF, {0, 1}, mmc1_half, {}},
    };
    for (const ram_case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::program_folder_scope folder;
        kit::temp_dir states;
        const std::string state = states.file("game.ss0");
        const bytes image = kit::board_image(c.mapper, 8, 8, 0x02, c.crc);
        auto fill = [&](kit::machine_rig& rig, uint8_t base) {
            for (int b : c.banks) {
                kit::apply(rig, c.select(b));
                rig.write(0x6000, uint8_t(base + b));
                rig.write(0x7FFF, uint8_t(base + 0x40 + b));
            }
        };
        {
            kit::machine_rig a(image, "game.nes");
            kit::apply(a, c.setup);
            fill(a, 0x10);
            ASSERT_EQ(state_save_file(state.c_str(), &a.nes()), 1);
            fill(a, 0x80);  // newer progress, which reaches the ".sav"
        }
        {
            kit::machine_rig b(image, "game.nes");
            ASSERT_EQ(state_load_file(state.c_str(), &b.nes()), 1);
            for (int bank : c.banks) {
                kit::apply(b, c.select(bank));
                EXPECT_EQ(b.nes().read_memory(0x6000), 0x10 + bank) << "bank " << bank;
                EXPECT_EQ(b.nes().read_memory(0x7FFF), 0x50 + bank) << "bank " << bank;
            }
        }
        const auto sav = save_test::read_file(folder.save_file("game.sav"));
        ASSERT_TRUE(sav);
        for (int bank : c.banks) {
            const size_t at = size_t(c.banks.size() == 2 && bank ? 1 : bank) * 0x2000;
            ASSERT_GT(sav->size(), at);
            EXPECT_EQ((*sav)[at], 0x10 + bank) << "bank " << bank;
        }
    }
}

// Mapper 4's 8 KB of board RAM at $4000-$5FFF comes back.
TEST(MachineState, BoardRamComesBack) {
    kit::temp_dir states;
    const std::string state = states.file("game.ss0");
    const bytes image = kit::board_image(4, 8, 8);
    {
        kit::machine_rig a(image);
        for (uint16_t at = 0x4020; at < 0x6000; at += 37) a.write(at, uint8_t(at * 7));
        ASSERT_EQ(state_save_file(state.c_str(), &a.nes()), 1);
        for (uint16_t at = 0x4020; at < 0x6000; at += 37) a.write(at, 0);
    }
    kit::machine_rig b(image);
    ASSERT_EQ(state_load_file(state.c_str(), &b.nes()), 1);
    for (uint16_t at = 0x4020; at < 0x6000; at += 37) ASSERT_EQ(b.nes().read_memory(at), uint8_t(at * 7)) << at;
}

// Music on the console's channels (a pulse with a decaying envelope and a length, the
// triangle) and on a VRC6 board's pulse and saw, whose pitch the NMI handler moves every
// frame: after a load into a fresh machine, the sound of every following frame is the
// sound of the machine that never stopped.
TEST(MachineState, TheMusicPlaysOnAfterALoad) {
    prg32 p;
    p.put(0x8000, {0x78, 0xA2, 0xFF, 0x9A});  // SEI; LDX #$FF; TXS
    const uint16_t writes[][2] = {{0x4015, 0x0F}, {0x4000, 0x8F}, {0x4002, 0xC0}, {0x4003, 0xF8}, {0x4008, 0xFF},
                                  {0x400A, 0x80}, {0x400B, 0x08}, {0x9000, 0x7F}, {0x9001, 0x80}, {0x9002, 0x81},
                                  {0xB000, 0x20}, {0xB001, 0x40}, {0xB002, 0x80}, {0x2000, 0x80}};
    uint16_t at = 0x8004;
    for (const auto& w : writes) {
        p.put(at, {0xA9, uint8_t(w[1]), 0x8D, uint8_t(w[0]), uint8_t(w[0] >> 8)});  // LDA #v; STA a
        at += 5;
    }
    p.put(at, {0x4C, uint8_t(at), uint8_t(at >> 8)});  // JMP to itself
    p.put(0x9100, {0xE6, 0x10, 0xA5, 0x10, 0x8D, 0x01, 0x90, 0x8D, 0x02, 0x40, 0x40});  // the NMI: pitches move
    p.vectors(0x9100, 0x8000, 0x910A);
    kit::ines img;
    img.prg = p.bytes;
    img.prg_16k = 2;
    img.chr_8k = 1;
    img.mapper = 24;
    kit::temp_dir dir;
    const std::string game = dir.write("music.nes", kit::build_ines(img));
    kit::test_screen screen;
    constexpr int kFrames = 40;
    for (int cut : {4, 17, 31}) {
        SCOPED_TRACE(cut);
        const std::string state = dir.file("cut.ss0");
        std::vector<uint8_t> went_on;
        {
            capture_sound_mgr sound(44100, 16);
            NES a(game.c_str(), &screen, &sound);
            for (int f = 0; f < cut; ++f) a.emulate_frame(0);
            ASSERT_EQ(state_save_file(state.c_str(), &a), 1);
            const size_t from = sound.bytes.size();
            for (int f = cut; f < kFrames; ++f) a.emulate_frame(0);
            went_on.assign(sound.bytes.begin() + static_cast<long>(from), sound.bytes.end());
        }
        capture_sound_mgr sound(44100, 16);
        NES b(game.c_str(), &screen, &sound);
        std::string why;
        ASSERT_EQ(state_load_file(state.c_str(), &b, &why), 1) << why;
        for (int f = cut; f < kFrames; ++f) b.emulate_frame(0);
        ASSERT_FALSE(went_on.empty());
        EXPECT_TRUE(sound.bytes == went_on) << "the sound after the load differs";
        int32_t peak = 0;
        for (int32_t v : sound.levels()) peak = std::max(peak, v < 0 ? -v : v);
        EXPECT_GT(peak, 2000);  // and it is music, not silence
    }
}

// A state records its game: another game's state is refused and changes nothing, so
// the next ".sav" is still this game's. A state from before states recorded their game
// still loads as it did.
TEST(MachineState, AStateOfAnotherGameIsRefused) {
    kit::program_folder_scope folder;
    kit::temp_dir states;
    const std::string other = states.file("other.ss0"), older = states.file("older.ss0");
    prg32 a_prg = nes_test::idle_program();
    prg32 b_prg = nes_test::idle_program();
    b_prg.put(0xA000, {0x42});  // another game of the same size and board
    kit::ines img;
    img.prg_16k = 2;
    img.chr_8k = 0;
    img.flags6 = 0x02;
    img.prg = a_prg.bytes;
    const bytes game_a = kit::build_ines(img);
    img.prg = b_prg.bytes;
    const bytes game_b = kit::build_ines(img);
    {
        kit::machine_rig a(game_a, "a.nes");
        for (int f = 0; f < 3; ++f) a.nes().emulate_frame(1);
        a.write(0x6000, 0xAA);
        ASSERT_EQ(state_save_file(other.c_str(), &a.nes()), 1);
        ASSERT_EQ(state_save_file(older.c_str(), &a.nes()), 1);
        ASSERT_TRUE(kit::strip_state_extensions(older));
    }
    {
        kit::machine_rig b(game_b, "b.nes");
        for (int f = 0; f < 5; ++f) b.nes().emulate_frame(1);
        b.write(0x6000, 0xBB);
        const std::string look = kit::machine_look(b.nes());
        std::string why;
        EXPECT_EQ(state_load_file(other.c_str(), &b.nes(), &why), 0);
        EXPECT_EQ(why, "it was saved by another game");
        EXPECT_EQ(kit::machine_look(b.nes()), look);
    }
    auto sav = save_test::read_file(folder.save_file("b.sav"));
    ASSERT_TRUE(sav);
    EXPECT_EQ((*sav)[0], 0xBB);

    kit::machine_rig b(game_b, "b.nes");
    EXPECT_EQ(state_load_file(older.c_str(), &b.nes()), 1);
    EXPECT_EQ(b.nes().sram[0], 0xAA);
}

}  // namespace
