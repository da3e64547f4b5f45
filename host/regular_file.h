#pragma once
// Reading files that come from outside without being stopped by them.
#include <cstdio>

// Opens a regular file for reading; null for anything else (a FIFO or a device
// must not block the caller). errno then holds the open's own error, or EISDIR
// for a folder and EINVAL for anything else that is no regular file.
FILE* open_regular_file(const char* path);
