# The real program where no display can be reached: it must refuse at once.
add_test(NAME program_without_display COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/no_display.sh $<TARGET_FILE:lumivex>)
set_tests_properties(program_without_display PROPERTIES TIMEOUT 360)
