#pragma once
// The two decisions the launcher makes before anything else: which role the
// process plays, and whether it was started from inside a game folder. Pure
// functions of their arguments; nothing is opened or started here.

#include <string>
#include <string_view>
#include <vector>

enum class LauncherRole {
    HandOver,  // a newly downloaded launcher putting itself in place
    Normal,
};

// Only a command line that is exactly "-update" (one argument, nothing
// before or after it, same case) selects the hand-over.
LauncherRole selectRole(const std::vector<std::string>& arguments);

// True when the last component of the launcher's folder contains "dz",
// "dayz" or "kestrelmor" in any case. A folder path shorter than four
// characters never passes.
bool isInsideGameFolder(std::string_view launcherFolder);
