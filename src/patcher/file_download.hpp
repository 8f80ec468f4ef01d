#pragma once
// Fetches every entry marked needsUpdate from the pass's update server,
// writes it in place and verifies it by its listed digest, ten attempts per
// file. The first file that fails all ten ends the phase; later entries are
// not visited. Does not decide the pass's outcome: it reports what kind of
// trouble remained.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "patcher/checksum_list.hpp"

struct Patcher;

inline constexpr int maxDownloadAttempts = 10;

struct DownloadProblems {
    bool download = false;  // the server, the network or the content
    bool local = false;     // the file could not be written or read back here
};

// Both problems are false after a complete phase; after an aborted one they
// describe the attempts of the file that failed.
DownloadProblems downloadFiles(Patcher& patcher, const std::filesystem::path& gameFolder,
                               const std::string& serverRoot, std::vector<ChecksumEntry>& entries,
                               std::int32_t count);
