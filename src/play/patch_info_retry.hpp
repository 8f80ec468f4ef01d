#pragma once
// When a run that got no patch info from any built-in server is tried
// again: after the first wait, then the second, and so on, the last wait
// repeating for as long as the launcher is open. A run that gets patch info
// starts the waits over. Times are the controller's milliseconds; nothing
// here starts a run.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

using RetryWaits = std::vector<std::chrono::milliseconds>;

inline const RetryWaits productionRetryWaits{std::chrono::seconds(15), std::chrono::seconds(30),
                                             std::chrono::seconds(60)};

class PatchInfoRetry {
public:
    // An empty list never tries again.
    explicit PatchInfoRetry(RetryWaits waits = productionRetryWaits);

    // A run ended without patch info at `now`: the next wait begins.
    void runFailed(std::int64_t now);
    // A run got patch info: the next failure waits the first wait again.
    void runSucceeded();
    // A run starts, by itself or by the player: nothing is due until it ends.
    void runStarted();
    // Whether a new run should start now.
    bool due(std::int64_t now) const;

private:
    RetryWaits waits_;
    std::size_t failures_ = 0;
    std::optional<std::int64_t> dueAt_;
};
