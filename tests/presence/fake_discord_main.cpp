// fake-discord: stands in for the local Discord application so that the
// launcher's presence can be watched without Discord. Listens on a Unix
// socket, answers the handshake with READY and every command with success,
// and prints each frame it receives as one JSON line.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fake_discord.hpp"

namespace {

constexpr const char* usage =
    "Usage: fake-discord (--socket PATH | --folder DIR) [--record FILE] [--refuse N]\n"
    "\n"
    "Listens like the Discord application on a Unix socket and records what a\n"
    "presence client sends, until interrupted (Ctrl+C or SIGTERM).\n"
    "\n"
    "  --socket PATH   listen at PATH (the path must not exist yet)\n"
    "  --folder DIR    listen at DIR/discord-ipc-0; point the client's\n"
    "                  XDG_RUNTIME_DIR at DIR\n"
    "  --record FILE   append one JSON line per received frame to FILE\n"
    "                  (default: standard output):\n"
    "                  {\"connection\":1,\"opcode\":1,\"payload\":{...}}\n"
    "  --refuse N      answer the first N handshakes with CLOSE 4000\n"
    "  --help          show this text\n";

// Exit status 2 marks a usage error, kept apart from 1 for a listener that could not be set up.
int fail(const std::string& message) {
    std::cerr << "fake-discord: " << message << "\n\n" << usage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path socketPath;
    std::string recordPath;
    FakeDiscordBehaviour behaviour;
    // Every option except --help takes the next argument as its value, so a missing value is
    // reported before the option name is checked.
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::cout << usage;
            return 0;
        }
        if (index + 1 >= argc) {
            return fail("missing value after " + std::string(argument));
        }
        const std::string value = argv[++index];
        if (argument == "--socket") {
            socketPath = value;
        } else if (argument == "--folder") {
            socketPath = std::filesystem::path(value) / "discord-ipc-0";
        } else if (argument == "--record") {
            recordPath = value;
        } else if (argument == "--refuse") {
            char* end = nullptr;
            const long count = std::strtol(value.c_str(), &end, 10);
            // The checks on end reject empty text and trailing characters, and the range keeps the
            // cast to int exact.
            if (value.empty() || *end != '\0' || count < 0 || count > 1'000'000) {
                return fail("--refuse needs a count from 0 to 1000000, got '" + value + "'");
            }
            behaviour.refusedHandshakes = static_cast<int>(count);
        } else {
            return fail("unknown option '" + std::string(argument) + "'");
        }
    }
    if (socketPath.empty()) {
        return fail("give --socket or --folder");
    }

    std::ofstream recordFile;
    if (!recordPath.empty()) {
        // Append mode lets several runs add to one record file.
        recordFile.open(recordPath, std::ios::app);
        if (!recordFile) {
            return fail("cannot open '" + recordPath + "' for appending");
        }
    }
    std::ostream& out = recordPath.empty() ? std::cout : recordFile;
    // The observer is called on the fake's serving thread; this mutex keeps each output line
    // whole.
    std::mutex outMutex;

    // Signals are taken by sigwait below, not by a handler on some thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask is set before FakeDiscord starts its thread, which inherits it, so SIGINT and
    // SIGTERM stay pending for sigwait on this thread.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    FakeDiscord discord(socketPath, behaviour, [&](const RecordedFrame& frame) {
        // A payload that is not JSON is recorded as a string, so each line is still valid JSON.
        nlohmann::json payload = nlohmann::json::parse(frame.payload, nullptr, false);
        if (payload.is_discarded()) {
            payload = frame.payload;
        }
        const nlohmann::json line{{"connection", frame.connection},
                                  {"opcode", static_cast<int>(frame.opcode)},
                                  {"payload", payload}};
        std::lock_guard lock(outMutex);
        // error_handler_t::replace keeps invalid UTF-8 from throwing while dumping, and std::endl
        // flushes each line so a reader sees frames as they arrive.
        out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    });
    if (!discord.setupError().empty()) {
        std::cerr << "fake-discord: " << discord.setupError() << "\n";
        return 1;
    }
    std::cerr << "fake-discord: listening at " << socketPath.string() << "\n";

    int received = 0;
    // Blocks until SIGINT or SIGTERM; shutDown then stops the thread and removes the socket file
    // before exit.
    sigwait(&stopSignals, &received);
    discord.shutDown();
    return 0;
}
