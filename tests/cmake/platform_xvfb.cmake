# The real window under a virtual X server, clicked with xdotool. Skipped
# (return code 77) when xvfb-run or xdotool are missing.
add_executable(platform_xvfb_probe ${CMAKE_CURRENT_SOURCE_DIR}/platform/xvfb/click_probe.cpp)
target_link_libraries(platform_xvfb_probe PRIVATE lumivex_platform_sdl)
add_test(NAME platform_xvfb_click
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/platform/xvfb/run_click.sh $<TARGET_FILE:platform_xvfb_probe>)
set_tests_properties(platform_xvfb_click PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 90)
