#pragma once
// Entries that are neither files nor folders, where the system has them (not
// on Windows, where making one throws). Each stays until it is removed.

#include <filesystem>

enum class SpecialFileKind { Fifo, Socket };

// Throws std::runtime_error when the entry cannot be made.
void makeSpecialFile(const std::filesystem::path& path, SpecialFileKind kind);
