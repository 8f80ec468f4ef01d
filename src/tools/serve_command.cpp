/*
 * The `kestrel serve` command serves a folder over HTTP with StaticServer until it is told to
 * stop. serveOptionsOf turns the command line into ServeOptions; runServe checks the folder,
 * starts the server and prints its address. It then warns when the tree's patch info names other
 * update servers, and polls every 50 ms for a stop request or a server failure. RefusalNotices
 * reports the first refusal of each kind during that polling. The help text's @...@ placeholders
 * are filled from the defaults of ServeOptions and ServerLimits, so the help shows the values the
 * server really uses.
 */
#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "patcher/tree/patch_info.hpp"
#include "patcher/tree/update_tree.hpp"
#include "tools/command_line.hpp"
#include "tools/commands.hpp"
#include "tools/static_server.hpp"
#include "util/file_system.hpp"
#include "util/text.hpp"

namespace {

// Each @NAME@ is replaced by serveHelpText; a new placeholder needs its pair added there.
constexpr const char* serveHelp =
    R"(Usage: kestrel serve TREE [--port @PORT@] [--bind @HOST@]

Serves the files below TREE over HTTP (GET and HEAD, byte ranges, connections
kept open), for local use, the demo and benchmarks: with TREE made by
`kestrel publish`, the address it prints is a complete built-in and update
server. Runs until Ctrl+C (SIGINT) or SIGTERM.

On the open internet, serve TREE with nginx or a CDN instead: they carry
thousands of connections on little memory and add TLS and caching, where this
server holds a thread per connection and refuses clients over its limits:
@CONNECTIONS@ open connections (503), a request head over @HEADER_BYTES@ bytes
or @HEADER_LINES@ header lines (431) or not sent whole within @DEADLINE@ s (408).
Request bodies are never read (405).

Options:
  --port N      the port to listen on (default @PORT@; 0 picks a free one)
  --bind HOST   the address to listen on (default @HOST@, this machine only)
  -h, --help    this help

A tree whose patch info file (TREE/dayz/latest.txt) does not name this
server's address among its update servers is served with a warning: the
launchers and kestrel sync that read it fetch the game files from the
servers it names, not from here.
)";

struct ServeOptions {
    std::filesystem::path tree;
    std::string host = "127.0.0.1";
    // Port 0 lets the system pick a free port; runServe then uses the port start returns.
    int port = 8787;  // 0: a free one
};

std::string serveHelpText() {
    const ServeOptions defaults;
    const ServerLimits limits;
    // The deadline's count is divided by 1000 and the remainder dropped; for example a count of
    // 1500 shows as 1.
    return withValues(serveHelp,
                      {{"@PORT@", std::to_string(defaults.port)},
                       {"@HOST@", defaults.host},
                       {"@CONNECTIONS@", std::to_string(limits.connections)},
                       {"@HEADER_BYTES@", std::to_string(limits.headerBytes)},
                       {"@HEADER_LINES@", std::to_string(limits.headerLines)},
                       {"@DEADLINE@", std::to_string(limits.requestDeadline.count() / 1000)}});
}

// None after saying on standard error why the command line is refused.
std::optional<ServeOptions> serveOptionsOf(const ParsedArguments& arguments,
                                           const UsageErrors& usage) {
    // Zero or several folders are refused alike.
    if (arguments.positional.size() != 1) {
        usage.refuseWithHelpHint("give exactly one folder to serve");
        return std::nullopt;
    }
    ServeOptions options;
    options.tree = arguments.positional.front();
    if (const auto text = arguments.last("port")) {
        // 0 is allowed here, unlike in a server address, because it means "pick a free port".
        const auto port = wholeNumberOf(*text, 0, 65535);
        if (!port) {
            usage.refuse("'", *text, "' is not a port number (0 to 65535)");
            return std::nullopt;
        }
        options.port = static_cast<int>(*port);
    }
    options.host = arguments.last("bind").value_or(options.host);
    // An IPv6 address as written in a web address: "[::1]".
    if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']') {
        // "[::1]" becomes "::1"; the size check leaves "[]" as it is.
        options.host = options.host.substr(1, options.host.size() - 2);
    }
    return options;
}

bool isAnyAddress(std::string_view host) {
    // A server bound to any of these listens on every address of the machine, so any host in an
    // update address may reach it.
    return host == "0.0.0.0" || host == "::";
}

// Whether an update server's address is this server: same port, and the same
// host unless the server listens on every address.
bool isServedHere(std::string address, std::string_view host, int port) {
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    const std::string prefix = "http://";
    // Only plain http is compared; an https address never counts as this server.
    if (!address.starts_with(prefix)) {
        return false;
    }
    const std::string authority = address.substr(prefix.size());
    // A character, not ":": GCC 12 warns falsely (-Wrestrict) of a literal
    // before a temporary string in Release builds.
    const std::string suffix = ':' + std::to_string(port);
    if (!authority.ends_with(suffix)) {
        return false;
    }
    const std::string addressHost = authority.substr(0, authority.size() - suffix.size());
    return isAnyAddress(host) || address == serverAddressOf(std::string(host), port) ||
           (host == "127.0.0.1" && addressHost == "localhost");
}

// A tree published for other update servers makes every sync from this one
// fetch its files elsewhere (or fail): say so when serving starts.
void warnOfOtherUpdateServers(const std::filesystem::path& tree, const std::string& host, int port,
                              Console& console) {
    const std::filesystem::path patchInfoFile = tree / std::string(UpdateTree::gameRoot).substr(1) /
                                                std::string(UpdateTree::patchInfoFile).substr(1);
    std::string text;
    // A tree without a readable, parsable patch info file is served without a warning.
    if (!readWholeFile(patchInfoFile, text)) {
        return;
    }
    const auto info = parsePatchInfo(text);
    if (!info) {
        return;
    }
    // The patch info keeps its update servers in one text separated by ';'; empty entries are
    // skipped.
    const auto servers = splitNonEmpty(info->updateServers, ';');
    for (const auto& server : servers) {
        // One matching server is enough to skip the warning.
        if (isServedHere(server, host, port)) {
            return;
        }
    }
    // The servers are listed again, joined with ", ", or "(none)" when the text held none.
    std::string named;
    for (const auto& server : servers) {
        named += (named.empty() ? "" : ", ") + server;
    }
    console.err << "kestrel serve: warning: " << patchInfoFile.string()
                << " names the update servers " << (named.empty() ? "(none)" : named)
                << ", not this server (" << serverAddressOf(host, port)
                << "): launchers and kestrel sync will fetch the game files from there.\n"
                << "  To serve them from here, publish again with --server "
                << serverAddressOf(host, port) << '\n';
}

// The first refusal of each kind gets a line on the console, so that an
// admin learns the server is flooded or its limits are too small for it.
class RefusalNotices {
public:
    // Called from runServe's polling loop; each kind is said at most once in the server's life,
    // however many refusals follow.
    void sayNew(const StaticServer& server, Console& console) {
        for (std::size_t kind = 0; kind < said_.size(); ++kind) {
            // The index runs over every Refusal before count, so said_ holds one flag per kind.
            const auto why = static_cast<Refusal>(kind);
            if (!said_[kind] && server.refusals(why) > 0) {
                said_[kind] = true;
                console.err << "kestrel serve: " << reasonOf(why, server.limits())
                            << " (said once; put nginx or a CDN in front for the open internet)"
                            << std::endl;
            }
        }
    }

private:
    // TooSlow and count both fall through to the final return, which words the deadline refusal.
    static std::string reasonOf(Refusal why, const ServerLimits& limits) {
        switch (why) {
            case Refusal::TooManyConnections:
                return "refused a connection: " + std::to_string(limits.connections) +
                       " are open already";
            case Refusal::HeaderTooLarge:
                return "refused a request whose header is over " +
                       std::to_string(limits.headerBytes) + " bytes or " +
                       std::to_string(limits.headerLines) + " lines";
            case Refusal::TooSlow:
            case Refusal::count:
                break;
        }
        return "cut a client whose request did not arrive within " +
               std::to_string(limits.requestDeadline.count() / 1000) + " s";
    }

    // Sized by Refusal::count and all false at first.
    std::array<bool, static_cast<std::size_t>(Refusal::count)> said_{};
};

int runServe(const ServeOptions& options, Console& console, const ServeControl& control) {
    const std::filesystem::path& tree = options.tree;
    const std::string& host = options.host;
    std::error_code failure;
    // A missing path gives false with the error held in failure, so both cases get the same
    // message.
    if (!std::filesystem::is_directory(tree, failure)) {
        console.err << "kestrel serve: '" << tree.string()
                    << "' does not exist or is not a folder\n";
        return exitFailed;
    }
    StaticServer server(std::filesystem::absolute(tree));
    // A negative port means the server could not listen; otherwise it is the port in use, the free
    // one chosen when 0 was asked for.
    const int port = server.start(host, options.port);
    if (port < 0) {
        console.err << "kestrel serve: cannot listen on " << host << " port " << options.port
                    << " (in use, or not an address of this machine)\n";
        return exitFailed;
    }
    console.out << "Serving " << tree.string() << " at " << serverAddressOf(host, port)
                << "/ (Ctrl+C stops)" << std::endl;
    warnOfOtherUpdateServers(tree, host, port, console);
    // The caller learns the real port, which matters when port 0 was asked for.
    if (control.ready) {
        control.ready(port);
    }
    RefusalNotices notices;
    // Ends when the server stops serving by itself or the caller asks it to stop; without a
    // stopRequested callback only the former ends it.
    while (server.serving() && !(control.stopRequested && control.stopRequested())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        notices.sayNew(server, console);
    }
    // One last look after the loop, so refusals in the final interval are reported too.
    notices.sayNew(server, console);
    // Taken before stop(), since stopping ends serving and would hide a failure.
    const bool failed = !server.serving();
    server.stop();
    if (failed) {
        console.err << "kestrel serve: the server stopped unexpectedly\n";
        return exitFailed;
    }
    console.out << "Stopped." << std::endl;
    return exitDone;
}

}  // namespace

int serveCommand(std::span<const std::string> arguments, Console& console,
                 const ServeControl& control) {
    return parseAndRun(
        "serve", arguments, console, {{"port"}, {"bind"}}, serveHelpText(), serveOptionsOf,
        [&](const ServeOptions& options) { return runServe(options, console, control); });
}
