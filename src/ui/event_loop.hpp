#pragma once
// The launcher's event loop: window events are routed to the input
// handlers, a dirty window is repainted once before each wait, and the
// caller's tick runs whenever a frame interval passes with no event (and
// once before the first wait). The loop ends when `running` is cleared, by
// the tick or by the window being closed.

#include <functional>

class LauncherWindow;

void runEventLoop(LauncherWindow& window, const std::function<void()>& tick);

// Handles every event already queued, without waiting; repaints when dirty.
// For callers that drive the window step by step (previews, tests).
void processPendingEvents(LauncherWindow& window);

// The pointer as the controller's hover reset needs it: its position in
// window coordinates and whether the left button is held. `known` is false
// without a video subsystem.
struct WindowPointer {
    bool known = false;
    int x = 0;
    int y = 0;
    bool leftButtonDown = false;
};
WindowPointer windowPointer(const LauncherWindow& window);
