#pragma once
// A progress bar of the bottom panel: a rectangle by corners, a label and
// two counters. The controller fills it; painting draws it, with the
// screen's glowing marker, only while it is visible. It has no mouse
// operations.

#include <cstdint>
#include <string>

#include "ui/model/geometry.hpp"

struct ProgressBar {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::string label = "Loading...";
    std::uint64_t current = 0;
    std::uint64_t total = 100;
    bool visible = false;

    void place(const Rectangle& corners) {
        left = corners.left;
        top = corners.top;
        right = corners.right;
        bottom = corners.bottom;
    }
    Rectangle rectangle() const { return Rectangle{left, top, right, bottom}; }
};
