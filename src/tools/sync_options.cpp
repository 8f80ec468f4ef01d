/*
 * Turns a `kestrel sync` command line into SyncOptions before anything on disk is touched.
 * syncOptionsOf checks the options in a fixed order and stops at the first bad one: it reports it
 * through UsageErrors and returns none, so later problems go unreported. Most values are handed to
 * parsers declared elsewhere, and only what they reject is worded here. syncOptionSpecs lists the
 * options the parser accepts. syncHelpText fills the help's @NAME@ placeholders from
 * LauncherSettings, so the help shows this build's limits and defaults.
 */
#include "tools/sync_options.hpp"

#include <string_view>
#include <system_error>

#include "patcher/game_folder.hpp"
#include "patcher/release/release_key.hpp"
#include "settings/launcher_settings.hpp"
#include "tools/publish.hpp"
#include "tools/server_address.hpp"
#include "util/file_system.hpp"

namespace {

// The @...@ markers are placeholders replaced by syncHelpText. Any marker added here needs a
// matching entry in its withValues list, or it is printed as written.
constexpr const char* syncHelp =
    R"(Usage: kestrel sync --game DIR [--patch-server URL]... [--full-check] [--on-report ask|continue|stop]
                   [--adopt] [--connections N] [--limit-rate RATE] [--public-key KEY] [--no-wait]
                   [--quiet | --verbose | --json]

Brings DIR up to date with the community's update servers, as the launcher
does, without a window and without checking or replacing any launcher: reads
the patch info file, deletes every file of DIR the checksum list does not
name, checks the listed ones, downloads what is missing or different and
verifies it. For dedicated servers and scripts.

DIR must be named like a game folder (its name contains "dz", "dayz" or
"kestrelmor"); it is created when missing. Every file of DIR that the
checksum list does not name is deleted, a Launcher.exe included. A folder
that the sync created is removed again when the sync fails and leaves it
empty.

A folder where no sync or launcher of this user has completed a run yet
(they note each such folder in the launcher's data folder) is not the
community's yet: when it holds files the checksum list does not name, the
sync names how many and stops before deleting anything, unless --adopt
agrees. A dedicated server's fresh folder that already holds files needs
--adopt once; a folder the sync created and filled does not.

Standard output shows the progress and the run's messages, and at the end the
bytes of game files fetched against what whole downloads would have cost: a
large file whose old version is in DIR is updated from it through the
server's block maps, fetching only its changed blocks. Standard error names
each deleted file, each request that failed with its address and cause
(connection refused, host not found, timed out, certificate not trusted, an
HTTP status such as 404), everything a release key refused and why, each
file that fell back to a whole download and why, and the message of a run
that failed.

One program at a time updates a game folder: the sync, like the launcher,
holds the lock file DIR/.kestrel-lock from start to end (the system releases
it when the holder ends, however it ends). While another program holds it,
the sync says so on standard error and waits; --no-wait makes it stop at
once instead.

https servers are checked against the system's certificate authorities; to
trust a private one, name its certificate with SSL_CERT_FILE or
CURL_CA_BUNDLE, or a folder of them with SSL_CERT_DIR, as for curl.

Options:
  --game DIR            the game folder
  --patch-server URL    a server publishing dayz/latest.txt; repeat to give
                        several, tried in order (default: the build's built-in
                        servers)
  --full-check          compare the digest of every file, large ones included
  --on-report MODE      when files could not be checked or updated: ask at the
                        prompt (default; without a terminal it stops),
                        continue, or stop
  --adopt               delete the files the checksum list does not name even
                        where no run has completed yet
  --connections N       files downloaded at once, and so connections per
                        server, from 1 to @MAX_CONNECTIONS@ (default: the build's, @CONNECTIONS@);
                        1 downloads them one after the other
  --limit-rate RATE     the most bytes per second the downloads take, all
                        connections together, as curl's option: a number,
                        optionally followed by K, M or G (500K, 2M); a
                        download over it is slowed, never failed
                        (default: @SPEED_LIMIT@)
  --public-key KEY      take only releases signed with this key: its base64
                        text or a KEYFILE.pub (default: the build's release
                        key@NOKEY@). A patch info file without a valid
                        signature, older than the highest release accepted
                        here, or expired, counts as a server that did not
                        answer; a checksum list, links file or game file that
                        the release does not vouch for is refused. The
                        highest release accepted is kept in the launcher's
                        data folder.
  --no-wait             when another program is updating DIR, exit with 1 at
                        once instead of waiting for it
  --verbose             also list every request on standard error
  --quiet               print only what failed, on standard error, once
                        the run has failed: each failed request or
                        deletion, what a release key refused, the files
                        that could not be checked or updated, and the
                        run's message; a run that finishes prints nothing,
                        even when a request failed on its way
  --json                print on standard output only the run's events, one
                        JSON object a line (see below), with no progress;
                        standard error gets what --quiet prints
  -h, --help            this help

Events of --json, each an object whose "event" is one of:
  start         the run began: "game" (the folder), "full_check"
  file_started  a game file is being fetched: "path" (as listed), "size"
  file_done     it was verified and put in place: "path", "size"
  file_failed   it was given up: "path", "cause" (its address and what went
                wrong: an HTTP status, a refused connection, the digests
                received and listed)
  deletion      a file the checksum list does not name: "path", "deleted"
                (false when it could not be deleted, with its "cause")
  notice        something that changed the run's course: "text"
  refused       something the release key does not vouch for: "reason"
  outcome       the last line: "status" (the run's status number),
                "finished" (true for exit code 0), "message", and
                "cause_class": "network" (the servers, the network or what
                they served), "refused" (the release key refused something),
                "local" (this machine), or null when the run finished

Exit codes:
  0  the run finished: every file is up to date, or the servers switched the
     updater off
  1  the run failed: a server could not be reached, files could not be
     checked or updated, files that are not listed were kept in a folder
     where no run has completed (without --adopt), or (--no-wait) another
     program is updating DIR
  2  bad usage: an unknown option, a missing or bad value (such as an address
     that is not http:// or https://), or a folder that is not a game folder
)";

// The match is exact and case-sensitive: "Ask" or "STOP" gives none, and the caller refuses it.
std::optional<ReportMode> reportModeOf(const std::string& text) {
    if (text == "ask") {
        return ReportMode::Ask;
    }
    if (text == "continue") {
        return ReportMode::Continue;
    }
    if (text == "stop") {
        return ReportMode::Stop;
    }
    return std::nullopt;
}

// The absolute game folder of --game; none when it is not named like one.
std::optional<std::filesystem::path> gameFolderOf(const std::string& argument) {
    // The error_code overloads report failures instead of throwing. The failure is checked only
    // after the trailing-separator adjustment below.
    std::error_code failure;
    // absolute() resolves a relative argument against the working directory. weakly_canonical()
    // resolves the part of the path that exists and keeps the missing rest as written, so a folder
    // that does not exist yet still gives a path.
    auto folder = std::filesystem::weakly_canonical(std::filesystem::absolute(argument), failure);
    // A folder that does not exist yet keeps a trailing separator: the rule
    // looks at the name before it.
    if (!folder.has_filename() && folder.has_relative_path()) {
        // For example, a missing "servers/dayz/" gives ".../servers/dayz/" with an empty filename.
        // Its parent_path is ".../servers/dayz", whose name is what isGameFolder sees.
        folder = folder.parent_path();
    }
    // A filesystem failure and a badly named folder both return none. The caller words both as
    // "not a game folder".
    if (failure || !isGameFolder(folder.string())) {
        return std::nullopt;
    }
    return folder;
}

// Zero is read as no limit. Any other value is shown as, for example, "the build's, 1048576 bytes
// per second" for 1048576.
std::string speedLimitText(std::uint64_t bytesPerSecond) {
    return bytesPerSecond == 0
               ? "no limit"
               : "the build's, " + std::to_string(bytesPerSecond) + " bytes per second";
}

}  // namespace

// Entries with false are the ones the help shows without a value (flags). The rest take a value,
// and "patch-server" may be repeated.
const std::vector<OptionSpec> syncOptionSpecs = {
    {"game"},           {"patch-server"}, {"full-check", false}, {"on-report"},
    {"adopt", false},   {"connections"},  {"public-key"},        {"verbose", false},
    {"no-wait", false}, {"quiet", false}, {"json", false},       {"limit-rate"},
};

// @NOKEY@ becomes "; this build has none" when the build has no release key, and disappears
// otherwise.
std::string syncHelpText() {
    return withValues(
        syncHelp,
        {{"@MAX_CONNECTIONS@", std::to_string(LauncherSettings::maxDownloadConnections)},
         {"@CONNECTIONS@", std::to_string(LauncherSettings::downloadConnections)},
         {"@SPEED_LIMIT@", speedLimitText(LauncherSettings::downloadSpeedLimit)},
         {"@NOKEY@", LauncherSettings::releasePublicKey.empty() ? "; this build has none" : ""}});
}

std::optional<SyncOptions> syncOptionsOf(const ParsedArguments& arguments,
                                         const UsageErrors& usage) {
    // Every positional argument is refused, but only the first one is named in the message.
    if (!arguments.positional.empty()) {
        usage.refuse("unexpected argument '", arguments.positional.front(), "'");
        return std::nullopt;
    }
    // This is checked before every other option, so a line without --game gets this message with
    // its help hint, whatever else is wrong with it.
    if (!arguments.has("game")) {
        usage.refuseWithHelpHint("--game is required");
        return std::nullopt;
    }
    SyncOptions options;
    options.fullCheck = arguments.has("full-check");
    options.adopt = arguments.has("adopt");
    // The conflict is rejected before verbosity is chosen, so the verbose-first conditional below
    // never has to choose between them.
    if (arguments.has("quiet") && arguments.has("verbose")) {
        usage.refuse("--quiet and --verbose do not go together");
        return std::nullopt;
    }
    options.verbosity = arguments.has("verbose") ? SyncVerbosity::Verbose
                        : arguments.has("quiet") ? SyncVerbosity::Quiet
                                                 : SyncVerbosity::Normal;
    // --json conflicts only with --verbose: "--json --quiet" is accepted and means the same as
    // --json. JSON mode forces Quiet, so standard error carries only failures.
    if (arguments.has("json")) {
        if (arguments.has("verbose")) {
            usage.refuse("--json and --verbose do not go together");
            return std::nullopt;
        }
        options.json = true;
        options.verbosity = SyncVerbosity::Quiet;
    }
    // Without --no-wait the run waits for the folder's lock, however long another program holds
    // it.
    options.busyFolder = arguments.has("no-wait") ? BusyFolder::GiveUp : BusyFolder::Wait;

    // Without --on-report, onReport keeps its default of Ask.
    if (const auto text = arguments.last("on-report")) {
        const auto mode = reportModeOf(*text);
        if (!mode) {
            usage.refuse("--on-report takes ask, continue or stop, not '", *text, "'");
            return std::nullopt;
        }
        options.onReport = *mode;
    }

    // A value that wholeNumberOf rejects leaves the optional empty, and the message gives 1 to the
    // build's maximum as the allowed range.
    if (const auto text = arguments.last("connections")) {
        options.downloadConnections =
            wholeNumberOf(*text, 1, LauncherSettings::maxDownloadConnections);
        if (!options.downloadConnections) {
            usage.refuse("--connections takes a number from 1 to ",
                         LauncherSettings::maxDownloadConnections, ", not '", *text, "'");
            return std::nullopt;
        }
    }

    // When --limit-rate is absent, speedLimit stays empty and the engine uses the build's default.
    // A value that byteRateOf rejects is refused with examples of the accepted form.
    if (const auto text = arguments.last("limit-rate")) {
        options.speedLimit = byteRateOf(*text);
        if (!options.speedLimit) {
            usage.refuse(
                "--limit-rate takes bytes per second as a number, optionally followed by "
                "K, M or G (500K, 2M), not '",
                *text, "'");
            return std::nullopt;
        }
    }

    // The build's key is set first so that a given --public-key replaces it. With no key in the
    // build and no option, publicKey stays empty and releases are not checked.
    options.publicKey = LauncherSettings::releasePublicKey;
    if (const auto text = arguments.last("public-key")) {
        const auto key = releaseKeyOf(*text);
        if (!key) {
            usage.refuse(
                "--public-key takes the base64 text of a release key or a KEYFILE.pub made by "
                "kestrel keygen, not '",
                *text, "'");
            return std::nullopt;
        }
        options.publicKey = *key;
    }

    // Servers are kept in the order given, because that is the order they are tried. Each one is
    // normalized and then checked for a malformed address. The first one that fails refuses the
    // whole line.
    for (const auto& server : arguments.all("patch-server")) {
        std::string error;
        const auto normalized = normalizedServerAddress(server, error);
        if (!normalized) {
            usage.refuse(error);
            return std::nullopt;
        }
        if (const auto reason = malformedAddressReason(*normalized)) {
            usage.refuse(*reason);
            return std::nullopt;
        }
        options.patchServers.push_back(*normalized);
    }
    // The built-in servers are used only when no --patch-server was given. They are never added to
    // given ones.
    if (options.patchServers.empty()) {
        options.patchServers = builtInServers();
    }

    // last("game") has a value here because --game was required above. The raw text is kept for
    // the refusal message.
    const std::string gameText = *arguments.last("game");
    const auto gameFolder = gameFolderOf(gameText);
    // The game folder is checked last, so a bad folder is reported only after every other option
    // has passed.
    if (!gameFolder) {
        usage.refuse("'", gameText,
                     "' is not a game folder: its name must contain \"dz\", \"dayz\" or "
                     "\"kestrelmor\". A sync deletes every file its server does not list, so it "
                     "only works there.");
        return std::nullopt;
    }
    // The stored path is absolute and need not exist yet.
    options.gameFolder = *gameFolder;
    return options;
}
