#pragma once
// MD5 of a whole file as 32 lower-case hexadecimal digits: the content
// comparison of the launcher; with a release key, SHA-256 as 64 lower-case
// hexadecimal digits besides it, taken in the same read. Reads in chunks of 5 MiB through one
// buffer that is allocated once per thread, so hashing thousands of files allocates nothing. Does
// not compare digests and does not report errors: a file that cannot be read gives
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
#include <string_view>

class ReadingFile;

inline constexpr std::size_t digestChunkBytes = 5'242'880;

enum class DigestAlgorithm { Md5, Sha256 };

// A digest of bytes given piece by piece, in order: the hashing of
// fileDigest, for callers that see a file's bytes pass by rather than read
// them.
class RunningDigest {
public:
    explicit RunningDigest(DigestAlgorithm algorithm = DigestAlgorithm::Md5);
    ~RunningDigest();
    RunningDigest(RunningDigest&&) noexcept;
    RunningDigest& operator=(RunningDigest&&) noexcept;

    // False once hashing failed; the digest is then "".
    bool add(const void* bytes, std::size_t count);
    // The digest of every byte added so far; more may be added afterwards.
    std::string hex() const;
    // The same, ending the digest: nothing more can be added until a
    // restart. Spares the copy of the running state that hex() makes, which
    // counts when thousands of small files are hashed.
    std::string finishHex();
    // As if nothing had been added.
    void restart();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

using RunningMd5 = RunningDigest;

// The digests of one content; a digest not asked for, or not known, is "".
struct FileDigests {
    std::string md5;
    std::string sha256;
};

// Which digests a reader takes besides the MD5.
enum class DigestSet { Md5, Md5AndSha256 };

// Hashes `file` from its current position to its end; both counters grow by
// every chunk read. "" when `file` is null. The buffer is one per hashing
// thread, so the tools may hash on their own threads too.
std::string fileDigest(std::FILE* file, std::atomic<std::uint64_t>& bytesDone,
                       std::atomic<std::uint64_t>& bytesTotal);

// The same, telling `onChunk` the size of every chunk read.
std::string fileDigest(std::FILE* file, const std::function<void(std::size_t)>& onChunk);

// The same for a file opened with the system's own calls.
std::string fileDigest(ReadingFile& file, const std::function<void(std::size_t)>& onChunk);

// "" when the path cannot be opened for reading or names a folder.
std::string fileDigestOfPath(const std::filesystem::path& path);

// The MD5 and, when asked, the SHA-256 of a file, in one read; both "" as
// fileDigestOfPath gives "".
FileDigests fileDigestsOfPath(const std::filesystem::path& path, DigestSet set);

// SHA-256 of bytes held in memory (a checksum list, a links file).
std::string sha256Hex(std::string_view bytes);
