// The exponential and linear-to-log tables of the expansion chips.
#include "core/ext_log_tables.h"

#include <cmath>

uint32_t g_exp_table[4096];
uint32_t g_lin_to_log[65];
bool g_log_tables_built = false;

void ext_build_log_tables() {
    if (g_log_tables_built) return;
    for (int i = 0; i < 4096; ++i) {
        g_exp_table[i] = static_cast<uint32_t>(std::pow(2.0, 30.0) / std::pow(2.0, i / 4096.0));
    }
    g_lin_to_log[0] = 0x1E000;
    for (int i = 1; i <= 64; ++i) {
        const double octaves = 30.0 - std::log2(i * std::pow(2.0, 24.0));
        g_lin_to_log[i] = 2u * static_cast<uint32_t>(static_cast<int>(octaves * 4096.0));
    }
    g_log_tables_built = true;
}
