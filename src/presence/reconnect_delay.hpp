#pragma once
// How long the presence client waits before it tries to reach Discord again:
// randomised exponential growth from a shortest to a longest wait, back to the
// shortest once a connection has come up. Not thread-safe; one per client.

#include <chrono>
#include <random>

class ReconnectDelay {
public:
    ReconnectDelay(std::chrono::milliseconds shortest, std::chrono::milliseconds longest);

    // The wait before the next attempt; each call lengthens the one after.
    std::chrono::milliseconds next();

    void reset() { current_ = shortest_; }

private:
    std::chrono::milliseconds shortest_;
    std::chrono::milliseconds longest_;
    std::chrono::milliseconds current_;
    std::minstd_rand random_;
};
