#pragma once
// The first decision the launcher makes: which role the process plays. A
// pure function of the command line; nothing is opened or started here.
// Whether it runs from a game folder is the engine's rule (isGameFolder).

#include <string>
#include <vector>

enum class LauncherRole {
    HandOver,  // a newly downloaded launcher putting itself in place
    Normal,
};

// Only a command line that is exactly "-update" (one argument, nothing
// before or after it, same case) selects the hand-over.
LauncherRole selectRole(const std::vector<std::string>& arguments);
