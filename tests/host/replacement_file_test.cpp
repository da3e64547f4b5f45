// Whole-or-nothing writes: the one-shot form the registry store uses.
#include <gtest/gtest.h>

#include <string>

#include "host/replacement_file.h"
#include "support/temp_dir.h"

namespace {

TEST(HostReplacementFile, WriteFileAtomicReplacesOrKeeps) {
    kit::temp_dir dir;
    const std::string path = dir.file("settings.reg");
    ASSERT_TRUE(write_file_atomic(path, "first", 5));
    ASSERT_TRUE(write_file_atomic(path, "second!", 7));
    auto got = kit::read_file(path);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(got->begin(), got->end()), "second!");
    EXPECT_TRUE(write_file_atomic(path, nullptr, 0));
    EXPECT_EQ(kit::read_file(path)->size(), 0u);
    EXPECT_FALSE(write_file_atomic(dir.file("missing/x"), "a", 1));
    EXPECT_FALSE(write_file_atomic("", "a", 1));
    EXPECT_FALSE(write_file_atomic(path, nullptr, 3));
    EXPECT_EQ(kit::read_file(path)->size(), 0u) << "a refused write keeps the file";
}

}  // namespace
