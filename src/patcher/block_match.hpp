#pragma once
// Finds, in the old version of a file, every block of the new version that
// a block map describes, wherever it lies (moved data included), and builds
// the new version's partial file from them. The old file is read as a
// stream through one buffer; memory grows with the map's block count, never
// with the file. Fetches nothing: the missing ranges it returns are for the
// download to ask for.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/http_transfer.hpp"
#include "patcher/block_map.hpp"

inline constexpr std::int64_t blockNotFound = -1;

// For every block of the map, the offset in `oldFile` where its bytes are,
// or blockNotFound. None, with a reason in `error`, when the old file
// cannot be read.
std::optional<std::vector<std::int64_t>> findLocalBlocks(const BlockMap& map,
                                                         const std::filesystem::path& oldFile,
                                                         std::string& error);

// Writes a file of map.fileSize bytes at `partial`: every found block copied
// from `oldFile`, zeros where one is missing. Gives the missing byte ranges,
// adjacent ones merged, in file order; none, with `error`, when a file
// cannot be read or written.
std::optional<std::vector<ByteRange>> writeLocalBlocks(const BlockMap& map,
                                                       const std::vector<std::int64_t>& sources,
                                                       const std::filesystem::path& oldFile,
                                                       const std::filesystem::path& partial,
                                                       std::string& error);
