#pragma once
// The state of the launcher's clickable pictures: a box and four flags. The
// input handlers feed a button pointer positions (press, release, track)
// and the controller polls and clears `clicked`. A disabled button neither
// reacts nor changes a flag (and is drawn with its disabled picture). A
// button marks the DirtyRegion it is attached to; its pictures belong to the
// screen, which draws it.

#include <cstdint>
#include <string>

#include "ui/model/dirty_region.hpp"
#include "ui/model/layout.hpp"

struct ImageButton {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Extra grab distance: a pointer less than this far from x counts as on
    // the button, so a label beside it is clickable too.
    std::int32_t slack = 0;
    bool hovered = false;
    bool pressed = false;
    bool clicked = false;
    bool disabled = false;
    // Where invalidate marks the button; none leaves repainting to others.
    DirtyRegion* repaint = nullptr;

    void place(const ButtonBox& box) {
        x = box.x;
        y = box.y;
        width = box.width;
        height = box.height;
    }

    bool hitTest(std::int32_t pointerX, std::int32_t pointerY) const;
    // Left button down.
    void press(std::int32_t pointerX, std::int32_t pointerY);
    // Left button up: a click on the button whether or not it was pressed
    // there.
    void release(std::int32_t pointerX, std::int32_t pointerY);
    // Pointer move; moving off a pressed button cancels the press.
    void track(std::int32_t pointerX, std::int32_t pointerY);
    void invalidate() const;
};

// A picture that opens a web page: `target` is the address.
struct LinkButton : ImageButton {
    std::string target;
};
