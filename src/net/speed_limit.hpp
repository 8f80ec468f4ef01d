#pragma once
// A cap on how fast file bodies arrive, all transfers of a session together:
// a bucket that fills at the cap and that every arriving piece empties. A
// piece larger than what is left is taken whole and owed, so the average
// over any long span stays at the cap whatever size the pieces come in;
// the bucket holds at most a tenth of a second, so an idle moment does not
// buy a burst. No cap (0) lets everything through.

#include <chrono>
#include <cstdint>

class SpeedLimit {
public:
    using Clock = std::chrono::steady_clock;

    explicit SpeedLimit(std::uint64_t bytesPerSecond = 0, Clock::time_point now = Clock::now());

    bool capped() const { return bytesPerSecond_ > 0; }
    std::uint64_t bytesPerSecond() const { return bytesPerSecond_; }

    // Whether a piece may arrive now; false while what was taken is owed.
    bool mayReceive(Clock::time_point now);
    void received(std::uint64_t bytes);
    // How long until mayReceive holds again (zero when it holds now).
    std::chrono::milliseconds untilMore(Clock::time_point now);

private:
    void refill(Clock::time_point now);

    std::uint64_t bytesPerSecond_;
    double balance_ = 0;  // bytes that may arrive; below zero, bytes owed
    Clock::time_point refilled_;
};
