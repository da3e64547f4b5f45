// Every board family opens from a zip archive as from the plain image: one row a family,
// the archive holding a readme before the image. After the row's writes the plain image
// shows the row's pages, and the zipped one shows the same board and the same pages.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/board_kit.h"
#include "support/board_table.h"

namespace {

using kit::cat;
using kit::join;
using kit::R;
using kit::mmc3::bank;
using kit::mmc3::cmd;

struct zip_case {
    const char* label;
    int mapper;
    int prg_16k;
    int chr_8k;
    kit::write_list writes;
    std::string shows;  // a part of what the plain image shows: "class | PRG | CHR | name tables"
};
void PrintTo(const zip_case& c, std::ostream* os) { *os << c.label; }

// " | PRG | CHR | name tables", the end of what an image shows.
std::string pages(const std::string& prg, const std::string& chr, const std::string& nt) {
    return " | " + prg + " | " + chr + " | " + nt;
}

std::vector<zip_case> families() {
    const kit::write_list fme7 = {{0x8000, 9}, {0xA000, 3}, {0x8000, 2}, {0xA000, 9}};
    const kit::write_list m90 = {{0x8000, 1}, {0x8001, 2}, {0x8002, 3}, {0x8003, 4}, {0xB000, 8},
                                 {0xB001, 9}, {0xB002, 10}, {0xB003, 11}, {0xD000, 0x3B}};
    return {
        {"bandai", 16, 8, 16, {{0x8008, 3}, {0x6001, 5}, {0x8009, 0}}, "cart_mapper_016 | P6 P7 P14 P15 | V0 R5 "},
        {"cpu_cycle_irq", 18, 8, 16, {{0x8000, 3}, {0xA000, 5}, {0xF002, 1}}, "cart_mapper_018 | P3 P1 P14 P15 |"},
        {"konami_vrc1_vrc3_vrc7", 85, 8, 16, {{0x8008, 3}, {0xA010, 9}, {0xE000, 3}}, "P0 P3 P14 P15"},
        {"konami_vrc2_vrc4", 25, 8, 16, {{0x9001, 2}, {0x8000, 3}, {0xB000, 9}, {0xC00C, 1}, {0x9000, 2}},
         "P14 P1 P3 P15"},
        {"konami_vrc6", 26, 8, 16, {{0x8000, 3}, {0xD001, 9}, {0xB003, 0x2C}}, "P6 P7 P14 P15"},
        {"latch_4016_7fff", 243, 4, 8, {{0x4100, 5}, {0x4101, 1}, {0x4100, 6}, {0x4101, 2}, {0x4100, 7}, {0x4101, 1}},
         pages("P4 P5 P6 P7", R(40), kit::kVert)},
        {"line_timed_irq", 50, 8, 1, {{0x4020, 0x01}, {0x4120, 1}}, "cart_mapper_050 | P8 P9 P4 P11 |"},
        {"mapper_083", 83, 24, 32, {{0x8000, 0x12}, {0x8100, 0x31}, {0x8313, 0x21}},
         "cart_mapper_083 | P36 P37 P30 P31 | R0 R1 R2 R33 R4 R5 R6 R7 | N0 N0 N1 N1"},
        {"mapper_090", 90, 8, 32, m90, "cart_mapper_090 | P4 P3 P2 P1 | R0 R1 R2 R3 R4 R5 R6 R7 | R8 R9 R10 R11"},
        {"mmc1", 1, 8, 16, {{0xE000, 1}, {0xE000, 1}, {0xE000, 0}, {0xE000, 0}, {0xE000, 0}},
         "cart_mapper_001 | P6 P7 P14 P15 |"},
        {"mmc2_mmc4", 9, 8, 16, {{0xA000, 3}, {0xC000, 7}, {0xF000, 1}},
         pages("P3 P13 P14 P15", cat(R(28, 4), R(0, 4)), kit::kHorz)},
        {"mmc3", 4, 8, 16, bank(6, 3), "cart_mapper_004 | P3 P1 P14 P15 |"},
        {"mmc3_command_data", 189, 8, 16, join({{{0x4100, 0x10}}, cmd(0x47, 9), cmd(0x43, 0x33), {{0xA000, 0}}}),
         pages("P4 P9 P6 P7", R({0, 1, 2, 3, 4, 0x33, 6, 7}), kit::kVert)},
        {"mmc3_multicart", 44, 64, 128, join({{{0xA001, 2}}, bank(6, 3)}), "cart_mapper_044 | P35 P33 P46 P47 |"},
        {"mmc3_register_file", 119, 16, 8, join({bank(2, 0x41), bank(6, 3)}),
         "cart_mapper_119 | P3 P1 P30 P31 | R0 R1 R2 R3 V1 R5 R6 R7"},
        {"mmc5", 5, 16, 32, {{0x5114, 0x82}, {0x5127, 9}, {0x5105, 0x44}},
         pages("P2 P31 P31 P31", cat(R(0, 7), R({9})), "N0 N1 N0 N1")},
        {"multicart_address_latch_233", 233, 32, 0, {{0x8000, 0x25}},
         pages("P10 P11 P10 P11", kit::kRamPages, "N0 N0 N0 N1")},
        {"multicart_address_latch_228", 228, 96, 64, {{0x9880, 0x03}},
         pages("P132 P133 P134 P135", R(24), kit::kVert)},
        {"multicart_latch", 57, 8, 16, {{0x8800, 0x45}, {0x8001, 0x43}}, pages("P4 P5 P4 P5", R(64), kit::kVert)},
        {"multicart_latched_state_232", 232, 16, 0, {{0x9000, 0x08}, {0xC000, 0x02}},
         pages("P12 P13 P14 P15", kit::kRamPages, kit::kHorz)},
        {"multicart_latched_state_235", 235, 128, 0, {{0x8205, 0x00}},
         pages("P148 P149 P150 P151", kit::kRamPages, kit::kVert)},
        {"namco163", 19, 8, 16, {{0xE000, 3}, {0x8000, 0xE0}, {0xC000, 0x21}}, "cart_mapper_019 | P3 P1 P14 P15 | V0 R121 "},
        {"register_file", 82, 8, 16, {{0x7EF6, 2}, {0x7EF2, 9}, {0x7EFA, 0x0B}},
         pages("P2 P1 P14 P15", "R9 R1 R2 R3 R4 R5 R6 R7", kit::kHorz)},
        {"scanline_counter_irq", 64, 16, 32, join({cmd(6, 3), cmd(0x82, 0x21), {{0xA000, 0}}}),
         "cart_mapper_064 | P3 P31 P31 P31 |"},
        {"single_latch", 2, 8, 0, {{0x8000, 3}}, pages("P6 P7 P14 P15", kit::kRamPages, kit::kHorz)},
        {"sunsoft_fme7", 69, 8, 16, fme7, "cart_mapper_069 | P3 P1 P14 P15 | R0 R1 R9 "},
    };
}

class ZippedImage : public ::testing::TestWithParam<zip_case> {};

TEST_P(ZippedImage, OpensLikeThePlainOne) {
    const zip_case& c = GetParam();
    const auto opened = kit::open_plain_and_zipped(kit::board_image(c.mapper, c.prg_16k, c.chr_8k), c.writes);
    EXPECT_NE(opened.plain.find(c.shows), std::string::npos) << opened.plain;
    EXPECT_EQ(opened.zipped, opened.plain);
}

INSTANTIATE_TEST_SUITE_P(Families, ZippedImage, ::testing::ValuesIn(families()), kit::case_label<zip_case>);

}  // namespace
