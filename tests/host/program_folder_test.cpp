// The program's folder, shared by the save paths and the front end's "ROMs" folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/program_folder.h"

namespace {

TEST(HostProgramFolder, ComesFromTheSystemUnlessOverridden) {
    // A null override clears any earlier one, so the checks below see the folder found from the
    // running executable.
    set_program_folder(nullptr);
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    struct stat st;
    ASSERT_EQ(stat(exe, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const std::string real = program_folder();
    // The folder is the executable's path up to its last slash, with no slash after it: for
    // "/opt/lumi/app" it is "/opt/lumi".
    EXPECT_EQ(real + "/", std::string(exe).substr(0, real.size() + 1));
    EXPECT_EQ(std::string(exe).find('/', real.size() + 1), std::string::npos);

    set_program_folder("/Dir/App");
    EXPECT_EQ(program_folder(), "/Dir/App");
    set_program_folder(nullptr);
    EXPECT_EQ(program_folder(), real);
}

}  // namespace
