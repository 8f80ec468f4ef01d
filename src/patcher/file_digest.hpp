#pragma once
// MD5 of a whole file as 32 lower-case hexadecimal digits: the only content
// comparison of the launcher. Reads in chunks of 5 MiB through one buffer that
// is allocated once per thread, so hashing thousands of files allocates
// nothing. Does not
// compare digests and does not report errors: a file that cannot be read gives
// "" (nothing could be read) or the digest of what was read before the error,
// and either simply fails to match a listed digest.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

inline constexpr std::size_t digestChunkBytes = 5'242'880;

// Hashes `file` from its current position to its end; both counters grow by
// every chunk read. "" when `file` is null. The buffer is one per hashing
// thread, so the tools may hash on their own threads too.
std::string fileDigest(std::FILE* file, std::atomic<std::uint64_t>& bytesDone,
                       std::atomic<std::uint64_t>& bytesTotal);

// The same, telling `onChunk` the size of every chunk read.
std::string fileDigest(std::FILE* file, const std::function<void(std::size_t)>& onChunk);

// "" when the path cannot be opened for reading or names a folder.
std::string fileDigestOfPath(const std::filesystem::path& path);
