#pragma once
// A temporary folder for tests, removed with everything in it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class temp_dir {
public:
    // A new folder "<prefix>-XXXXXX" in the system's temporary folder; throws
    // std::runtime_error when none can be made.
    explicit temp_dir(const std::string& prefix = "lumivex-kit");
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes data to name and returns its full path.
    std::string write(const std::string& name, const std::vector<uint8_t>& data) const;

private:
    std::string path_;
};

// The whole file, or nothing when it cannot be read.
std::optional<std::vector<uint8_t>> read_file(const std::string& path);

}  // namespace kit
