#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "net/http_transfer.hpp"
#include "patcher/game_folder.hpp"
#include "patcher/patcher.hpp"
#include "patcher/release/release_key.hpp"
#include "patcher/release/signed_release.hpp"
#include "platform/paths.hpp"
#include "settings/launcher_settings.hpp"
#include "tools/command_line.hpp"
#include "tools/commands.hpp"
#include "tools/publish.hpp"
#include "tools/sync_diagnostics.hpp"
#include "tools/sync_display.hpp"
#include "tools/terminal.hpp"
#include "util/file_system.hpp"

namespace {

constexpr const char* syncHelp =
    R"(Usage: kestrel sync --game DIR [--patch-server URL]... [--full-check] [--on-report ask|continue|stop]
                   [--connections N] [--public-key KEY] [--verbose]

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

Standard output shows the progress and the run's messages, and at the end the
bytes of game files fetched against what whole downloads would have cost: a
large file whose old version is in DIR is updated from it through the
server's block maps, fetching only its changed blocks. Standard error names
each deleted file, each request that failed with its address and cause
(connection refused, host not found, timed out, certificate not trusted, an
HTTP status such as 404), everything a release key refused and why, each
file that fell back to a whole download and why, and the message of a run
that failed.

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
  --connections N       files downloaded at once, and so connections per
                        server, from 1 to 64 (default: the build's, @CONNECTIONS@);
                        1 downloads them one after the other
  --public-key KEY      take only releases signed with this key: its base64
                        text or a KEYFILE.pub (default: the build's release
                        key@NOKEY@). A patch info file without a valid
                        signature, older than the highest release accepted
                        here, or expired, counts as a server that did not
                        answer; a checksum list, links file or game file that
                        the release does not vouch for is refused. The
                        highest release accepted is kept in the launcher's
                        data folder.
  --verbose             also list every request on standard error
  -h, --help            this help

Exit codes:
  0  the run finished: every file is up to date, or the servers switched the
     updater off
  1  the run failed: a server could not be reached, or files could not be
     checked or updated
  2  bad usage: an unknown option, a missing or bad value (such as an address
     that is not http:// or https://), or a folder that is not a game folder
)";

enum class ReportMode { Ask, Continue, Stop };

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

constexpr std::size_t maxConnections = 64;

// Digits only, 1 to maxConnections.
std::optional<std::size_t> connectionCountOf(const std::string& text) {
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::size_t number = std::stoul(text);
    if (number < 1 || number > maxConnections) {
        return std::nullopt;
    }
    return number;
}

// The release key of --public-key: its base64 text, or a file holding it.
// Checked here, so that a mistyped key is bad usage and not a run that
// refuses every server.
std::optional<std::string> releaseKeyOf(const std::string& argument) {
    std::string text = argument;
    std::error_code error;
    if (std::filesystem::is_regular_file(argument, error) && !readWholeFile(argument, text)) {
        return std::nullopt;
    }
    if (!releaseKeyFromText(text)) {
        return std::nullopt;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// The player's choice at the prompt; end of input means stop.
bool askToContinue(Console& console) {
    for (;;) {
        console.out << "Continue anyway? [c]ontinue / [s]top: " << std::flush;
        std::string answer;
        if (!std::getline(console.in, answer)) {
            console.out << "stop\n";
            return false;
        }
        // A terminal echoes what was typed; a log gets it written out.
        if (!console.outputIsTerminal) {
            console.out << answer << '\n';
        }
        if (answer == "c" || answer == "continue" || answer == "y" || answer == "yes") {
            return true;
        }
        if (answer == "s" || answer == "stop" || answer == "n" || answer == "no") {
            return false;
        }
    }
}

// The outcome messages of a run (or of one server's pass) that failed.
bool isFailureMessage(std::string_view message) {
    static constexpr std::string_view failures[] = {
        noInternetMessage,
        launcherNotUpdatedMessage,
        checksumListNotLoadedMessage,
        checksumListCorruptedMessage,
        filesNotCheckedMessage,
        nothingToUpdateButNotCheckedMessage,
        localIssuesMessage,
        downloadIssuesMessage,
    };
    for (const std::string_view failure : failures) {
        if (message == failure) {
            return true;
        }
    }
    return false;
}

// Removes the game folder that this sync created when the run left nothing
// in it, so that a mistyped address leaves no trace.
void removeIfCreatedAndEmpty(const std::filesystem::path& folder, bool created, Console& console) {
    std::error_code error;
    if (!created || !std::filesystem::is_empty(folder, error) || error) {
        return;
    }
    if (std::filesystem::remove(folder, error)) {
        console.out << "Removed " << folder.string() << " again: the sync failed\n";
    }
}

// Prints what the run does while it runs: messages as they change, one line
// of progress, the report and its question.
class SyncPrinter {
public:
    SyncPrinter(Console& console, ReportMode mode, SyncDiagnostics& diagnostics)
        : console_(console),
          mode_(mode),
          diagnostics_(diagnostics),
          progress_(console.out, console.outputIsTerminal) {}

    void update(Patcher& patcher) {
        // A line on standard error ends the progress line first, so that a
        // terminal shows both whole.
        if (diagnostics_.pending()) {
            progress_.finish();
            console_.out << std::flush;
            diagnostics_.printTo(console_.err);
        }
        const PatcherSnapshot snapshot = takeSnapshot(patcher);
        if (snapshot.status != lastStatus_) {
            lastStatus_ = snapshot.status;
            speed_.restart();
            progress_.finish();
        }
        if (snapshot.statusMessage != lastMessage_) {
            lastMessage_ = snapshot.statusMessage;
            if (isFailureMessage(lastMessage_)) {
                progress_.finish();
                console_.out << std::flush;
                console_.err << lastMessage_ << '\n' << std::flush;
                lastLine_ = lastMessage_;
            } else if (!lastMessage_.empty()) {
                progress_.message(lastMessage_);
                lastLine_ = lastMessage_;
            }
        }
        speed_.sample(snapshot.phaseBytes, std::chrono::steady_clock::now());
        // One column short of the width, so the cursor never wraps.
        const std::size_t width =
            console_.outputIsTerminal ? terminalColumns() - 1 : std::string::npos;
        if (auto line = progressText(snapshot, speed_.speed(), width)) {
            progress_.show(*line);
            lastLine_.clear();
        }
        if (snapshot.waitingForDecision) {
            answerReport(patcher);
        }
    }

    // The final message is the last thing printed.
    void finish(Patcher& patcher) {
        update(patcher);
        progress_.finish();
        const std::uint64_t whole = patcher.fileBytesWhole.load();
        const std::uint64_t fetched = patcher.fileBytesFetched.load();
        if (whole > 0 || fetched > 0) {
            console_.out << "Fetched " << fetched << " bytes of game files; whole downloads of the "
                         << "updated files are " << whole << " bytes.\n";
            // The outcome stays the last line, even when it was shown already.
            lastLine_.clear();
        }
        const std::string message = patcher.statusMessage.get();
        if (message != lastLine_) {
            (isFailureMessage(message) ? console_.err : console_.out) << message << '\n';
        }
        console_.out << std::flush;
        console_.err << std::flush;
    }

private:
    void answerReport(Patcher& patcher) {
        progress_.finish();
        console_.out << '\n' << patcher.reportText.get() << "\n\n";
        bool continueAnyway = false;
        switch (mode_) {
            case ReportMode::Continue:
                console_.out << "Continuing (--on-report continue).\n";
                continueAnyway = true;
                break;
            case ReportMode::Stop:
                console_.out << "Stopping (--on-report stop).\n";
                break;
            case ReportMode::Ask:
                if (console_.inputIsTerminal) {
                    continueAnyway = askToContinue(console_);
                } else {
                    console_.out
                        << "Stopping: no terminal to ask (--on-report continue goes on).\n";
                }
                break;
        }
        console_.out << std::flush;
        ::answerReport(patcher, continueAnyway);
        lastLine_.clear();
    }

    Console& console_;
    ReportMode mode_;
    SyncDiagnostics& diagnostics_;
    ProgressLine progress_;
    SpeedMeter speed_;
    std::optional<UpdateStatus> lastStatus_;
    std::string lastMessage_;
    std::string lastLine_;  // the last line printed, when it was a message
};

}  // namespace

int syncCommand(std::span<const std::string> arguments, Console& console,
                const SyncTimings& timings) {
    std::string error;
    const auto parsed = parseArguments(arguments,
                                       {{"game"},
                                        {"patch-server"},
                                        {"full-check", false},
                                        {"on-report"},
                                        {"connections"},
                                        {"public-key"},
                                        {"verbose", false}},
                                       error);
    if (!parsed) {
        console.err << "kestrel sync: " << error << "\n(kestrel sync --help shows the options)\n";
        return 2;
    }
    if (parsed->help) {
        std::string help = syncHelp;
        help.replace(help.find("@CONNECTIONS@"), std::string_view("@CONNECTIONS@").size(),
                     std::to_string(LauncherSettings::downloadConnections));
        help.replace(help.find("@NOKEY@"), std::string_view("@NOKEY@").size(),
                     LauncherSettings::releasePublicKey.empty() ? "; this build has none" : "");
        console.out << help;
        return 0;
    }
    if (!parsed->positional.empty()) {
        console.err << "kestrel sync: unexpected argument '" << parsed->positional.front() << "'\n";
        return 2;
    }
    if (!parsed->has("game")) {
        console.err
            << "kestrel sync: --game is required\n(kestrel sync --help shows the options)\n";
        return 2;
    }
    const std::string modeText = parsed->last("on-report").value_or("ask");
    const auto mode = reportModeOf(modeText);
    if (!mode) {
        console.err << "kestrel sync: --on-report takes ask, continue or stop, not '" << modeText
                    << "'\n";
        return 2;
    }

    std::size_t connections = LauncherSettings::downloadConnections;
    if (const auto text = parsed->last("connections")) {
        const auto number = connectionCountOf(*text);
        if (!number) {
            console.err << "kestrel sync: --connections takes a number from 1 to " << maxConnections
                        << ", not '" << *text << "'\n";
            return 2;
        }
        connections = *number;
    }

    std::string publicKey(LauncherSettings::releasePublicKey);
    if (const auto text = parsed->last("public-key")) {
        const auto key = releaseKeyOf(*text);
        if (!key) {
            console.err << "kestrel sync: --public-key takes the base64 text of a release key or "
                           "a KEYFILE.pub made by kestrel keygen, not '"
                        << *text << "'\n";
            return 2;
        }
        publicKey = *key;
    }

    std::vector<std::string> patchServers;
    for (const auto& server : parsed->all("patch-server")) {
        const auto normalized = normalizedServerAddress(server, error);
        if (!normalized) {
            console.err << "kestrel sync: " << error << '\n';
            return 2;
        }
        patchServers.push_back(*normalized);
    }
    if (patchServers.empty()) {
        patchServers = builtInServers();
    }

    std::error_code failure;
    auto gameFolder = std::filesystem::weakly_canonical(
        std::filesystem::absolute(*parsed->last("game")), failure);
    // A folder that does not exist yet keeps a trailing separator: the rule
    // looks at the name before it.
    if (!gameFolder.has_filename() && gameFolder.has_relative_path()) {
        gameFolder = gameFolder.parent_path();
    }
    if (failure || !isGameFolder(gameFolder.string())) {
        console.err << "kestrel sync: '" << *parsed->last("game")
                    << "' is not a game folder: its name must contain \"dz\", \"dayz\" or "
                       "\"kestrelmor\". A sync deletes every file its server does not list, so it "
                       "only works there.\n";
        return 2;
    }
    bool createdFolder = false;
    if (!std::filesystem::is_directory(gameFolder, failure)) {
        if (std::filesystem::exists(std::filesystem::symlink_status(gameFolder, failure))) {
            console.err << "kestrel sync: '" << gameFolder.string() << "' is not a folder\n";
            return 1;
        }
        std::filesystem::create_directories(gameFolder, failure);
        if (failure) {
            console.err << "kestrel sync: cannot create '" << gameFolder.string()
                        << "': " << failure.message() << '\n';
            return 1;
        }
        console.out << "Created " << gameFolder.string() << '\n';
        createdFolder = true;
    }

    PatcherEnvironment environment;
    environment.patchInfoServers = patchServers;
    environment.gameFolder = gameFolder;
    environment.transfer.stallLimit = timings.stallLimit;
    environment.transfer.firstByteLimit = timings.firstByteLimit;
    environment.retryPause = timings.retryPause;
    environment.reportPoll = timings.reportPoll;
    environment.downloadConnections = connections;
    environment.trust.publicKey = publicKey;
    if (!publicKey.empty()) {
        // Shared with the launcher of this user: a release number never goes
        // back on this machine, whichever program took it.
        environment.trust.stateFile = dataFolder() / releaseStateFileName;
    }
    SyncDiagnostics diagnostics(parsed->has("verbose") ? SyncVerbosity::Verbose
                                                       : SyncVerbosity::Normal);
    environment.observer = diagnostics.observer();

    initHttpTransfer();
    Patcher patcher(std::move(environment));
    SyncPrinter printer(console, *mode, diagnostics);
    startPatcher(patcher, parsed->has("full-check"));
    std::atomic<bool> runOver{false};
    std::thread waiter([&] {
        patcher.worker.join();
        runOver = true;
    });
    while (!runOver) {
        printer.update(patcher);
        std::this_thread::sleep_for(timings.displayInterval);
    }
    waiter.join();
    printer.finish(patcher);
    const bool finished = patcher.status.load() == UpdateStatus::Finished;
    if (!finished) {
        removeIfCreatedAndEmpty(gameFolder, createdFolder, console);
    }
    return finished ? 0 : 1;
}
