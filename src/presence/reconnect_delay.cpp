#include "presence/reconnect_delay.hpp"

#include <algorithm>

ReconnectDelay::ReconnectDelay(std::chrono::milliseconds shortest,
                               std::chrono::milliseconds longest)
    : shortest_(std::max(shortest, std::chrono::milliseconds{0})),
      longest_(std::max(longest, shortest_)),
      current_(shortest_),
      // The clock is seed enough for spreading attempts, and unlike
      // std::random_device it cannot fail.
      random_(static_cast<std::minstd_rand::result_type>(
          std::chrono::steady_clock::now().time_since_epoch().count())) {}

std::chrono::milliseconds ReconnectDelay::next() {
    const std::chrono::milliseconds wait = current_;
    // Grow by a random part of the current wait, so that many launchers
    // started together do not knock on Discord in step.
    std::uniform_int_distribution<long long> growth(0, current_.count());
    const long long grown = current_.count() + std::max(growth(random_), 1LL);
    current_ = std::min(longest_, std::chrono::milliseconds{grown});
    return wait;
}
