#pragma once
// Small pieces for driving the whole machine in tests: the kit's iNES images written
// to a temporary folder, a 32 KB PRG with hand-assembled 6502 code, a screen
// manager with its own frame buffer, and a board stand-in that records every
// call the machine makes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/cart_mapper.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "core/screen_mgr.h"
#include "core/settings.h"
#include "core/sound_mgr.h"
#include "support/board_kit.h"
#include "support/test_screen.h"
#include "support/temp_dir.h"

namespace nes_test {

using kit::temp_dir;

// 32 KB of PRG mapped at $8000-$FFFF, filled with NOPs, with the three vectors.
struct prg32 {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x8000, 0xEA);

    prg32& put(uint16_t address, std::initializer_list<uint8_t> code) {
        size_t at = address - 0x8000u;
        for (uint8_t b : code) bytes.at(at++) = b;
        return *this;
    }
    prg32& vectors(uint16_t nmi, uint16_t reset, uint16_t irq) {
        put(0xFFFA, {uint8_t(nmi), uint8_t(nmi >> 8), uint8_t(reset), uint8_t(reset >> 8), uint8_t(irq),
                     uint8_t(irq >> 8)});
        return *this;
    }
};

// Reset at $8000: CLI; JMP $8001. NMI at $9000: INC $10; RTI. IRQ at $9100:
// INC $11; RTI. The handlers count into RAM.
inline prg32 idle_program(bool enable_irq = true) {
    prg32 p;
    if (enable_irq)
        p.put(0x8000, {0x58, 0x4C, 0x01, 0x80});
    else
        p.put(0x8000, {0xEA, 0x4C, 0x01, 0x80});
    p.put(0x9000, {0xE6, 0x10, 0x40});
    p.put(0x9100, {0xE6, 0x11, 0x40});
    p.vectors(0x9000, 0x8000, 0x9100);
    return p;
}

// The machine tests' cartridge: mapper 0, the program in 32 KB of PRG, 8 KB of zero CHR.
inline kit::ines program_image(const prg32& program = idle_program()) {
    kit::ines img;
    img.prg = program.bytes;
    img.chr = kit::bytes{};
    return img;
}

using kit::test_screen;

// A null sound manager that counts its resets and moves its position on demand.
class test_sound : public null_sound_mgr {
public:
    int resets = 0;
    int position = 0;
    void reset() override { ++resets; }
    int get_position() override { return position; }
};

// One call the machine made into the board.
struct board_call {
    enum kind_t {
        reset,
        read_4018,
        hook_4000,
        write_8000,
        write_4018,
        write_6000,
        hook_6000,
        scanline,
        vblank,
    } kind;
    int arg = 0;       // address or line
    int value = 0;     // written value
    // Machine state seen at the call.
    uint8_t status = 0;       // PPU $2002
    uint8_t nmi_count = 0;    // RAM $10 (idle_program's NMI handler)
    uint8_t irq_count = 0;    // RAM $11 (idle_program's IRQ handler)
    int32_t executed = 0;     // NES::executed_cycles
    float ideal = 0.0f;       // NES::ideal_cycles

    bool operator==(const board_call& o) const { return kind == o.kind && arg == o.arg && value == o.value; }
};

inline void PrintTo(const board_call& c, std::ostream* os) {
    static const char* const names[] = {"reset",      "read_4018", "hook_4000", "write_8000", "write_4018",
                                        "write_6000", "hook_6000", "scanline",  "vblank"};
    *os << names[c.kind] << "(" << std::hex << c.arg << ", " << c.value << std::dec << ")";
}

// The stand-in board: maps 32 KB PRG and the first 8 KB of CHR at reset, and
// records every operation.
class recording_board : public cart_mapper {
public:
    std::vector<board_call> calls;
    bool record_scanlines = true;

    void reset() override {
        set_prg_pages_8000(0, 1, 2, 3);
        if (chr_page_count) set_chr_pages(0, 1, 2, 3, 4, 5, 6, 7);
        note(board_call::reset);
    }
    uint8_t read_4018_5fff(uint16_t a) override {
        note(board_call::read_4018, a);
        return static_cast<uint8_t>(0xA0 ^ (a & 0xFF));
    }
    void write_4000_4017_hook(uint16_t a, uint8_t v) override { note(board_call::hook_4000, a, v); }
    void write_8000_ffff(uint16_t a, uint8_t v) override { note(board_call::write_8000, a, v); }
    void write_4018_5fff(uint16_t a, uint8_t v) override { note(board_call::write_4018, a, v); }
    void write_6000_7fff(uint16_t a, uint8_t v) override { note(board_call::write_6000, a, v); }
    void read_6000_7fff_hook(uint16_t a) override { note(board_call::hook_6000, a); }
    void on_scanline(int line) override {
        if (record_scanlines) note(board_call::scanline, line);
    }
    void on_vblank() override { note(board_call::vblank); }

    // The frame loop's own calls: scanlines and vertical blank.
    std::vector<board_call> frame_calls() const {
        std::vector<board_call> out;
        for (const auto& c : calls)
            if (c.kind == board_call::scanline || c.kind == board_call::vblank) out.push_back(c);
        return out;
    }
    std::vector<board_call> of(board_call::kind_t k) const {
        std::vector<board_call> out;
        for (const auto& c : calls)
            if (c.kind == k) out.push_back(c);
        return out;
    }

private:
    void note(board_call::kind_t k, int arg = 0, int value = 0) {
        board_call c{k, arg, value};
        if (nes) {
            c.status = nes->ppu->regs[2];
            c.nmi_count = nes->ram[0x10];
            c.irq_count = nes->ram[0x11];
            c.executed = nes->executed_cycles;
            c.ideal = nes->ideal_cycles;
        }
        calls.push_back(c);
    }
};

// Replaces the machine's board with a fresh board of type B (base fields set,
// reset not run) and returns it.
template <class B>
B* swap_board(NES& nes) {
    delete nes.mapper;
    B* b = new B();
    b->attach(&nes, nes.rom, nes.ppu);
    nes.mapper = b;
    return b;
}

// A machine on a freshly written image. The screen and sound managers live
// beside it and outlive it.
struct machine {
    temp_dir dir;
    test_screen screen{0xEE};  // no palette index: a pixel no frame wrote stands out
    test_sound sound;
    std::unique_ptr<NES> nes;

    explicit machine(const kit::ines& image, const std::string& name = "game.nes",
                     battery_failure_sink on_battery_failure = nullptr) {
        const std::string path = dir.write(name, kit::build_ines(image));
        nes = std::make_unique<NES>(path.c_str(), &screen, &sound, std::move(on_battery_failure));
    }
    // The recording board in place of the real one, reset like a power-on.
    recording_board* with_recorder() {
        recording_board* b = swap_board<recording_board>(*nes);
        nes->reset();
        b->calls.clear();
        return b;
    }
};

// Restores a settings field when the test ends.
template <class T>
class setting_scope {
public:
    setting_scope(T& field, T value) : field_(field), old_(field) { field_ = value; }
    ~setting_scope() { field_ = old_; }

private:
    T& field_;
    T old_;
};

}  // namespace nes_test
