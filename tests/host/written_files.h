#pragma once
// What the writers leave in a folder, as the host tests look at it: a file's
// text, and the temporaries of writes not done.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace host_test {

inline std::string text_of(const std::string& path) {
    auto got = kit::read_file(path);
    return got ? std::string(got->begin(), got->end()) : std::string("<unreadable>");
}

inline void write_text(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The writers' temporaries in a folder, in name order.
inline std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind(".lumivex-", 0) == 0) out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace host_test
