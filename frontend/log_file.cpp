#include "frontend/log_file.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"

std::string logFilePath() { return plat::device_file("ferrundlog.txt"); }

void appendLogLine(const char* text) {
    if (!text) return;
    std::string path = logFilePath();
    if (path.empty()) return;
    // Opened and closed for every line: the log is read after failures,
    // possibly after the program died.
    plat::file_stream f = plat::open_file(path, "a+");
    if (!f) return;
    std::fwrite(text, 1, std::strlen(text), f.get());
}
