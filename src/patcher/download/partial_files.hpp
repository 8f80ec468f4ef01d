#pragma once
// The folder of downloads in progress, made and tidied: the download makes
// it before it writes a partial, and the run empties it of what no listed
// entry needs. Where the files lie and what they are called is
// patcher/tree/files_in_progress.hpp; which partial to keep, continue or
// discard is the download's.

#include <filesystem>
#include <vector>

#include "patcher/tree/checksum_list.hpp"

// Makes the partial folder a real folder: a link or file standing at its
// name is removed first, so partials are never written through a link.
// False when the folder cannot be made.
bool preparePartialFolder(const std::filesystem::path& gameFolder);

// Deletes every file of the partial folder that is not the partial of a
// listed entry, then the folder itself when it is empty. Failures are passed
// over: what stays is tidied by a later run.
void removeUnlistedPartials(const std::filesystem::path& gameFolder,
                            const std::vector<ChecksumEntry>& entries);
