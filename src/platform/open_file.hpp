#pragma once
// Opens a file by its path with C stdio, so that names outside ASCII reach
// the system intact on every platform (on Windows the path goes in as
// UTF-16). The mode is fopen's. Nothing else: no locking, no retry.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

// Null when the file cannot be opened (errno says why).
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

// The size of an open file, asked of the file itself rather than of its
// path; none when the system cannot tell.
std::optional<std::uint64_t> openFileSize(std::FILE* file);

// Moves an open file's position to `offset` from its start, past 2 GiB too.
// False when the system refuses.
bool seekFile(std::FILE* file, std::uint64_t offset);
