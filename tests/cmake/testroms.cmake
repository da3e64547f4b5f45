# The tools' tests drive the headless runner's library in-process and run the
# built runner; they read the demo ROMs from the build tree.
if(TARGET test_tools)
  target_link_libraries(test_tools PRIVATE lumivex_headless)
  add_dependencies(test_tools lumivex-headless demo_rom)
endif()
