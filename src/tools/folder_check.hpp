#pragma once
// The installation-folder rule of the launcher, for tools that change a game
// folder: the folder's own name (not its parents') must contain "dz",
// "dayz" or "kestrelmor" in any letter case, and its path must have at
// least four characters. A sync deletes every file its server does not
// list, so it only ever works in a folder that passes.

#include <filesystem>

bool passesGameFolderCheck(const std::filesystem::path& folder);
