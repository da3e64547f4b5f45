#pragma once
// Debug output: to stderr, and kept for tests.
#include <string>
#include <string_view>
#include <vector>

namespace plat {

void debug_output(std::string_view text);
void debug_output(std::u16string_view text);
// The last lines written (at most 256), oldest first.
std::vector<std::string> debug_output_log();
void clear_debug_output_log();
// Tests can silence stderr (the log is kept either way).
void set_debug_output_quiet(bool quiet);

}  // namespace plat
