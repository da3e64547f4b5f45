# The real window under a virtual X server, clicked with xdotool. Skipped
# (return code 77) when the X tools are missing.
add_executable(platform_xvfb_probe ${CMAKE_CURRENT_SOURCE_DIR}/platform/xvfb/click_probe.cpp)
target_link_libraries(platform_xvfb_probe PRIVATE lumivex_platform_sdl)
add_test(NAME platform_xvfb_click
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/platform/xvfb/run_xvfb.sh 1024x768 click_inside.sh
          $<TARGET_FILE:platform_xvfb_probe>)
set_tests_properties(platform_xvfb_click PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 660)

# The SDL backend's message box on a 720x480 screen: where it lies, that it
# shows what the headless layout paints, its keys and clicks, and that a
# termination signal ends it at once. Skipped (77) without the X tools.
add_executable(platform_xvfb_box_probe ${CMAKE_CURRENT_SOURCE_DIR}/platform/xvfb/box_probe.cpp)
target_link_libraries(platform_xvfb_box_probe PRIVATE lumivex_platform_sdl)
add_test(NAME platform_xvfb_message_box
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/platform/xvfb/run_xvfb.sh 720x480 box_inside.sh
          $<TARGET_FILE:platform_xvfb_box_probe>
          $<TARGET_FILE:e2e_box_render> $<TARGET_FILE:e2e_pixel_probe>)
set_tests_properties(platform_xvfb_message_box PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 660)
