#pragma once
// What the window must repaint. Widgets and handlers mark rectangles; the
// event loop repaints the whole frame once while anything is marked, then
// clears it. The union is kept only to tell what was asked for.

#include "ui/model/geometry.hpp"

struct DirtyRegion {
    bool dirty = false;
    Rectangle area;

    void invalidate(const Rectangle& rectangle) {
        if (!dirty) {
            area = rectangle;
        } else {
            area.left = rectangle.left < area.left ? rectangle.left : area.left;
            area.top = rectangle.top < area.top ? rectangle.top : area.top;
            area.right = rectangle.right > area.right ? rectangle.right : area.right;
            area.bottom = rectangle.bottom > area.bottom ? rectangle.bottom : area.bottom;
        }
        dirty = true;
    }
    void clear() {
        dirty = false;
        area = {};
    }
};
