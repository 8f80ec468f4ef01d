/*
 * Keeps the running MD5 (and the SHA-256 when asked) of a partial, and loses it as soon as a byte
 * comes out of order.
 */
#include "patcher/digest/arriving_digest.hpp"

ArrivingDigest::ArrivingDigest(DigestSet set) {
    if (set == DigestSet::Md5AndSha256) {
        sha256_.emplace(DigestAlgorithm::Sha256);
    }
}

void ArrivingDigest::continueFrom(std::uint64_t length) {
    if (length == 0) {
        startOver();
    } else if (length != covered_) {
        // For example, a 100-byte partial left by an earlier run, with covered_ at 0, marks the
        // digest unknown.
        whole_ = false;
    }
}

void ArrivingDigest::add(std::uint64_t offset, std::span<const char> bytes) {
    if (offset == 0) {
        startOver();
    }
    if (!whole_ || offset != covered_) {
        whole_ = false;
        return;
    }
    // A failed hashing step also makes the digest unknown.
    whole_ = md5_.add(bytes.data(), bytes.size()) &&
             (!sha256_ || sha256_->add(bytes.data(), bytes.size()));
    covered_ += bytes.size();
}

FileDigests ArrivingDigest::of(std::uint64_t size) const {
    // For example, covered_ of 100 asked for size 120 gives "".
    if (!whole_ || covered_ != size) {
        return {};
    }
    return {md5_.hex(), sha256_ ? sha256_->hex() : std::string()};
}

void ArrivingDigest::startOver() {
    md5_.restart();
    if (sha256_) {
        sha256_->restart();
    }
    covered_ = 0;
    whole_ = true;
}
