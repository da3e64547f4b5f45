# The demo cartridge copied into the "ROMs" folder beside the program, so a
# first start has a game to open.
set(LUMIVEX_APP_ROMS_DIR ${CMAKE_BINARY_DIR}/frontend/app/ROMs)
set(LUMIVEX_APP_DEMO_ROM ${LUMIVEX_APP_ROMS_DIR}/lumivex-demo.nes)
add_custom_command(
  OUTPUT ${LUMIVEX_APP_DEMO_ROM}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMIVEX_APP_ROMS_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_PROPERTY:demo_rom,DEMO_ROM_PATH> ${LUMIVEX_APP_DEMO_ROM}
  DEPENDS demo_rom $<TARGET_PROPERTY:demo_rom,DEMO_ROM_PATH>
  COMMENT "Copying the demo ROM into ${LUMIVEX_APP_ROMS_DIR}"
  VERBATIM)
add_custom_target(lumivex_app_roms ALL DEPENDS ${LUMIVEX_APP_DEMO_ROM})
