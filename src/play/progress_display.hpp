#pragma once
// What the bottom panel shows of an update run, decided from one snapshot of
// the Patcher per tick: either the status box with a message, or the two
// progress bars (the file named with its speed, and the file count with the
// download's bytes, speed and time left, the bar filled by those bytes, as
// the run's progress model has them). Pure state: it reads no clock and
// draws nothing; the controller copies the result into the widgets and
// repaints what the result names.

#include <cstdint>
#include <string>
#include <string_view>

#include "patcher/run_progress.hpp"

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
    RunProgressModel model;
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
