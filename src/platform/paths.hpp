#pragma once
// The per-user data folder, where the nickname file lives. It is only named
// here, not created.

#include <filesystem>

// "DayZ" below $LOCALAPPDATA when it is set and not empty, else below
// $XDG_DATA_HOME when that is an absolute path, else below ~/.local/share.
std::filesystem::path dataFolder();
