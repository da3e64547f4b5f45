// The program's choice of backend: SDL only where it shows a window, the
// headless backend when asked for, whatever SDL would do.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/backend.h"
#include "platform/sdl_backend.h"
#include "../platform_test_util.h"

namespace {

using plat_test::scoped_env;

// One environment combination and its expected outcome; a null backend leaves LUMIVEX_BACKEND
// unset.
struct choice_case {
    const char* video_driver;
    const char* backend;  // LUMIVEX_BACKEND
    bool chosen;
    const char* name;  // the backend in use afterwards
};

// The dummy and offscreen drivers are refused even with LUMIVEX_BACKEND set to "sdl"; only
// "headless" picks a backend then, and it does so without printing anything.
TEST(BackendChoice, DriversThatShowNothingAreNoDisplayUnlessTheHeadlessBackendIsAsked) {
    const choice_case cases[] = {
        {"dummy", nullptr, false, nullptr},
        {"offscreen", nullptr, false, nullptr},
        {"dummy", "sdl", false, nullptr},
        {"dummy", "headless", true, "headless"},
        {"offscreen", "headless", true, "headless"},
    };
    for (const choice_case& c : cases) {
        SCOPED_TRACE(std::string(c.video_driver) + " / " + (c.backend ? c.backend : "(none)"));
        scoped_env driver("SDL_VIDEODRIVER", c.video_driver);
        scoped_env backend("LUMIVEX_BACKEND", c.backend);
        // Clearing any backend before and after each case makes every case start with none in use.
        plat::use_backend(nullptr);
        testing::internal::CaptureStderr();
        const bool chosen = plat::choose_backend_from_env();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(chosen, c.chosen);
        if (c.chosen) {
            EXPECT_EQ(plat::current_backend().name(), c.name);
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find("no display to open the window on"), std::string::npos) << said;
            EXPECT_NE(said.find(std::string("SDL_VIDEODRIVER is \"") + c.video_driver + "\""), std::string::npos)
                << said;
            EXPECT_NE(said.find("graphical session"), std::string::npos) << said;
            // After a refusal, SDL's video subsystem is not left initialised.
            EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the refused SDL backend is shut down again";
        }
        plat::use_backend(nullptr);
    }
}

// The refusal lives only in choose_backend_from_env: make_sdl_backend itself still starts on the
// dummy driver.
TEST(BackendChoice, TheSdlBackendItselfStillStartsOnTheDummyDriverForTests) {
    scoped_env driver("SDL_VIDEODRIVER", "dummy");
    auto b = plat::make_sdl_backend();
    ASSERT_TRUE(b) << SDL_GetError();
    EXPECT_EQ(b->name(), "sdl");
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
}

}  // namespace
