// The log-domain volume tables shared by the expansion chips.
#include "core/ext_log_tables.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/chip_kit.h"

namespace {

class ExtLogTables : public chip_kit::ChipRig {};

// Entries hold twice the log in 1/4096-octave steps below full scale at 64, bit 0 being the sign:
// 32 is one octave down, 2 x 4096 = 8192.
TEST_F(ExtLogTables, BuiltByTheFirstResetWithTheirAnchorValues) {
    EXPECT_TRUE(g_log_tables_built);
    EXPECT_EQ(g_lin_to_log[0], 0x1E000u);
    EXPECT_EQ(g_lin_to_log[64], 0u);
    EXPECT_EQ(g_lin_to_log[32], 8192u);
    EXPECT_EQ(g_lin_to_log[16], 16384u);
    EXPECT_EQ(g_lin_to_log[1], 49152u);
    EXPECT_EQ(g_lin_to_log[48], 2u * 1699u);  // trunc((6 - log2 48) x 4096)
    EXPECT_EQ(ext_lin_to_log(-64), 1u);
    EXPECT_EQ(ext_lin_to_log(-32), 8193u);
    EXPECT_EQ(ext_lin_to_log(0), 0x1E000u);

    // Index/4096 is an octave fraction below 2^30; the table must fall strictly.
    EXPECT_EQ(g_exp_table[0], 1u << 30);
    EXPECT_EQ(g_exp_table[2048], 759250124u);  // trunc(2^29.5)
    EXPECT_EQ(g_exp_table[4095], static_cast<uint32_t>(std::pow(2.0, 30.0 - 4095.0 / 4096.0)));
    for (int i = 1; i < 4096; ++i) ASSERT_LT(g_exp_table[i], g_exp_table[i - 1]) << i;
}

// Bit 0 is the sign; value >> 13 gives whole octaves added to k, bits 1-12 pick the exp-table
// entry.
TEST_F(ExtLogTables, ConversionShiftsSignsAndCutsOff) {
    EXPECT_EQ(ext_log_to_lin(0, 0), 1 << 30);
    EXPECT_EQ(ext_log_to_lin(1, 0), -(1 << 30));
    EXPECT_EQ(ext_log_to_lin(8192, 0), 1 << 29);           // one octave down
    EXPECT_EQ(ext_log_to_lin(8192 + 4096, 8), 759250124 >> 9);  // 1.5 octaves down, k = 8
    // 23 octaves + 7 reaches the cutoff 30: silence; 22 + 7 = 29 leaves 2^30 >> 29 = 2.
    EXPECT_EQ(ext_log_to_lin(23u << 13, 7, 30), 0);        // shift 30: cut off
    EXPECT_EQ(ext_log_to_lin(22u << 13, 7, 30), 2);
    EXPECT_EQ(ext_log_to_lin(31u << 13, 0), 0);
    EXPECT_EQ(ext_log_to_lin(32u << 13, 0), 0) << "a shift of 32 or more is silence";
    EXPECT_EQ(ext_log_to_lin(0xFFFFFFFFu, 9), 0);
}

}  // namespace
