#pragma once
// The subcommands of kestrel. Each takes the arguments after its name,
// prints its help for "--help", reports bad input on the error stream and
// returns the process exit code (exitDone, exitFailed or exitBadUsage of
// tools/command_line.hpp). Each parses its command line into its options
// first and runs only on options that passed.

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "tools/console.hpp"

int publishCommand(std::span<const std::string> arguments, Console& console);
int keygenCommand(std::span<const std::string> arguments, Console& console);
int inspectCommand(std::span<const std::string> arguments, Console& console);

// `ready` is called with the port once the server listens; `stopRequested`
// is polled to end serving (SIGINT/SIGTERM in the executable).
struct ServeControl {
    std::function<void(int port)> ready;
    std::function<bool()> stopRequested;
};
int serveCommand(std::span<const std::string> arguments, Console& console,
                 const ServeControl& control);

// Waits of the run that tests shorten; each one left empty keeps the
// engine's production value.
struct SyncTimings {
    std::optional<std::chrono::milliseconds> stallLimit;
    std::optional<std::chrono::milliseconds> firstByteLimit;
    std::optional<std::chrono::milliseconds> retryPause;
    std::optional<std::chrono::milliseconds> reportPoll;
    // How often the progress is redrawn.
    std::chrono::milliseconds displayInterval{50};
};
int syncCommand(std::span<const std::string> arguments, Console& console,
                const SyncTimings& timings = {});
