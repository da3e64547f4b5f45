#pragma once
// The failure log "ferrundlog.txt" in the device's root folder: each line is
// appended with its own open and close, so a crash loses nothing written.
#include <string>

// Appends text as it is (callers end it with '\n'). A line that cannot be
// appended (no home, a full disk) goes to standard error instead; the log
// never stops the program.
void appendLogLine(const char* text);
// Where the log goes; empty when there is no device root.
std::string logFilePath();
