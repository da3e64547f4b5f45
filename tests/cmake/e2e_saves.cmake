# Battery RAM when saves fail or the program is ended from outside (signals, the
# display going away, a dead stderr, a slow disk), in the real program on X servers
# of its own. Skipped (return code 77) only when the X tools are missing.

# Preloaded into the program to make its disk slow and to record its renames. It is
# never instrumented: an instrumented library ahead of the sanitizer runtime would
# not load.
add_library(e2e_slow_disk SHARED ${CMAKE_CURRENT_SOURCE_DIR}/e2e/slow_disk.c)
target_compile_options(e2e_slow_disk PRIVATE -fno-sanitize=all)
target_link_options(e2e_slow_disk PRIVATE -fno-sanitize=all)
target_link_libraries(e2e_slow_disk PRIVATE ${CMAKE_DL_LIBS})

# Preloaded for a file system that can neither rename without replacing nor link.
add_library(e2e_simple_fs SHARED ${CMAKE_CURRENT_SOURCE_DIR}/e2e/simple_fs.c)
target_compile_options(e2e_simple_fs PRIVATE -fno-sanitize=all)
target_link_options(e2e_simple_fs PRIVATE -fno-sanitize=all)

# Preloaded to refuse the program's first thread, the one that takes the signals.
add_library(e2e_no_first_thread SHARED ${CMAKE_CURRENT_SOURCE_DIR}/e2e/no_first_thread.c)
target_compile_options(e2e_no_first_thread PRIVATE -fno-sanitize=all)
target_link_options(e2e_no_first_thread PRIVATE -fno-sanitize=all)
target_link_libraries(e2e_no_first_thread PRIVATE ${CMAKE_DL_LIBS})

# Three parts, each on X servers of its own, run side by side.
foreach(half ended failed exits)
  add_test(NAME e2e_saves_${half}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e_saves.sh
            $<TARGET_FILE:lumivex> ${LUMIVEX_E2E_PROBE_ROM} $<TARGET_FILE:lumivex-headless> $<TARGET_FILE:e2e_pixel_probe>
            ${half} $<TARGET_FILE:e2e_slow_disk> $<TARGET_FILE:e2e_box_render> $<TARGET_FILE:e2e_simple_fs>
            $<TARGET_FILE:e2e_no_first_thread>)
  set_tests_properties(e2e_saves_${half} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1200)
endforeach()
