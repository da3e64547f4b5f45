#pragma once
// Writing every byte to a descriptor, however many calls the system takes.
#include <cstddef>

// 0 once all size bytes are written to fd (a write cut short by a signal is
// gone on with), else why not: a file system that takes nothing more says EIO.
int write_whole(int fd, const void* data, size_t size);
