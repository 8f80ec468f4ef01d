#pragma once
// The block maps of a published tree: one per listed game file of at least
// `threshold` bytes, in dayz/blockmaps/ named by the file's digest, made
// from the copy the tree serves. A map already there is kept (its name is
// its content), and a map no listed file needs any more is removed, so the
// folder always holds exactly the maps of the current list. Each map is
// written beside its final name and renamed, like the tree's other files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// `remoteRoot` is the tree's game root, `filesFolder` the folder of the
// served game files, `checksumList` the list just written for them. False,
// with a sentence in `error`, when a map cannot be made or written.
bool writeBlockMaps(const std::filesystem::path& remoteRoot,
                    const std::filesystem::path& filesFolder, std::string_view checksumList,
                    std::uint64_t threshold, std::string& error);
