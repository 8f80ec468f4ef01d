#pragma once
// The MD5 (and, when asked, the SHA-256) of a partial file taken as a
// transfer writes it, so that a complete
// partial is verified without being read again. It covers the bytes
// [0, covered) and is only given out while it saw every one of them, in
// order: a partial this process did not write from its first byte (one left
// by an earlier run), a gap or an overlap make it unknown until a transfer
// writes the file again from byte 0. It does not read files; the caller
// reads the partial when the digest is unknown.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "patcher/digest/file_digest.hpp"

class ArrivingDigest {
public:
    explicit ArrivingDigest(DigestSet set = DigestSet::Md5);

    // Before a transfer that continues a partial of `length` bytes (0: a new
    // partial).
    void continueFrom(std::uint64_t length);

    // A piece of body written at `offset` of the partial; offset 0 starts
    // the file again.
    void add(std::uint64_t offset, std::span<const char> bytes);

    // The digests of a partial of `size` bytes, "" when they are not known.
    FileDigests of(std::uint64_t size) const;

private:
    void startOver();

    RunningDigest md5_;
    std::optional<RunningDigest> sha256_;
    std::uint64_t covered_ = 0;
    bool whole_ = true;  // every byte of [0, covered_) went into md5_
};
