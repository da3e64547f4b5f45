# The SDL2 backend under SDL's dummy drivers (no display needed).
file(GLOB LUMIVEX_PLATFORM_SDL_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/platform/sdl/*.cpp)
if(LUMIVEX_PLATFORM_SDL_TEST_SOURCES)
  add_executable(test_platform_sdl ${LUMIVEX_PLATFORM_SDL_TEST_SOURCES})
  target_link_libraries(test_platform_sdl PRIVATE lumivex_platform_sdl lumivex_test_support GTest::gtest_main)
  gtest_discover_tests(test_platform_sdl DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" TIMEOUT 60)
endif()
