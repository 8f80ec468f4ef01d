#pragma once
// A test program's own arguments as UTF-8, argv[0] included. On Windows they
// are read from the UTF-16 command line, so that names outside the ANSI code
// page arrive whole.

#include <string>
#include <vector>

std::vector<std::string> programArguments(int argc, char** argv);
