#include "frontend/log_file.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"

std::string logFilePath() { return plat::device_file("ferrundlog.txt"); }

void appendLogLine(const char* text) {
    if (!text) return;
    const size_t n = std::strlen(text);
    std::string path = logFilePath();
    // Opened and closed for every line: the log is read after failures,
    // possibly after the program died.
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "a+");
    bool written = false;
    if (f) {
        written = std::fwrite(text, 1, n, f) == n;
        // A full disk shows only when the buffer goes out.
        written = std::fclose(f) == 0 && written;
    }
    // A line that cannot reach the log still reaches whoever started the program.
    if (!written) {
        std::fputs("lumivex: ", stderr);
        std::fwrite(text, 1, n, stderr);
        if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
    }
}
