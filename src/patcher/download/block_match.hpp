#pragma once
// Finds, in the old version of a file, every block of the new version that
// a block map describes, wherever it lies (moved data included), and builds
// the new version's partial file from them. The old file is read as a
// stream through one buffer; memory grows with the map's block count, never
// with the file. Fetches nothing: the missing ranges it names are for the
// download to ask for, before the found blocks complete the file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/http_transfer.hpp"
#include "patcher/digest/file_digest.hpp"
#include "patcher/tree/block_map.hpp"

inline constexpr std::int64_t blockNotFound = -1;

// For every block of the map, the offset in `oldFile` where its bytes are,
// or blockNotFound. None, with a reason in `error`, when the old file
// cannot be read.
std::optional<std::vector<std::int64_t>> findLocalBlocks(const BlockMap& map,
                                                         const std::filesystem::path& oldFile,
                                                         std::string& error);

// The byte ranges of the blocks not found, adjacent ones merged, in file
// order.
std::vector<ByteRange> missingRanges(const BlockMap& map, const std::vector<std::int64_t>& sources);

// Writes `built`, a file of map.fileSize bytes, from first byte to last:
// every found block from `oldFile`, every missing one from `fetched`, which
// holds the missing ranges one after the other in file order. Gives the
// digests `set` names of the whole result (file_digest.hpp's form), taken on
// a second thread while the file is written, so the file is never read
// again to verify it; none, with `error`, when a file cannot be read or
// written.
std::optional<FileDigests> writeFromBlocks(const BlockMap& map,
                                           const std::vector<std::int64_t>& sources,
                                           const std::filesystem::path& oldFile,
                                           const std::filesystem::path& fetched,
                                           const std::filesystem::path& built, std::string& error,
                                           DigestSet set = DigestSet::Md5);
