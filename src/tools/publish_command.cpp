#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "settings/launcher_settings.hpp"
#include "tools/command_line.hpp"
#include "tools/commands.hpp"
#include "tools/publish.hpp"
#include "tools/sync_display.hpp"
#include "tools/terminal.hpp"

namespace {

constexpr const char* publishHelp =
    R"(Usage: kestrel publish --game DIR --launcher FILE --out TREE [--server URL]... [--links FILE]
                      [--signing-key KEYFILE [--release N] [--expires DAYS]]

Makes an update tree that any static web server can serve as a community's
update server and built-in server:
  TREE/dayz/latest.txt           published launcher digest and size, update servers
  TREE/dayz/checksums.txt        path, size and MD5 of every file of DIR
  TREE/dayz/news.txt             the links-and-servers file (from --links), CR LF
  TREE/dayz/DZKestrelmor/...     the files of DIR, and the launcher as Launcher.exe

Options:
  --game DIR        the game folder to publish (every file below it)
  --launcher FILE   the launcher executable players should run
  --out TREE        where the tree is written; files of an earlier publish
                    that DIR no longer holds are removed from it
  --server URL      an update server's base address (http:// or https://,
                    no trailing '/'); repeat for mirrors, tried in order.
                    Default: the build's first built-in address.
  --links FILE      the links-and-servers text (#SITE, #DISCORD, #SERVERMODDED,
                    #SERVERSURVIVAL, #SERVERRP sections); without it no
                    news.txt is written
  --signing-key KEYFILE
                    sign the release with the private key of `kestrel keygen`:
                    each checksum line gains the file's SHA-256, latest.txt
                    the keys release, launcher_sha256, checksums_sha256,
                    links_sha256 (of the news.txt the tree serves) and
                    expires, and TREE/dayz/latest.txt.sig holds the
                    signature. Launchers built without a key read the tree
                    as before.
  --release N       the release number (default: one higher than the tree's
                    last); launchers never go back to a lower one
  --expires DAYS    launchers refuse the release once DAYS days have passed
                    (a frozen mirror cannot hold players on it); publish
                    again before then
  -h, --help        this help

A Launcher.exe at the top of DIR is listed like any game file (so that
`kestrel sync` keeps it) and must then be the same file as --launcher.

Refused: a missing DIR or FILE, file names with tabs, line feeds, other
control characters or backslashes, symbolic links, a Launcher.exe in DIR
that differs from --launcher, a .kestrel-partial folder (a launcher's
unfinished downloads) at the top of DIR.

Files of any size are listed; launchers that read sizes as 32-bit numbers
(before this version) take a size past 2 GiB as 0 and fetch such a file on
every start.
)";

// A whole number from `lowest` to `highest`, digits only.
std::optional<std::uint64_t> numberOf(const std::string& text, std::uint64_t lowest,
                                      std::uint64_t highest) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        number < lowest || number > highest) {
        return std::nullopt;
    }
    return number;
}

// --signing-key, --release and --expires into the request; false after
// telling what is wrong.
bool signingOptionsOf(const ParsedArguments& parsed, PublishRequest& request, Console& console) {
    const auto keyFile = parsed.last("signing-key");
    if (!keyFile) {
        for (const char* option : {"release", "expires"}) {
            if (parsed.has(option)) {
                console.err << "kestrel publish: --" << option << " only goes with --signing-key\n";
                return false;
            }
        }
        return true;
    }
    SigningOptions signing;
    signing.keyFile = *keyFile;
    if (const auto text = parsed.last("release")) {
        signing.release = numberOf(*text, 1, std::numeric_limits<std::int64_t>::max());
        if (!signing.release) {
            console.err << "kestrel publish: --release takes a whole number from 1, not '" << *text
                        << "'\n";
            return false;
        }
    }
    if (const auto text = parsed.last("expires")) {
        const auto days = numberOf(*text, 1, 36'500);
        if (!days) {
            console.err << "kestrel publish: --expires takes a number of days from 1 to 36500, "
                           "not '"
                        << *text << "'\n";
            return false;
        }
        signing.expires =
            std::chrono::system_clock::now() + std::chrono::days(static_cast<std::int64_t>(*days));
    }
    request.signing = std::move(signing);
    return true;
}

}  // namespace

int publishCommand(std::span<const std::string> arguments, Console& console) {
    std::string error;
    const auto parsed = parseArguments(arguments,
                                       {{"game"},
                                        {"launcher"},
                                        {"out"},
                                        {"server"},
                                        {"links"},
                                        {"signing-key"},
                                        {"release"},
                                        {"expires"}},
                                       error);
    if (!parsed) {
        console.err << "kestrel publish: " << error
                    << "\n(kestrel publish --help shows the options)\n";
        return 2;
    }
    if (parsed->help) {
        console.out << publishHelp;
        return 0;
    }
    if (!parsed->positional.empty()) {
        console.err << "kestrel publish: unexpected argument '" << parsed->positional.front()
                    << "'\n";
        return 2;
    }
    for (const char* required : {"game", "launcher", "out"}) {
        if (!parsed->has(required)) {
            console.err << "kestrel publish: --" << required << " is required\n"
                        << "(kestrel publish --help shows the options)\n";
            return 2;
        }
    }

    PublishRequest request;
    request.gameFolder = *parsed->last("game");
    request.launcherFile = *parsed->last("launcher");
    request.outputTree = *parsed->last("out");
    request.updateServers = parsed->all("server");
    for (const auto& server : request.updateServers) {
        if (!normalizedServerAddress(server, error)) {
            console.err << "kestrel publish: " << error << '\n';
            return 2;
        }
    }
    const bool serverGiven = !request.updateServers.empty();
    if (!serverGiven) {
        const auto builtIn = builtInServers();
        if (!builtIn.empty()) {
            request.updateServers.push_back(builtIn.front());
        }
    }
    if (auto links = parsed->last("links")) {
        request.linksFile = *links;
    }
    if (!signingOptionsOf(*parsed, request, console)) {
        return 2;
    }

    ProgressLine progressLine(console.out, console.outputIsTerminal);
    const PublishResult result = publishTree(request, [&](const PublishProgress& progress) {
        progressLine.show("Publishing file " + std::to_string(progress.fileNumber) + " of " +
                          std::to_string(progress.fileCount) + ", " + byteText(progress.bytesDone) +
                          " of " + byteText(progress.bytesTotal) + ": " +
                          shortFileName(progress.currentFile));
    });
    progressLine.finish();
    if (!result.ok) {
        console.err << "kestrel publish: " << result.error << '\n';
        return 1;
    }
    std::string servers;
    for (const auto& server : request.updateServers) {
        servers += (servers.empty() ? "" : ", ") + server;
    }
    console.out << "Published " << result.fileCount << " files (" << byteText(result.byteCount)
                << ") to " << request.outputTree.string() << "/dayz\nUpdate servers: " << servers
                << '\n';
    if (request.signing) {
        console.out << "Signed as release " << result.release << "\n";
    }
    if (!serverGiven) {
        console.out << "No --server was given: the tree names the build's first built-in address "
                       "as its update server, and players fetch the game files from there.\n"
                       "Serve the tree there, or publish again with --server and the address "
                       "that serves it.\n";
    }
    return 0;
}
