#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "net/http_transfer.hpp"
#include "patcher/patcher.hpp"
#include "patcher/release/signed_release.hpp"
#include "patcher/tree/files_in_progress.hpp"
#include "platform/folder_lock.hpp"
#include "platform/paths.hpp"
#include "tools/command_line.hpp"
#include "tools/commands.hpp"
#include "tools/sync_diagnostics.hpp"
#include "tools/sync_json.hpp"
#include "tools/sync_options.hpp"
#include "tools/sync_printer.hpp"

namespace {

enum class FolderOrigin { Existing, CreatedBySync };

// The game folder, made when missing; none after saying why it cannot be.
std::optional<FolderOrigin> prepareGameFolder(const std::filesystem::path& folder,
                                              SyncVerbosity verbosity, Console& console) {
    std::error_code failure;
    if (std::filesystem::is_directory(folder, failure)) {
        return FolderOrigin::Existing;
    }
    if (std::filesystem::exists(std::filesystem::symlink_status(folder, failure))) {
        console.err << "kestrel sync: '" << folder.string() << "' is not a folder\n";
        return std::nullopt;
    }
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        console.err << "kestrel sync: cannot create '" << folder.string()
                    << "': " << failure.message() << '\n';
        return std::nullopt;
    }
    if (verbosity != SyncVerbosity::Quiet) {
        console.out << "Created " << folder.string() << '\n';
    }
    return FolderOrigin::CreatedBySync;
}

// True when the folder holds nothing but the lock file the run left.
bool holdsOnlyItsLock(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (entries->path().filename() != folderLockFileName) {
            return false;
        }
    }
    return !error;
}

// Removes the game folder that this sync created when the run left nothing
// in it, so that a mistyped address leaves no trace. Its lock file goes
// first, under the lock: another program may have started there meanwhile.
void removeIfCreatedAndEmpty(const std::filesystem::path& folder, FolderOrigin origin,
                             SyncVerbosity verbosity, Console& console) {
    if (origin != FolderOrigin::CreatedBySync || !holdsOnlyItsLock(folder)) {
        return;
    }
    if (auto attempt = FolderLock::tryAcquire(folderLockPathOf(folder)); attempt.lock) {
        attempt.lock->releaseAndRemove();
    }
    std::error_code error;
    if (!std::filesystem::is_empty(folder, error) || error) {
        return;
    }
    if (std::filesystem::remove(folder, error) && verbosity != SyncVerbosity::Quiet) {
        console.out << "Removed " << folder.string() << " again: the sync failed\n";
    }
}

// The run's environment: the engine's defaults but for what the options
// and the timings give.
PatcherEnvironment environmentOf(const SyncOptions& options, const SyncTimings& timings) {
    PatcherEnvironment environment;
    environment.patchInfoServers = options.patchServers;
    environment.gameFolder = options.gameFolder;
    environment.downloadConnections =
        options.downloadConnections.value_or(environment.downloadConnections);
    environment.downloadSpeedLimit = options.speedLimit.value_or(environment.downloadSpeedLimit);
    environment.busyFolder = options.busyFolder;
    environment.trust.publicKey = options.publicKey;
    if (environment.trust.enabled()) {
        // Shared with the launcher of this user: a release number never goes
        // back on this machine, whichever program took it.
        environment.trust.stateFile = dataFolder() / releaseStateFileName;
    }
    // Shared likewise: a folder the launcher has made the community's needs
    // no --adopt, and the other way round. The sync keeps no data folder of
    // its own (a full check would empty the launcher's).
    environment.adoptedFoldersRecord = dataFolder() / adoptedFoldersName;
    TransferOptions& transfer = environment.transfer;
    transfer.stallLimit = timings.stallLimit.value_or(transfer.stallLimit);
    transfer.firstByteLimit = timings.firstByteLimit.value_or(transfer.firstByteLimit);
    environment.retryPause = timings.retryPause.value_or(environment.retryPause);
    environment.reportPoll = timings.reportPoll.value_or(environment.reportPoll);
    return environment;
}

// Runs the update in the game folder, printing as it goes; true when the
// run finished.
bool runUpdate(const SyncOptions& options, Console& console, const SyncTimings& timings) {
    SyncDiagnostics diagnostics(options.verbosity);
    PatcherEnvironment environment = environmentOf(options, timings);
    environment.observer = diagnostics.observer();
    SyncJson json(console.out, options.gameFolder);
    // With --json the printer's lines, the prompt included, go to standard
    // error: standard output is the events' alone.
    Console printed{console.in, console.err, console.err, console.inputIsTerminal, false};
    if (options.json) {
        environment.observer = json.observer(std::move(environment.observer));
    }

    initHttpTransfer();
    Patcher patcher(std::move(environment));
    SyncPrinter printer(options.json ? printed : console, options, diagnostics);
    startPatcher(patcher, options.fullCheck);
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
    return patcher.status.load() == UpdateStatus::Finished;
}

int runSync(const SyncOptions& options, Console& console, const SyncTimings& timings) {
    const auto origin = prepareGameFolder(options.gameFolder, options.verbosity, console);
    if (!origin) {
        return exitFailed;
    }
    if (!runUpdate(options, console, timings)) {
        removeIfCreatedAndEmpty(options.gameFolder, *origin, options.verbosity, console);
        return exitFailed;
    }
    return exitDone;
}

}  // namespace

int syncCommand(std::span<const std::string> arguments, Console& console,
                const SyncTimings& timings) {
    return parseAndRun(
        "sync", arguments, console, syncOptionSpecs, syncHelpText(), syncOptionsOf,
        [&](const SyncOptions& options) { return runSync(options, console, timings); });
}
