#pragma once
// The block map of a large game file: what a player with an older version
// needs to find, in the file it has, the blocks of the new one. Published
// beside the tree by the file's digest, so a map never changes once written.
//
// Format (integers little-endian):
//   "KBMP"                 magic
//   u8  version            1
//   u8  blockShift         block size = 1 << blockShift (10..20)
//   u8  strongBytes        bytes kept of each block's MD5 (2..8)
//   u64 fileSize
//   then per block, ceil(fileSize / block size) of them:
//   u24 weak               rolling checksum of the block
//   strongBytes bytes      the block's strong checksum, cut
// The last block may be shorter than the others; its checksums cover only
// its own bytes. Nothing follows the last block. A block is only taken as
// found where the block before or after it is found next to it, so each
// block's checksums need only half the bits that make a false match
// negligible (zsync's idea); the whole file's digest is checked anyway.
//
// The parser is strict and capped: a map whose length, size or fields are
// not exactly what its header and the listed file size say is refused with
// a reason, and it never allocates more than its capped block count needs.
// It reads and writes maps only; finding blocks is patcher/download/block_match.hpp.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Files from this size on get a map: below it, a whole download costs little
// more than a map and the ranges would.
inline constexpr std::uint64_t defaultBlockMapThreshold = 4u << 20;

inline constexpr std::uint8_t blockMapVersion = 1;
inline constexpr std::size_t blockMapHeaderBytes = 4 + 1 + 1 + 1 + 8;
inline constexpr unsigned minBlockShift = 10;
inline constexpr unsigned maxBlockShift = 20;
inline constexpr std::size_t weakBytes = 3;
inline constexpr std::size_t maxStrongBytes = 8;
// Keeps the parsed map and the client's tables of it within a few tens of MB.
inline constexpr std::uint64_t maxMapBlocks = 1u << 20;

struct BlockMap {
    std::uint64_t fileSize = 0;
    std::uint32_t blockSize = 0;
    std::uint8_t strongBytes = 0;
    std::vector<std::uint32_t> weak;    // per block, 24 bits
    std::vector<std::uint64_t> strong;  // per block: the cut strong checksum

    std::uint64_t blockCount() const { return weak.size(); }
    std::uint64_t blockStart(std::uint64_t block) const { return block * blockSize; }
    std::uint32_t blockLength(std::uint64_t block) const;
};

// The rsync idea: a sum and a weighted sum of the block's bytes, each mod
// 2^16, that can slide one byte at a time.
struct RollingChecksum {
    std::uint32_t a = 0;
    std::uint32_t b = 0;

    void reset(std::span<const unsigned char> window);
    // The window of `length` bytes moves one byte: `out` leaves, `in` enters.
    void roll(unsigned char out, unsigned char in, std::uint32_t length) {
        a += in - out;
        b += a - length * out;
    }
    // 24 bits: the weighted sum's low 8, and 16 of the sum mixed with the
    // weighted sum's middle bits (a block's plain sum keeps near its mean,
    // so alone it would fill only part of its 16 bits).
    std::uint32_t value() const { return ((a + (b >> 8)) & 0xFFFF) | ((b & 0xFF) << 16); }
};

// A 64-bit hash of `bytes` cut to its low `strongBytes` bytes. Not a
// cryptographic digest, on purpose: a roll checks blocks at many places, and
// the new file is verified by its listed digest anyway, so a false or forged
// match only ever costs a whole download.
std::uint64_t strongChecksum(std::span<const unsigned char> bytes, std::size_t strongBytes);

// The block size a map of a `fileSize` file uses: 4 KiB, where many
// scattered changes cost little beyond their own bytes, growing with the
// file past 1 GiB so that a map stays near 256 Ki blocks, and never more
// blocks than maxMapBlocks.
std::uint32_t blockSizeFor(std::uint64_t fileSize);

// The shortest cut of the strong checksum that, beside the weak one and with two
// neighbouring blocks matched together, keeps a false match anywhere in the
// file negligible.
std::size_t strongBytesFor(std::uint64_t fileSize, std::uint32_t blockSize);

// The map of the file at `path`, read once in chunks; none, with a reason
// in `error`, when it cannot be read or is too large for a map.
std::optional<std::string> writeBlockMap(const std::filesystem::path& path, std::string& error);

// The map in `bytes`, which must describe a file of `expectedSize` bytes;
// none, with a reason in `error`, for anything else.
std::optional<BlockMap> parseBlockMap(std::string_view bytes, std::uint64_t expectedSize,
                                      std::string& error);

// The exact length of a valid map for these fields; none when they are out
// of bounds.
std::optional<std::uint64_t> blockMapLength(std::uint64_t fileSize, unsigned blockShift,
                                            std::size_t strongBytes);
