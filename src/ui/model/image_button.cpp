/*
 * Pointer handling for one button: each handler returns at once while disabled, tests the point
 * with hitTest and repaints the button's box only when a flag changes, except release, which
 * repaints on every hit and also raises clicked.
 */
#include "ui/model/image_button.hpp"

#include <cstdlib>

bool ImageButton::hitTest(std::int32_t pointerX, std::int32_t pointerY) const {
    if (pointerY < y || pointerY >= y + height) {
        return false;
    }
    const bool inside = pointerX >= x && pointerX < x + width;
    // The slack is measured from the left edge in both directions: with x = 100, width 20 and
    // slack 40, a pointer at 61 or 130 passes, but 141 fails.
    return inside || std::abs(pointerX - x) < slack;
}

void ImageButton::press(std::int32_t pointerX, std::int32_t pointerY) {
    if (disabled) {
        return;
    }
    if (hitTest(pointerX, pointerY) && !pressed) {
        pressed = true;
        invalidate();
    }
}

void ImageButton::release(std::int32_t pointerX, std::int32_t pointerY) {
    if (disabled) {
        return;
    }
    if (hitTest(pointerX, pointerY)) {
        hovered = true;
        pressed = false;
        invalidate();
        clicked = true;
    }
}

void ImageButton::track(std::int32_t pointerX, std::int32_t pointerY) {
    if (disabled) {
        return;
    }
    if (hitTest(pointerX, pointerY)) {
        if (!hovered && !pressed) {
            hovered = true;
            invalidate();
        }
    } else if (pressed || hovered) {
        pressed = false;
        hovered = false;
        invalidate();
    }
}

void ImageButton::invalidate() const {
    if (repaint != nullptr) {
        repaint->invalidate(Rectangle{x, y, x + width, y + height});
    }
}
