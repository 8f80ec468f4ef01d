#pragma once
// The record of adopted game folders: the folders whose content the
// community's checksum list owns, because a run completed there or the
// player agreed to delete what the list does not name. A folder the record
// does not name is the player's: its unlisted files are not deleted without
// a question.
//
// One small text file in the data folder of the user, shared by the launcher
// and `kestrel sync`: a first line naming the format, then one folder per
// line, as its absolute UTF-8 path with '/' separators, compared as the file
// system compares names. Read whole and
// written whole beside itself, then renamed over. A missing or damaged
// record names no folder, never an error: the question comes again and
// nothing is lost. A folder whose path holds a line break is never recorded.

#include <filesystem>
#include <string_view>

inline constexpr std::string_view adoptedFoldersName = "adopted-folders.txt";

// True when the record names the game folder.
bool isAdoptedFolder(const std::filesystem::path& record, const std::filesystem::path& gameFolder);

// Adds the game folder to the record, making the record's folder when
// missing; true when it is named there afterwards.
bool recordAdoptedFolder(const std::filesystem::path& record,
                         const std::filesystem::path& gameFolder);
