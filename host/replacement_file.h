#pragma once
// A file written whole or not at all: bytes go to a temporary file in the target's
// folder, which replaces the target only when every byte reached the disk. A failed
// or abandoned write leaves the previous file as it was, and a reader never sees a
// half-written one.
#include <cstddef>
#include <cstdio>
#include <string>

class replacement_file {
public:
    replacement_file() = default;
    ~replacement_file();  // abandons the write unless committed
    replacement_file(const replacement_file&) = delete;
    replacement_file& operator=(const replacement_file&) = delete;

    // Creates the temporary file; false (and nothing created) on failure.
    bool open(const char* target);
    FILE* stream() const { return stream_; }
    // Flushes, syncs, closes and renames over the target. False on any failure,
    // in which case the temporary file is removed and the target untouched.
    bool commit();
    // Closes and removes the temporary file.
    void abandon();

private:
    FILE* stream_ = nullptr;
    std::string target_;
    std::string temp_;
};

// The whole of data as the file at path, through a replacement_file.
bool write_file_atomic(const std::string& path, const void* data, size_t size);
