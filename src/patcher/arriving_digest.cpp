#include "patcher/arriving_digest.hpp"

void ArrivingDigest::continueFrom(std::uint64_t length) {
    if (length == 0) {
        startOver();
    } else if (length != covered_) {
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
    whole_ = md5_.add(bytes.data(), bytes.size());
    covered_ += bytes.size();
}

std::string ArrivingDigest::of(std::uint64_t size) const {
    return whole_ && covered_ == size ? md5_.hex() : "";
}

void ArrivingDigest::startOver() {
    md5_.restart();
    covered_ = 0;
    whole_ = true;
}
