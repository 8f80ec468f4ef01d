#pragma once
// The report of files that could not be checked or updated, of too little
// free space for the download, the question before deleting the files of a
// folder no run has adopted, and the wait for the player's choice. Each
// names at most three files, in order, and counts the rest. Drawing them and
// answering them are the window's.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/check/folder_scan.hpp"
#include "patcher/download/free_space.hpp"
#include "patcher/tree/checksum_list.hpp"

struct Patcher;

inline constexpr std::string_view notCheckedHeading = "Following files could not be checked:\n";
inline constexpr std::string_view notUpdatedHeading = "Following files could not be updated:\n";

// The heading, then "\n<path> (Error: <reason>)" for each of the first three
// failed entries, a line feed for each name short of three, and
// "\n\n... and <n> more." when more entries failed.
std::string composeReport(const std::vector<ChecksumEntry>& entries, std::string_view heading);

// Publishes the report, raises waitingForDecision and polls it every
// reportPoll until the player answers; returns continueAnyway. Returns false
// without raising anything once a restart of the run is pending.
bool reportAndAsk(Patcher& patcher, const std::vector<ChecksumEntry>& entries,
                  std::string_view heading);

// "1.9 MiB", "512.0 KiB", "17 bytes": one decimal from KiB on.
std::string sizeText(std::uint64_t bytes);

// The report of a download that does not fit: the sizes needed and free, as
// tall as a report of three files.
std::string composeSpaceReport(const SpaceShortage& shortage);

// Tells the observer the exact numbers and the game folder, then raises the
// space report as reportAndAsk does; the answer changes nothing, as nothing
// was written.
void reportSpaceShortage(Patcher& patcher, const SpaceShortage& shortage);

// "This folder holds 3 files (1.2 MiB) that the community's game does not
// include.\nUpdating here deletes them:\n", then the first three paths as
// the report names its entries.
std::string composeUnlistedQuestion(const FolderScan& scan);

// Raises the question with its counts and waits as reportAndAsk; true when
// the player agrees to delete the files.
bool askToDeleteUnlisted(Patcher& patcher, const FolderScan& scan);
