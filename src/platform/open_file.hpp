#pragma once
// Opens a file by its path with C stdio, so that names outside ASCII reach
// the system intact on every platform (on Windows the path goes in as
// UTF-16). The mode is fopen's. Nothing else: no locking, no retry.

#include <cstdio>
#include <filesystem>

// Null when the file cannot be opened (errno says why).
std::FILE* openFile(const std::filesystem::path& path, const char* mode);
