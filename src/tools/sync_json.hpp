#pragma once
// What `kestrel sync --json` writes on standard output: one JSON object a
// line, each with its "event", as the run goes on: the run's start, each
// game file started, done or failed (with its cause), each deletion, each
// notice and refusal, and the outcome with its status number, message and
// the class of its cause (network, refused or local; null when the run
// finished). Lines come from the run's worker thread; each is flushed whole,
// so a script may read them as they come.

#include <filesystem>
#include <mutex>
#include <ostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "patcher/patcher.hpp"

// The cause class of a run's outcome: "network" (the servers, the network
// or what they served), "refused" (the release key refused something on the
// way), "local" (this machine: files that could not be written or checked,
// the player's files kept, another program holding the folder); empty for a
// run that finished.
std::string_view causeClassOf(UpdateStatus status, std::string_view message, bool refused);

class SyncJson {
public:
    SyncJson(std::ostream& out, std::filesystem::path gameFolder)
        : out_(out), gameFolder_(std::move(gameFolder)) {}

    // `others` with this writer's events added; it must not outlive this
    // object.
    RunObserver observer(RunObserver others);

private:
    void write(nlohmann::ordered_json event);

    std::ostream& out_;
    std::filesystem::path gameFolder_;
    std::mutex mutex_;
    bool refused_ = false;  // by the run's worker only
};
