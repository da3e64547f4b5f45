/*
 * mkdtemp replaces the six X's to give a name no other folder has, and creates the folder. The
 * destructor removes the folder with everything in it through the error_code overload, so it never
 * throws. read_file reads 4 KB at a time until fread returns nothing, so an empty file gives an
 * empty vector, not nullopt.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace kit {

temp_dir::temp_dir(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

temp_dir::~temp_dir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string temp_dir::write(const std::string& name, const std::vector<uint8_t>& data) const {
    const std::string p = file(name);
    FILE* f = fopen(p.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + p);
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    return p;
}

std::optional<std::vector<uint8_t>> read_file(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<uint8_t> out;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

}  // namespace kit
