#pragma once
// The threads that look at the game folder at once: the scan lists folders
// side by side and the check hashes files side by side.

#include <cstddef>
#include <functional>

// Threads that look at once, when the machine has the cores.
inline constexpr std::size_t maxCheckThreads = 4;

// How many threads look at `work` items: `configured`, or when it is 0 one
// per core up to maxCheckThreads; never more than the items, never none.
std::size_t checkThreadCount(std::size_t configured, std::size_t work);

// Runs `work` on `threads` threads, the caller's among them, and returns once
// every one has returned. Where the system refuses a thread, fewer run it:
// `work` must take its items from a shared supply until none is left.
void runOnThreads(std::size_t threads, const std::function<void()>& work);
