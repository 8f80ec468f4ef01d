#pragma once
// The names of the files a download keeps while it is in progress, all of
// them. They live in one reserved folder at the top of the game folder: on
// the game files' own volume, so that a verified file takes its game file's
// place with one rename and a game file is only ever replaced whole, and
// kept between runs, so that a download cut short is continued by the next
// attempt or the next run. One partial file per listed version of a file
// (its digest and size), so a partial of another version is never
// continued; an update from the old version keeps its side files (the block
// map, the fetched ranges, the file built from both) beside the partial
// under the same name.
//
// Who steps around the folder: the scan of the game folder neither deletes
// nor enters it, `kestrel publish` refuses a game folder that holds one, and
// no listed path may lead into it (isUnsafeListedPath). Names only: making
// and tidying the folder is the download's (patcher/download/partial_files.hpp).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "patcher/tree/checksum_list.hpp"

inline constexpr std::string_view partialFolderName = ".kestrel-partial";

std::filesystem::path partialFolderOf(const std::filesystem::path& gameFolder);

// "<digest>-<size>.part". A digest that can never verify (see
// ListedDigest::canVerify) is written as "x" and the hexadecimal of its
// bytes, so that no listed text can make another name.
std::string partialFileName(std::string_view digest, std::uint64_t size);

std::filesystem::path partialPathOf(const std::filesystem::path& gameFolder,
                                    const ChecksumEntry& entry);

// The side files of an update of the entry from its old version, beside its
// partial: "<digest>-<size>.map", ".ranges" and ".delta".
struct DeltaSideFiles {
    std::filesystem::path map;      // the block map, while it is read
    std::filesystem::path fetched;  // the fetched ranges, one after the other
    std::filesystem::path built;    // the new version, built from the old file and the ranges
};

DeltaSideFiles deltaSideFilesOf(const std::filesystem::path& gameFolder,
                                const ChecksumEntry& entry);

// True when the first component of a listed path ('\' or '/' separated) is
// the partial folder's name, in any letter case (Windows folds it).
bool leadsIntoPartialFolder(std::string_view listedPath);

// The lock file at the top of the game folder that every program updating
// the folder holds for its whole run. It lives in the folder itself, so that
// every spelling of the folder's path and every user finds the same one; it
// stays after the run, and like the partial folder it is no game file: the
// scan and `kestrel publish` pass it over and no listed path may name it.
inline constexpr std::string_view folderLockFileName = ".kestrel-lock";

std::filesystem::path folderLockPathOf(const std::filesystem::path& gameFolder);

// True when the first component of a listed path is the lock file's name,
// in any letter case.
bool leadsIntoFolderLock(std::string_view listedPath);

