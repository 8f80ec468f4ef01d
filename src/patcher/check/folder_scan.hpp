#pragma once
// The first step of making the game folder match the checksum list: every
// file the list does not name goes, and what the walk learns of the listed
// files is kept for the check. The walk deletes nothing: it counts what is
// to go, so that the run can ask before a folder that is not yet the
// community's loses anything. Nothing is downloaded, no symbolic link is
// followed, and the running launcher executable is never deleted.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "patcher/tree/checksum_list.hpp"

struct Patcher;

// What the walk of the game folder met, by entry position: the listed files
// it found as regular files (1) in folders reached without a link. The check
// opens those without looking at their path first; the others it examines
// from the start.
struct UnlistedFile {
    std::filesystem::path path;
    std::string relative;  // below the game folder, '/' separators
};

struct FolderScan {
    std::vector<std::uint8_t> regularFile;
    // Every file (or link, as a link) that no entry names, in the order of
    // the paths below the game folder; and the bytes of those that are
    // regular files.
    std::vector<UnlistedFile> unlisted;
    std::uint64_t unlistedBytes = 0;
    // Folders below the game folder that held nothing when met.
    std::vector<std::filesystem::path> emptyFolders;
};

// Walks the game folder and changes nothing. Names are compared as the file
// system compares them (byte for byte, or ignoring case on Windows); what an
// unsafe path names counts as unlisted only when no entry names it, and the
// running launcher is never counted. Folders are listed on up to the
// environment's `checkThreads` threads.
FolderScan scanGameFolder(const Patcher& patcher, const std::filesystem::path& gameFolder,
                          const std::vector<ChecksumEntry>& entries);

// Deletes what the walk counted: the unlisted files, then the folders found
// empty. Failed deletions are passed over; the observer hears of each
// deletion, in the order of the paths.
void removeUnlisted(Patcher& patcher, const FolderScan& scan);

// Both at once, for callers that never ask first.
FolderScan removeUnlistedFiles(Patcher& patcher, const std::filesystem::path& gameFolder,
                               const std::vector<ChecksumEntry>& entries);
