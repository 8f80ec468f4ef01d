/*
 * Copies argv as it is, taking its bytes as UTF-8 already.
 */
#include "support/program_arguments.hpp"

std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}
