#pragma once
// The per-user data folder, where the nickname file lives. It is only named
// here, not created.

#include <filesystem>

// "DayZ" below the folder that the LOCALAPPDATA environment variable names
// when it is set and not empty (tests set it), else below the system's own
// per-user application-data folder.
std::filesystem::path dataFolder();
