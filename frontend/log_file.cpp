#include "frontend/log_file.h"

#include <cstdio>
#include <cstring>

#include "host/appended_text.h"
#include "platform/files.h"

std::string logFilePath() { return plat::device_file("ferrundlog.txt"); }

bool writeLogLine(const char* text) {
    if (!text) return true;
    const std::string path = logFilePath();
    // Opened and synced for every line: the log is read after failures,
    // possibly after the program died or the power went.
    return !path.empty() && append_line(path, text, std::strlen(text));
}

void appendLogLine(const char* text) {
    if (writeLogLine(text)) return;
    // A line that cannot reach the log still reaches whoever started the program.
    const size_t n = std::strlen(text);
    std::fputs("lumivex: ", stderr);
    std::fwrite(text, 1, n, stderr);
    if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
}
