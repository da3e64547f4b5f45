# The front-end tests play the demo ROM and compare with the headless runner's
# picture, so both are built with them (and not with the program, which needs
# neither the runner nor the tests).
if(TARGET test_frontend)
  add_dependencies(test_frontend demo_rom lumivex-headless)
endif()
