#pragma once
// The first step of making the game folder match the checksum list: every
// file the list does not name goes, and what the walk learns of the listed
// files is kept for the check. Nothing is downloaded, no symbolic link is
// followed, and the running launcher executable is never deleted.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "patcher/tree/checksum_list.hpp"

struct Patcher;

// What the walk of the game folder met, by entry position: the listed files
// it found as regular files (1) in folders reached without a link. The check
// opens those without looking at their path first; the others it examines
// from the start.
struct FolderScan {
    std::vector<std::uint8_t> regularFile;
};

// Walks the game folder: every empty folder met is removed, and every file
// (or link, as a link) that no entry names is deleted; names are compared as
// the file system compares them (byte for byte, or ignoring case on
// Windows). Failed deletions are passed over. What an unsafe path names is
// not deleted either. Folders are listed on up to the environment's
// `checkThreads` threads; the observer hears of each deletion afterwards, on
// the calling thread, in the order of the paths.
FolderScan removeUnlistedFiles(Patcher& patcher, const std::filesystem::path& gameFolder,
                               const std::vector<ChecksumEntry>& entries);
