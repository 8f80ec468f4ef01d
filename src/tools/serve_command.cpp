#include <charconv>
#include <filesystem>
#include <thread>

#include "patcher/tree/patch_info.hpp"
#include "patcher/tree/update_tree.hpp"
#include "tools/command_line.hpp"
#include "tools/commands.hpp"
#include "tools/static_server.hpp"
#include "util/file_system.hpp"
#include "util/text.hpp"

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

A tree whose patch info file (TREE/dayz/latest.txt) does not name this
server's address among its update servers is served with a warning: the
launchers and kestrel sync that read it fetch the game files from the
servers it names, not from here.
)";

std::optional<int> portNumber(const std::string& text) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535) {
        return std::nullopt;
    }
    return value;
}

bool isAnyAddress(std::string_view host) {
    return host == "0.0.0.0" || host == "::" || host == "[::]";
}

// Whether an update server's address is this server: same port, and the same
// host unless the server listens on every address.
bool isServedHere(std::string address, std::string_view host, int port) {
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    const std::string prefix = "http://";
    if (!address.starts_with(prefix)) {
        return false;
    }
    const std::string authority = address.substr(prefix.size());
    const std::string suffix = ":" + std::to_string(port);
    if (!authority.ends_with(suffix)) {
        return false;
    }
    const std::string addressHost = authority.substr(0, authority.size() - suffix.size());
    return isAnyAddress(host) || addressHost == host ||
           (host == "127.0.0.1" && addressHost == "localhost");
}

// A tree published for other update servers makes every sync from this one
// fetch its files elsewhere (or fail): say so when serving starts.
void warnOfOtherUpdateServers(const std::filesystem::path& tree, const std::string& host,
                              int port, Console& console) {
    const std::filesystem::path patchInfoFile = tree / std::string(UpdateTree::gameRoot).substr(1) /
                                                std::string(UpdateTree::patchInfoFile).substr(1);
    std::string text;
    if (!readWholeFile(patchInfoFile, text)) {
        return;
    }
    const auto info = parsePatchInfo(text);
    if (!info) {
        return;
    }
    const auto servers = splitNonEmpty(info->updateServers, ';');
    for (const auto& server : servers) {
        if (isServedHere(server, host, port)) {
            return;
        }
    }
    std::string named;
    for (const auto& server : servers) {
        named += (named.empty() ? "" : ", ") + server;
    }
    console.err << "kestrel serve: warning: " << patchInfoFile.string()
                << " names the update servers " << (named.empty() ? "(none)" : named)
                << ", not this server (http://" << host << ":" << port
                << "): launchers and kestrel sync will fetch the game files from there.\n"
                << "  To serve them from here, publish again with --server http://" << host
                << ":" << port << '\n';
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
    warnOfOtherUpdateServers(tree, host, port, console);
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
