#pragma once
// A text file that lines are added to at its end, one at a time (a log): each
// line reaches the disk before the caller goes on, so that a power cut right
// after leaves it there whole.
#include <cstddef>
#include <string>

// Appends the size bytes of line to the regular file at path in one write, and
// syncs the file; when it was not there, it is made (never through a dangling
// symlink) and its folder synced too. A file that does not end in '\n' (a line cut
// short by a full disk or a crash) gets one first, so that line starts on a
// line of its own. False, with errno, when any step fails (a line cut short
// then stays, as above).
bool append_line(const std::string& path, const char* line, size_t size);
