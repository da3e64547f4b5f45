#pragma once
// The failure log "ferrundlog.txt" in the device's root folder: each line is
// appended with its own open, written whole and synced before the caller goes
// on, so neither a crash nor a power cut loses a line written.
#include <string>

// Appends text as it is (callers end it with '\n'), on a line of its own even
// after a line cut short. False when it cannot (no home, a full disk).
bool writeLogLine(const char* text);
// The same, but a line that cannot be appended goes to standard error
// instead; the log never stops the program.
void appendLogLine(const char* text);
// Where the log goes; empty when there is no device root.
std::string logFilePath();
