# Battery RAM when saves fail or the program is ended from outside (SIGHUP, the
# display going away), in the real program on X servers of its own. Skipped
# (return code 77) only when the X tools are missing.
# Two halves, each on X servers of its own, run side by side.
foreach(half ended failed)
  add_test(NAME e2e_saves_${half}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e_saves.sh
            $<TARGET_FILE:lumivex> ${LUMIVEX_E2E_PROBE_ROM} $<TARGET_FILE:lumivex-headless> $<TARGET_FILE:e2e_pixel_probe>
            ${half})
  set_tests_properties(e2e_saves_${half} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endforeach()
