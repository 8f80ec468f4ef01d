#pragma once
// Plain geometry values of the window: rectangles by corners and points in
// single precision. No drawing, no SDL.

#include <cstdint>

// Corners in window pixels; right and bottom are exclusive.
struct Rectangle {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool contains(std::int32_t x, std::int32_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
    bool operator==(const Rectangle&) const = default;
};

struct PointF {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const PointF&) const = default;
};
