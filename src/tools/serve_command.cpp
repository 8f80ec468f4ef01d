#include <charconv>
#include <filesystem>
#include <thread>

#include "tools/command_line.hpp"
#include "tools/commands.hpp"
#include "tools/static_server.hpp"

namespace {

constexpr const char* serveHelp =
    R"(Usage: kestrel serve TREE [--port 8787] [--bind 127.0.0.1]

Serves the files below TREE over HTTP (GET and HEAD, byte ranges, connections
kept open), for local use, the demo and benchmarks: with TREE made by
`kestrel publish`, the address it prints is a complete built-in and update
server. Runs until Ctrl+C (SIGINT) or SIGTERM.

Options:
  --port N      the port to listen on (default 8787; 0 picks a free one)
  --bind HOST   the address to listen on (default 127.0.0.1, this machine only)
  -h, --help    this help
)";

std::optional<int> portNumber(const std::string& text) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

int serveCommand(std::span<const std::string> arguments, Console& console,
                 const ServeControl& control) {
    std::string error;
    const auto parsed = parseArguments(arguments, {{"port"}, {"bind"}}, error);
    if (!parsed) {
        console.err << "kestrel serve: " << error << "\n(kestrel serve --help shows the options)\n";
        return 2;
    }
    if (parsed->help) {
        console.out << serveHelp;
        return 0;
    }
    if (parsed->positional.size() != 1) {
        console.err << "kestrel serve: give exactly one folder to serve\n(kestrel serve --help "
                       "shows the options)\n";
        return 2;
    }
    const std::filesystem::path tree = parsed->positional.front();
    std::error_code failure;
    if (!std::filesystem::is_directory(tree, failure)) {
        console.err << "kestrel serve: '" << tree.string()
                    << "' does not exist or is not a folder\n";
        return 1;
    }
    const std::string portText = parsed->last("port").value_or("8787");
    const auto requestedPort = portNumber(portText);
    if (!requestedPort) {
        console.err << "kestrel serve: '" << portText << "' is not a port number (0 to 65535)\n";
        return 2;
    }
    const std::string host = parsed->last("bind").value_or("127.0.0.1");

    StaticServer server(std::filesystem::absolute(tree));
    const int port = server.start(host, *requestedPort);
    if (port < 0) {
        console.err << "kestrel serve: cannot listen on " << host << " port " << portText
                    << " (in use, or not an address of this machine)\n";
        return 1;
    }
    console.out << "Serving " << tree.string() << " at http://" << host << ":" << port
                << "/ (Ctrl+C stops)" << std::endl;
    if (control.ready) {
        control.ready(port);
    }
    while (server.serving() && !(control.stopRequested && control.stopRequested())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const bool failed = !server.serving();
    server.stop();
    if (failed) {
        console.err << "kestrel serve: the server stopped unexpectedly\n";
        return 1;
    }
    console.out << "Stopped." << std::endl;
    return 0;
}
