#pragma once
// What `kestrel sync` shows of a running Patcher in a terminal: the line of
// progress during the check and the downloads (file name, bytes, speed,
// "File N of M"). Pure formatting of one snapshot of the Patcher's fields;
// sampling them and printing is the sync command's.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "patcher/patcher_snapshot.hpp"

// "1.5 MiB", "812 KiB", "17 B".
std::string byteText(std::uint64_t bytes);

// The progress line for a Patcher that shows progress (UpdatingLauncher,
// CheckingFiles or DownloadingFiles with an empty message); none otherwise. Speed in MiB/s, when
// known. Fields that would make the line longer than maxWidth are left off from the end, the label
// always stays, so that a terminal line never wraps.
std::optional<std::string> progressText(const PatcherSnapshot& snapshot,
                                        std::optional<double> speed,
                                        std::size_t maxWidth = std::string::npos);

// Bytes per second over sampling windows of at least `window`; the phase's
// running total is sampled, so a new file does not disturb the figure.
class SpeedMeter {
public:
    explicit SpeedMeter(std::chrono::milliseconds window = std::chrono::milliseconds(500))
        : window_(window) {}
    void restart();
    void sample(std::uint64_t bytes, std::chrono::steady_clock::time_point now);
    // MiB per second, once a window has passed.
    std::optional<double> speed() const { return speed_; }

private:
    std::chrono::milliseconds window_;
    std::optional<std::chrono::steady_clock::time_point> lastTime_;
    std::uint64_t lastBytes_ = 0;
    std::optional<double> speed_;
};
