# The SDL backend on a real X server of the test's own: what the window
# system's errors do to the program, and what a box's loop does with the
# events and wake-ups around it. Skipped (77) without Xvfb.
file(GLOB LUMIVEX_PLATFORM_X11_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/platform/x11/*.cpp)
if(LUMIVEX_PLATFORM_X11_TEST_SOURCES)
  add_executable(test_platform_x11 ${LUMIVEX_PLATFORM_X11_TEST_SOURCES})
  target_link_libraries(test_platform_x11 PRIVATE lumivex_platform_sdl lumivex_test_support GTest::gtest_main)
  add_test(NAME test_platform_x11
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/platform/x11/on_own_display.sh $<TARGET_FILE:test_platform_x11>)
  set_tests_properties(test_platform_x11 PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 660
    ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy")
endif()
