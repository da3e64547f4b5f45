#pragma once
// A file written whole or not at all: bytes go to a temporary file in the target's
// folder, which replaces the target only when every byte reached the disk, and the
// folder is synced after, so that the new name outlives a power cut. A failed or
// abandoned write leaves the previous file as it was, and a reader never sees a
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

    // Creates the temporary file; false (and nothing created) on failure, with
    // errno telling why. A symlink at target is followed: its file is the one
    // replaced. An existing target must be a file this user may write (else
    // EACCES or EROFS; EISDIR for a folder, EINVAL for a FIFO or device); the
    // new file keeps its mode and, where allowed, its owner. Temporaries of the
    // same target left by writers that died are removed first.
    bool open(const char* target);
    FILE* stream() const { return stream_; }
    // Flushes, syncs, closes, renames over the target and syncs the target's
    // folder. False on any failure, with errno telling why: before the rename
    // the temporary file is removed and the target untouched; after it, only
    // the folder's sync failed (errno from unsynced_folder_error) and the new
    // file is in place.
    bool commit();
    // Closes and removes the temporary file.
    void abandon();

private:
    FILE* stream_ = nullptr;
    int lock_fd_ = -1;  // holds the temporary's lock until it is renamed or removed
    std::string target_;
    std::string temp_;
};

// The whole of data as the file at path, through a replacement_file.
bool write_file_atomic(const std::string& path, const void* data, size_t size);
