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
#include <memory>
#include <string>

inline constexpr std::size_t digestChunkBytes = 5'242'880;

// MD5 of bytes given piece by piece, in order: the hashing of fileDigest, for
// callers that see a file's bytes pass by rather than read them.
class RunningMd5 {
public:
    RunningMd5();
    ~RunningMd5();
    RunningMd5(RunningMd5&&) noexcept;
    RunningMd5& operator=(RunningMd5&&) noexcept;

    // False once hashing failed; the digest is then "".
    bool add(const void* bytes, std::size_t count);
    // The digest of every byte added so far; more may be added afterwards.
    std::string hex() const;
    // As if nothing had been added.
    void restart();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// Hashes `file` from its current position to its end; both counters grow by
// every chunk read. "" when `file` is null. The buffer is one per hashing
// thread, so the tools may hash on their own threads too.
std::string fileDigest(std::FILE* file, std::atomic<std::uint64_t>& bytesDone,
                       std::atomic<std::uint64_t>& bytesTotal);

// The same, telling `onChunk` the size of every chunk read.
std::string fileDigest(std::FILE* file, const std::function<void(std::size_t)>& onChunk);

// "" when the path cannot be opened for reading or names a folder.
std::string fileDigestOfPath(const std::filesystem::path& path);
