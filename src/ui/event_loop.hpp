#pragma once
// The launcher's event loop: window events are routed to the input handlers
// of the model, a dirty model is repainted once before each wait, and the
// owner's tick runs whenever a frame interval passes with no event (and once
// before the first wait). The loop ends when the model's `running` is
// cleared, by the tick or by the window being closed.

#include <functional>

#include "patcher/patcher_snapshot.hpp"

class Screen;
class WindowModel;

// What the loop asks of its owner: the tick, and the engine's snapshot that
// a repaint shows.
struct EventLoopCalls {
    std::function<void()> tick;
    std::function<PatcherSnapshot()> engine;
};

void runEventLoop(Screen& screen, WindowModel& model, const EventLoopCalls& calls);

// Handles every event already queued, without waiting; repaints when dirty.
// For callers that drive the window step by step (previews, tests).
void processPendingEvents(Screen& screen, WindowModel& model,
                          const std::function<PatcherSnapshot()>& engine);
