#pragma once
// The file calls of a test program, seen and made to fail as a file system
// would make them fail. rename, renameat2, link, unlink and fsync are defined in
// file_calls.cpp, ahead of the C library's, and go on to the library's own
// unless told otherwise; a test binary that uses anything of this header gets
// them (and every other test in it goes through them unchanged).
#include <string>
#include <vector>

namespace kit {

enum class file_call { rename, renameat2, link, sync_file, sync_folder, unlink };

// While one is alive, the calls are recorded in order, those that worked as
// "rename <new name>", "renameat2 <new name>", "link <new name>",
// "unlink <name>" and "sync <what was synced>" (the path of a file or a
// folder).
class file_call_log {
public:
    file_call_log();
    ~file_call_log();
    file_call_log(const file_call_log&) = delete;
    file_call_log& operator=(const file_call_log&) = delete;
    std::vector<std::string> calls() const;
};

// While alive, every call of that kind fails with err without reaching the
// system (a sync_folder is an fsync of a folder, a sync_file one of anything
// else).
class failing_file_call {
public:
    failing_file_call(file_call call, int err);
    ~failing_file_call();
    failing_file_call(const failing_file_call&) = delete;
    failing_file_call& operator=(const failing_file_call&) = delete;

private:
    file_call call_;
};

}  // namespace kit
