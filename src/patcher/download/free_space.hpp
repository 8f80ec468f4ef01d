#pragma once
// Whether the game folder's volume has room for a download phase, asked
// before the phase writes anything: a full disk found by failing costs the
// player's time and leaves partial files that hold the space. Counts what the
// phase would write; does not report anything nor decide the run's outcome.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "patcher/tree/checksum_list.hpp"

struct Patcher;

struct SpaceShortage {
    std::uint64_t needed = 0;  // bytes the download phase would write
    std::uint64_t free = 0;    // bytes free on the game folder's volume
};

// Bytes a download phase writes into the game folder for the entries marked
// needsUpdate: each file's listed size, less what its partial file holds
// already (a partial larger than the file counts for nothing). A file built
// from the blocks of its old version counts its whole size, as its download
// would. Each entry counts, even when two share one partial (the same
// content listed twice): each is a file of its own once in place.
std::uint64_t bytesToWrite(const std::filesystem::path& gameFolder,
                           const std::vector<ChecksumEntry>& entries);

// The shortage when the environment's free space of the game folder is less
// than bytesToWrite; none when it is enough, or when the system cannot tell.
std::optional<SpaceShortage> spaceShortage(const Patcher& patcher,
                                           const std::filesystem::path& gameFolder,
                                           const std::vector<ChecksumEntry>& entries);
