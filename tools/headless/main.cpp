/*
 * Entry point that hands the arguments and the standard streams to headless_main.
 */
#include <iostream>

#include "tools/headless/runner.h"

int main(int argc, char** argv) { return headless_main(argc, argv, std::cout, std::cerr); }
