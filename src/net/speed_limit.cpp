#include "net/speed_limit.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr double bucketSeconds = 0.1;

}  // namespace

SpeedLimit::SpeedLimit(std::uint64_t bytesPerSecond, Clock::time_point now)
    : bytesPerSecond_(bytesPerSecond), refilled_(now) {}

void SpeedLimit::refill(Clock::time_point now) {
    if (now <= refilled_) {
        return;
    }
    const double seconds = std::chrono::duration<double>(now - refilled_).count();
    const auto rate = static_cast<double>(bytesPerSecond_);
    balance_ = std::min(balance_ + rate * seconds, rate * bucketSeconds);
    refilled_ = now;
}

bool SpeedLimit::mayReceive(Clock::time_point now) {
    if (!capped()) {
        return true;
    }
    refill(now);
    return balance_ >= 0;
}

void SpeedLimit::received(std::uint64_t bytes) {
    if (capped()) {
        balance_ -= static_cast<double>(bytes);
    }
}

std::chrono::milliseconds SpeedLimit::untilMore(Clock::time_point now) {
    if (mayReceive(now)) {
        return std::chrono::milliseconds(0);
    }
    const double seconds = -balance_ / static_cast<double>(bytesPerSecond_);
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)) + 1);
}
