#pragma once
// What the bottom panel shows of an update run, decided from one snapshot of
// the Patcher per tick: either the status box with a message, or the two
// progress bars (current file with its speed, and the file count). Pure
// state: it reads no clock and draws nothing; the controller copies the
// result into the widgets and repaints what the result names.

#include <cstdint>
#include <string>
#include <string_view>

#include "patcher/patcher_snapshot.hpp"

// Speed of the phase, sampled at most every 500 ms from its bytes over every
// file in flight (phaseBytes), so several transfers at once add up.
struct SpeedSample {
    std::int64_t lastTime = 0;    // milliseconds since 1970-01-01 UTC
    std::uint64_t lastBytes = 0;  // phaseBytes at the last sample
    double downloadSpeed = 0;     // MB/s, 1 MB = 1,048,576 bytes
};

// A counter that went back (a new phase) leaves the speed as it was for one
// sample.
void sampleSpeed(SpeedSample& sample, std::uint64_t phaseBytes, std::int64_t nowMilliseconds);

// " (1.50 MB/s)"
std::string speedText(double megabytesPerSecond);

struct BarDisplay {
    std::string label;
    std::uint64_t current = 0;
    std::uint64_t total = 0;
    bool visible = false;

    bool operator==(const BarDisplay&) const = default;
};

struct ProgressDisplay {
    std::string statusText{initializingMessage};  // not empty: the status box covers both bars
    BarDisplay upperBar;
    BarDisplay lowerBar;
    bool upperBarInLowerPlace = false;  // a launcher update: one bar, in the lower bar's place
    bool messageLineShown = false;
    std::string messageLine;
    SpeedSample speed;
};

// What has to be repainted after an update.
struct ProgressRepaint {
    bool panel = false;
    bool upperBar = false;
    bool lowerBar = false;

    bool any() const { return panel || upperBar || lowerBar; }
};

ProgressRepaint updateProgressDisplay(ProgressDisplay& display, const PatcherSnapshot& snapshot,
                                      std::int64_t nowMilliseconds);
