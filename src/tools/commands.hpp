#pragma once
// The subcommands of kestrel. Each takes the arguments after its name,
// prints its help for "--help", reports bad input on the error stream and
// returns the process exit code (0 on success).

#include <chrono>
#include <functional>
#include <span>
#include <string>

#include "tools/console.hpp"

int publishCommand(std::span<const std::string> arguments, Console& console);
int keygenCommand(std::span<const std::string> arguments, Console& console);

// `ready` is called with the port once the server listens; `stopRequested`
// is polled to end serving (SIGINT/SIGTERM in the executable).
struct ServeControl {
    std::function<void(int port)> ready;
    std::function<bool()> stopRequested;
};
int serveCommand(std::span<const std::string> arguments, Console& console,
                 const ServeControl& control);

// Waits of the run, long in production, short in tests.
struct SyncTimings {
    std::chrono::milliseconds stallLimit{60'000};
    std::chrono::milliseconds firstByteLimit{30'000};
    std::chrono::milliseconds retryPause{500};
    std::chrono::milliseconds reportPoll{100};
    std::chrono::milliseconds displayInterval{50};
};
int syncCommand(std::span<const std::string> arguments, Console& console,
                const SyncTimings& timings = {});
