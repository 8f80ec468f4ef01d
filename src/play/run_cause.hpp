#pragma once
// Why the last run did not end well, in one short line a player can read
// beneath the window's message: the address and the cause of the last
// failed request ("http://.../latest.txt: connection refused"), of the last
// game file given up, or what the release key refused, which says more than
// any failure after it. It is taken from what the engine tells its
// observer; the log keeps every detail.

#include <mutex>
#include <string>

#include "patcher/patcher.hpp"

// Causes longer than this are cut, so that the line stays short.
inline constexpr std::size_t causeLineMaxCharacters = 150;

class RunCause {
public:
    RunCause() = default;
    RunCause(const RunCause&) = delete;
    RunCause& operator=(const RunCause&) = delete;

    // The observer with this record's hooks added after its own; the record
    // must outlive the runs.
    RunObserver watching(RunObserver observer);

    // The cause of the latest run; empty when nothing failed.
    std::string line() const;

private:
    mutable std::mutex mutex_;
    std::string failure_;
    std::string refusal_;
};
