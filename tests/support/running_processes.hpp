#pragma once
// How many live processes run a program of that file name ("game.exe"): on
// Linux by the executable's path or, for a script, by its name on the
// command line, finished but uncollected children not counted; on Windows by
// the image name, which ignores case.

#include <string>

int runningProcessesNamed(const std::string& fileName);
