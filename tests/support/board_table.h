#pragma once
// A board's test as tables: each row an image, writes, and what the pages show then
// (or when the IRQ fires). One line turns a table into one test per row:
//
//   std::vector<kit::board_case> cases() {
//       return {
//           // label, mapper, 16 KB PRG units, 8 KB CHR units (0 = CHR RAM), writes, PRG, CHR, name tables
//           {"m2_bank3", 2, 8, 0, {{0x8000, 3}}, "P6 P7 P14 P15", kit::kRamPages, kit::kHorz},
//           {"m70_hv", 70, 8, 16, {{0x8000, 0x80}}, "P0 P1 P14 P15", kit::R(0), kit::kHorz, 0x01, 0xa59ca2ef},
//       };
//   }
//   KIT_BOARD_TABLE(SingleLatchBoard, cases());
//
// A state's row: writes, a state saved, a fresh machine that loads it, and a board_case
// of the writes after the load and what the pages show then:
//   {{{0x8800, 0x45}}, {"m57_state", 57, 8, 16, {{0x8000, 0x41}}, "P4 P5 P4 P5", kit::R(48), kit::kVert}}
//   KIT_STATE_TABLE(MulticartLatchState, state_cases());
//
// The inspector strings are those of support/board_kit.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/board_kit.h"

namespace kit {

struct board_case {
    const char* label;  // the test's name: letters, digits and '_'
    int mapper;
    int prg_16k;
    int chr_8k;             // 0: CHR RAM
    write_list writes;
    std::string prg;        // $8000 $A000 $C000 $E000
    std::string chr;        // pattern pages 0-7
    std::string nt;         // name tables $2000 $2400 $2800 $2C00
    uint8_t flags6 = 0;     // header byte 6, bits 0-3
    std::optional<uint32_t> crc = std::nullopt;  // forged PRG CRC for CRC-keyed variants
    std::string prg6 = {};  // when given: $6000-$E000 instead of prg
};

// Builds the row's image on the bare rig, applies its writes and checks the three maps.
void expect_mapping(const board_case& c);

struct state_case {
    write_list before_save;  // on the machine that saves
    board_case then;         // the image; the writes after the load into a fresh machine; the maps
};

// Machine A takes the row's first writes and saves a state; a fresh machine B of the
// same image loads it, takes the row's board_case writes and must show its three maps.
void expect_state_goes_on(const state_case& c);
inline void PrintTo(const state_case& c, std::ostream* os) { *os << c.then.label; }

// The frame and line of one IRQ, counted from the first frame driven.
struct frame_line {
    int frame;
    int line;
    bool operator==(const frame_line& o) const { return frame == o.frame && line == o.line; }
};
void PrintTo(const frame_line& f, std::ostream* os);

struct irq_case {
    const char* label;
    int mapper;
    int prg_16k;
    int chr_8k;
    write_list writes;             // after reset, before the first frame
    int frames;                    // whole frames of on_scanline (0-261) and on_vblank
    std::vector<frame_line> fires; // the first IRQs taken, in order
    int total = -1;                // when 0 or more: the number of IRQs in all the frames
    uint8_t shown = 0x18;          // the PPU's $2001: background and sprites on
    uint8_t flags6 = 0;
    std::optional<uint32_t> crc = std::nullopt;
};

// Builds the row's image on the bare rig, applies its writes, drives its frames with
// the CPU's I flag clear and checks the IRQs it took.
void expect_irqs(const irq_case& c);

// gtest's name for a row: its label.
template <class Case>
std::string case_label(const ::testing::TestParamInfo<Case>& info) {
    return info.param.label;
}
inline std::string state_case_label(const ::testing::TestParamInfo<state_case>& info) { return info.param.then.label; }

}  // namespace kit

// One test per row of a std::vector<kit::board_case> (or kit::irq_case), named by the row's label.
#define KIT_BOARD_TABLE(suite, rows)                                              \
    class suite : public ::testing::TestWithParam<kit::board_case> {};            \
    TEST_P(suite, Mapping) { kit::expect_mapping(GetParam()); }                   \
    INSTANTIATE_TEST_SUITE_P(Table, suite, ::testing::ValuesIn(rows), kit::case_label<kit::board_case>)

#define KIT_STATE_TABLE(suite, rows)                                              \
    class suite : public ::testing::TestWithParam<kit::state_case> {};            \
    TEST_P(suite, GoesOnAfterLoad) { kit::expect_state_goes_on(GetParam()); }     \
    INSTANTIATE_TEST_SUITE_P(Table, suite, ::testing::ValuesIn(rows), kit::state_case_label)

#define KIT_IRQ_TABLE(suite, rows)                                                \
    class suite : public ::testing::TestWithParam<kit::irq_case> {};              \
    TEST_P(suite, Irqs) { kit::expect_irqs(GetParam()); }                         \
    INSTANTIATE_TEST_SUITE_P(Table, suite, ::testing::ValuesIn(rows), kit::case_label<kit::irq_case>)
