# The wave-out manager on SDL's disk audio driver (real time: about two seconds).
add_executable(test_sound_disk ${CMAKE_CURRENT_SOURCE_DIR}/e2e/sound_disk_test.cpp)
target_link_libraries(test_sound_disk PRIVATE lumivex_frontend lumivex_platform_sdl lumivex_test_support GTest::gtest_main)
target_compile_definitions(test_sound_disk PRIVATE LUMIVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(test_sound_disk demo_rom)
add_test(NAME sound_disk COMMAND test_sound_disk)
set_tests_properties(sound_disk PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=disk" TIMEOUT 60)
