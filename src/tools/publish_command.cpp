/*
 * The `kestrel publish` command turns its command line into a PublishRequest, runs publishTree on
 * it and reports what happened. publishOptionsOf checks the arguments, the server addresses, a
 * readable links file and the signing options before the output tree is touched, and returns none
 * after refusing. Only a complete PublishOptions reaches runPublish, which shows a progress line
 * while publishTree works, then lists removed files, the summary and the signed release. Warnings
 * and failures go to console.err, progress and summary to console.out, and parseAndRun joins the
 * option list, help text, parser and runner.
 */
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "patcher/release/signed_release.hpp"
#include "settings/launcher_settings.hpp"
#include "tools/command_line.hpp"
#include "tools/commands.hpp"
#include "tools/publish.hpp"
#include "tools/server_address.hpp"
#include "tools/sync_display.hpp"
#include "tools/terminal.hpp"
#include "util/file_system.hpp"

namespace {

// Handed to parseAndRun as the command's help, so its option list and refusals must be kept in
// step with publishOptionSpecs and the checks in publishOptionsOf.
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
                    that DIR no longer holds are removed from it, each
                    named on standard output
  --server URL      an update server's base address (http:// or https://,
                    no trailing '/'); repeat for mirrors, tried in order.
                    Default: the build's first built-in address.
  --links FILE      the links-and-servers text (#SITE, #DISCORD, #SERVERMODDED,
                    #SERVERSURVIVAL, #SERVERRP sections: a link's address,
                    or a server's address, port and mod list, one a line;
                    see docs/hosting.md); without it no news.txt is
                    written. A line the launcher would misread (a line
                    before the first section, an unknown section, a port
                    that is not a number from 1 to 65535...) is refused
                    with its number
  --signing-key KEYFILE
                    sign the release with the private key of `kestrel keygen`:
                    each checksum line gains the file's SHA-256, latest.txt
                    the keys release, launcher_sha256, checksums_sha256,
                    links_sha256 (of the news.txt the tree serves),
                    expires and, last, signature (of the lines above it).
                    TREE/dayz/latest.txt.sig, the signature of the whole
                    latest.txt, is for launchers built before the signature
                    line. Launchers built without a key read the tree as
                    before.
  --release N       the release number (default: one higher than both the
                    tree's last and the highest signed with KEYFILE, which
                    KEYFILE.releases beside it remembers). Launchers never
                    go back to a lower release, so a number not above both
                    is refused (exit 1) before the tree is touched. To roll
                    back, publish the old game folder as a new release
  --expires DAYS    launchers refuse the release once DAYS days have passed
                    (a frozen mirror cannot hold players on it) and warn in
                    the last 7 days; publish again before then (the same
                    command signs the same folder as the next release)
  -h, --help        this help

A Launcher.exe at the top of DIR is listed like any game file (so that
`kestrel sync` keeps it) and must then be the same file as --launcher.

Warnings go to standard error, the progress and the summary to standard
output.

Refused: a missing DIR or FILE, file names with tabs, line feeds, other
control characters or backslashes, symbolic links, a Launcher.exe in DIR
that differs from --launcher, a .kestrel-partial folder (a launcher's
unfinished downloads) at the top of DIR.

Files of any size are listed; launchers that read sizes as 32-bit numbers
(before this version) take a size past 2 GiB as 0 and fetch such a file on
every start.
)";

struct PublishOptions {
    // Filled field by field by publishOptionsOf and signingOptionsOf, then passed unchanged to
    // publishTree.
    PublishRequest request;
    // No --server was given: the tree names the build's first built-in
    // address, and the command says so.
    bool defaultUpdateServer = false;
};

// Every option here is read by name below: --server with all(), so that it may repeat for mirrors,
// and the others with last().
const std::vector<OptionSpec> publishOptionSpecs = {
    {"game"},  {"launcher"},    {"out"},     {"server"},
    {"links"}, {"signing-key"}, {"release"}, {"expires"},
};

// --signing-key, --release and --expires into the request; false after
// saying what is wrong.
bool signingOptionsOf(const ParsedArguments& arguments, PublishRequest& request,
                      const UsageErrors& usage) {
    // Without a key there is nothing to sign, so --release or --expires alone is refused rather
    // than silently ignored.
    const auto keyFile = arguments.last("signing-key");
    if (!keyFile) {
        for (const char* option : {"release", "expires"}) {
            if (arguments.has(option)) {
                usage.refuse("--", option, " only goes with --signing-key");
                return false;
            }
        }
        return true;
    }
    SigningOptions signing;
    signing.keyFile = *keyFile;
    if (const auto text = arguments.last("release")) {
        // Any whole number from 1 to the largest int64 is taken; for example "--release 0" or
        // "--release two" gives none and is refused.
        signing.release = wholeNumberOf(*text, 1, std::numeric_limits<std::int64_t>::max());
        if (!signing.release) {
            usage.refuse("--release takes a whole number from 1, not '", *text, "'");
            return false;
        }
    }
    if (const auto text = arguments.last("expires")) {
        // The range is 1 to 36500 days; for example "--expires 0" is refused.
        const auto days = wholeNumberOf(*text, 1, 36'500);
        if (!days) {
            usage.refuse("--expires takes a number of days from 1 to 36500, not '", *text, "'");
            return false;
        }
        // The expiry is counted from the moment the command line is read, so "--expires 30" ends
        // 30 days of 24 hours after parsing, not after the publish finishes.
        signing.expires =
            std::chrono::system_clock::now() + std::chrono::days(static_cast<std::int64_t>(*days));
    }
    // Reached only when every given signing option parsed, so request.signing is either whole or
    // absent.
    request.signing = std::move(signing);
    return true;
}

// None after saying on standard error why the command line is refused.
std::optional<PublishOptions> publishOptionsOf(const ParsedArguments& arguments,
                                               const UsageErrors& usage) {
    // publish takes options only; the first stray word is named in the refusal.
    if (!arguments.positional.empty()) {
        usage.refuse("unexpected argument '", arguments.positional.front(), "'");
        return std::nullopt;
    }
    // Checked in this order, so only the first missing option is reported, with the hint to the
    // help.
    for (const char* required : {"game", "launcher", "out"}) {
        if (!arguments.has(required)) {
            usage.refuseWithHelpHint("--", required, " is required");
            return std::nullopt;
        }
    }
    PublishOptions options;
    PublishRequest& request = options.request;
    request.gameFolder = *arguments.last("game");
    request.launcherFile = *arguments.last("launcher");
    request.outputTree = *arguments.last("out");
    // The addresses are kept as given: normalizedServerAddress is used only to refuse, and its
    // normalized result is dropped.
    request.updateServers = arguments.all("server");
    for (const auto& server : request.updateServers) {
        std::string error;
        if (!normalizedServerAddress(server, error)) {
            usage.refuse(error);
            return std::nullopt;
        }
        // Both checks must pass; the first bad address stops parsing with that check's reason.
        if (const auto reason = malformedAddressReason(server)) {
            usage.refuse(*reason);
            return std::nullopt;
        }
    }
    // With no --server the build's first built-in address is used; if the build has none, the list
    // stays empty here.
    if (request.updateServers.empty()) {
        options.defaultUpdateServer = true;
        const auto builtIn = builtInServers();
        if (!builtIn.empty()) {
            request.updateServers.push_back(builtIn.front());
        }
    }
    if (auto links = arguments.last("links")) {
        request.linksFile = *links;
        // A file that cannot be read is the publish's failure; a malformed
        // one is refused before anything is touched.
        std::string text;
        if (readWholeFile(*links, text)) {
            // The refusal names the file and its first bad line, and comes before the signing
            // options are looked at.
            if (const auto refusal = linksFileRefusal(*links, text)) {
                usage.refuse(*refusal);
                return std::nullopt;
            }
        }
    }
    // Signing options are checked last, so their errors show only once everything else on the line
    // is valid.
    if (!signingOptionsOf(arguments, request, usage)) {
        return std::nullopt;
    }
    return options;
}

// The files of an earlier publish that this one removed, one line each, and
// their count; those it could not remove on standard error.
void reportRemovals(const PublishResult& result, const PublishRequest& request, Console& console) {
    // One line per removed file comes first, then the count.
    for (const std::string& file : result.removedFiles) {
        console.out << "Removed " << file << '\n';
    }
    // For example three removals print three "Removed ..." lines and then "Removed 3 files from
    // TREE that DIR no longer holds"; one prints "1 file".
    if (!result.removedFiles.empty()) {
        const std::size_t count = result.removedFiles.size();
        console.out << "Removed " << count << (count == 1 ? " file" : " files") << " from "
                    << request.outputTree.string() << " that " << request.gameFolder.string()
                    << " no longer holds\n";
    }
    // Each entry already carries why it could not be removed, as publishTree wrote it.
    for (const std::string& file : result.filesNotRemoved) {
        console.err << "kestrel publish: could not remove " << file << '\n';
    }
}

int runPublish(const PublishOptions& options, Console& console) {
    const PublishRequest& request = options.request;
    // Checked before publishing, so the warning about the record of signed releases appears above
    // the progress rather than in it; an empty text means there is nothing to say.
    if (request.signing) {
        if (const std::string warning = signedReleasesRecordWarning(request.signing->keyFile);
            !warning.empty()) {
            console.err << "kestrel publish: warning: " << warning << '\n';
        }
    }
    // The progress line is told whether standard output is a terminal.
    ProgressLine progressLine(console.out, console.outputIsTerminal);
    // Called by publishTree as it works, giving for example "Publishing file 3 of 120, X of Y:
    // name" with the byte counts and the file's short name.
    const PublishResult result = publishTree(request, [&](const PublishProgress& progress) {
        progressLine.show("Publishing file " + std::to_string(progress.fileNumber) + " of " +
                          std::to_string(progress.fileCount) + ", " + byteText(progress.bytesDone) +
                          " of " + byteText(progress.bytesTotal) + ": " +
                          shortFileName(progress.currentFile));
    });
    // The progress line is finished before any other output is written.
    progressLine.finish();
    // Removals are reported before the failure check because publishTree fills them even when a
    // later step failed, so the user learns what changed in the tree either way.
    reportRemovals(result, request, console);
    if (!result.ok) {
        console.err << "kestrel publish: " << result.error << '\n';
        return exitFailed;
    }
    // Joined with ", ": servers A and B print "A, B".
    std::string servers;
    for (const auto& server : request.updateServers) {
        servers += (servers.empty() ? "" : ", ") + server;
    }
    console.out << "Published " << result.fileCount << " files (" << byteText(result.byteCount)
                << ") to " << request.outputTree.string() << "/dayz\nUpdate servers: " << servers
                << '\n';
    if (request.signing) {
        const auto& expires = request.signing->expires;
        // expires is set only by --expires, so without it the summary says "no expiry".
        console.out << "Signed as release " << result.release
                    << (expires ? ", expires " + utcTimeText(*expires) : ", no expiry") << '\n';
    }
    // The reminder goes to standard error after the summary, because the tree it describes was
    // written but may point players elsewhere.
    if (options.defaultUpdateServer) {
        console.err << "No --server was given: the tree names the build's first built-in address "
                       "as its update server, and players fetch the game files from there.\n"
                       "Serve the tree there, or publish again with --server and the address "
                       "that serves it.\n";
    }
    return exitDone;
}

}  // namespace

// The entry for `kestrel publish`: parseAndRun is given the help text, the options and
// publishOptionsOf, and the lambda runs the publish with the parsed options.
int publishCommand(std::span<const std::string> arguments, Console& console) {
    return parseAndRun("publish", arguments, console, publishOptionSpecs, publishHelp,
                       publishOptionsOf,
                       [&](const PublishOptions& options) { return runPublish(options, console); });
}
