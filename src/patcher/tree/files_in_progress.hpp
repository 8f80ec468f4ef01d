#pragma once
// Downloads in progress live in one reserved folder at the top of the game
// folder, one partial file per listed version of a file (its digest and
// size), so that a download cut short is continued by the next attempt or
// the next run, a partial of another version is never continued, and a game
// file is only ever replaced whole. The scan, the pruning of empty folders
// and `kestrel publish` stay out of the folder; no listed path may lead
// into it. Naming and tidying only: the download decides what to keep.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/tree/checksum_list.hpp"

inline constexpr std::string_view partialFolderName = ".kestrel-partial";

std::filesystem::path partialFolderOf(const std::filesystem::path& gameFolder);

// "<digest>-<size>.part". A digest that is not 32 lower-case hexadecimal
// digits (it can never verify) is written as "x" and the hexadecimal of its
// bytes, so that no listed text can make another name.
std::string partialFileName(std::string_view digest, std::uint64_t size);

std::filesystem::path partialPathOf(const std::filesystem::path& gameFolder,
                                    const ChecksumEntry& entry);

// Makes the partial folder a real folder: a link or file standing at its
// name is removed first, so partials are never written through a link.
// False when the folder cannot be made.
bool preparePartialFolder(const std::filesystem::path& gameFolder);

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

// Deletes every file of the partial folder that is not the partial of a
// listed entry, then the folder itself when it is empty. Failures are passed
// over: what stays is tidied by a later run.
void removeUnlistedPartials(const std::filesystem::path& gameFolder,
                            const std::vector<ChecksumEntry>& entries);
