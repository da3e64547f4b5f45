#pragma once
// The failure log "ferrundlog.txt" in the device's root folder: each line is
// appended with its own open and close, so a crash loses nothing written.
#include <string>

// Appends text as it is (callers end it with '\n'). Failures are swallowed:
// the log must never stop the program.
void appendLogLine(const char* text);
// Where the log goes; empty when there is no device root.
std::string logFilePath();
