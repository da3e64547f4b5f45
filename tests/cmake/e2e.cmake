# The program end to end in a real window under a virtual X server, driven by
# xdotool. Skipped (return code 77) only when the X tools are missing.
set(LUMIVEX_E2E_PROBE_ROM ${CMAKE_CURRENT_BINARY_DIR}/e2e/probe.nes)
add_custom_command(
  OUTPUT ${LUMIVEX_E2E_PROBE_ROM}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/e2e
  COMMAND ${LUMIVEX_CA65} -o ${CMAKE_CURRENT_BINARY_DIR}/e2e/probe.o ${CMAKE_CURRENT_SOURCE_DIR}/e2e/probe.s
  COMMAND ${LUMIVEX_LD65} -C ${CMAKE_CURRENT_SOURCE_DIR}/e2e/probe.cfg -o ${LUMIVEX_E2E_PROBE_ROM}
          ${CMAKE_CURRENT_BINARY_DIR}/e2e/probe.o
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/probe.s ${CMAKE_CURRENT_SOURCE_DIR}/e2e/probe.cfg
  COMMENT "Assembling the end-to-end probe ROM"
  VERBATIM)
add_custom_target(e2e_probe_rom ALL DEPENDS ${LUMIVEX_E2E_PROBE_ROM})

add_executable(e2e_pixel_probe ${CMAKE_CURRENT_SOURCE_DIR}/e2e/pixel_probe.cpp)
target_link_libraries(e2e_pixel_probe PRIVATE lumivex_platform)
add_dependencies(e2e_pixel_probe e2e_probe_rom lumivex demo_rom lumivex-headless)

# Lays a message box out and paints it as the program does, for comparing a
# screenshot of the real box with it.
add_executable(e2e_box_render ${CMAKE_CURRENT_SOURCE_DIR}/e2e/box_render.cpp)
target_link_libraries(e2e_box_render PRIVATE lumivex_platform)

add_test(NAME e2e_program
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run_e2e.sh
          $<TARGET_FILE:lumivex> $<TARGET_PROPERTY:demo_rom,DEMO_ROM_PATH> ${LUMIVEX_E2E_PROBE_ROM}
          $<TARGET_FILE:lumivex-headless> $<TARGET_FILE:e2e_pixel_probe>)
set_tests_properties(e2e_program PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 960)
