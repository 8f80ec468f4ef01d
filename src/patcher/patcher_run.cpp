/*
 * Runs one update run once the worker holds the game folder. On a full check it first empties the
 * data folder, then reads the patch info from the first built-in server that answers and takes one
 * pass over each update server in turn. A pass fetches the links text and replaces the launcher
 * when its digest differs from the published one. Otherwise it fetches and parses the checksum
 * list, scans the folder, removes unlisted files once allowed, checks the files and downloads
 * those to update. Each pass ends with finish setting status and message, and with a PassResult
 * that tells runPatcher whether to try the next server, stop trying, or return at once. After the
 * loop the folder may be recorded as adopted, partials the last list no longer names are removed,
 * and empty folders are pruned.
 */
#include "patcher/patcher_run.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "net/http_session.hpp"
#include "patcher/check/adopted_folders.hpp"
#include "patcher/check/folder_scan.hpp"
#include "patcher/check/local_check.hpp"
#include "patcher/digest/file_digest.hpp"
#include "patcher/download/file_download.hpp"
#include "patcher/download/free_space.hpp"
#include "patcher/download/launcher_update.hpp"
#include "patcher/download/partial_files.hpp"
#include "patcher/metadata_fetch.hpp"
#include "patcher/patcher.hpp"
#include "patcher/release/signed_release.hpp"
#include "patcher/run_log.hpp"
#include "patcher/tree/checksum_list.hpp"
#include "patcher/tree/patch_info.hpp"
#include "patcher/tree/update_tree.hpp"
#include "patcher/update_report.hpp"
#include "settings/launcher_settings.hpp"
#include "util/file_system.hpp"
#include "util/text.hpp"

namespace {

// Sets the status and message a pass ends with; a later pass overwrites both, so the run's outcome
// is what its last pass set.
void finish(Patcher& patcher, UpdateStatus status, std::string_view message) {
    patcher.status.store(status);
    patcher.statusMessage.set(std::string(message));
}

// Patch info and update servers are both given as base addresses; the metadata and game file paths
// are taken below the result.
std::string rootOf(const std::string& baseAddress) {
    return baseAddress + std::string(UpdateTree::gameRoot);
}

// Only files are kept, so a folder with a kept name is removed with the rest. Besides the names of
// dataFilesKept, any name isReleaseRecordFileName accepts is kept.
bool isKeptDataFile(const DirectoryEntry& entry) {
    if (entry.kind != EntryKind::File) {
        return false;
    }
    const auto& kept = dataFilesKept();
    return std::find(kept.begin(), kept.end(), entry.name) != kept.end() ||
           isReleaseRecordFileName(entry.name);
}

// Deletes every file and folder of the data folder but the kept files.
void emptyDataFolder(const std::filesystem::path& dataFolder) {
    if (auto listing = DirectoryListing::open(dataFolder)) {
        while (const auto entry = listing->next()) {
            if (isKeptDataFile(*entry)) {
                continue;
            }
            const std::filesystem::path path = dataFolder / entry->name;
            if (entry->kind == EntryKind::Folder) {
                removeTree(path, RemoveFiles::Yes, KeepTop::No);
            } else {
                // A file that cannot be removed stays, and emptying goes on with the next entry.
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
        }
    }
    // Created afterwards, so the data folder exists even when it could not be listed.
    createDirectories(dataFolder.string() + "/");
}

// The environment's record wins over the one in the data folder; with neither there is no record,
// and mayRemoveUnlisted then takes every folder as adopted.
std::optional<std::filesystem::path> adoptedFoldersRecordOf(const PatcherEnvironment& environment) {
    if (environment.adoptedFoldersRecord) {
        return environment.adoptedFoldersRecord;
    }
    if (environment.dataFolder) {
        return *environment.dataFolder / adoptedFoldersName;
    }
    return std::nullopt;
}

// A folder no run has adopted is the player's: what the list does not name
// goes only once the player agrees, and the agreement adopts the folder.
bool mayRemoveUnlisted(Patcher& patcher, const FolderScan& scan) {
    const std::filesystem::path& gameFolder = patcher.environment.gameFolder;
    const auto record = adoptedFoldersRecordOf(patcher.environment);
    // No unlisted file, no record, or a folder adopted already: nothing to ask.
    if (scan.unlisted.empty() || !record || isAdoptedFolder(*record, gameFolder)) {
        return true;
    }
    // A refusal leaves the folder unadopted, so a later run asks again.
    if (!askToDeleteUnlisted(patcher, scan)) {
        return false;
    }
    recordAdoptedFolder(*record, gameFolder);
    return true;
}

}  // namespace

// A function-local static, built on first call and shared by every later one.
const std::vector<std::string_view>& dataFilesKept() {
    static const std::vector<std::string_view> kept = {LauncherSettings::nicknameFileName,
                                                       LauncherSettings::speedLimitFileName,
                                                       runLogFileName,
                                                       olderRunLogFileName,
                                                       releaseStateFileName,
                                                       adoptedFoldersName};
    return kept;
}

// One pass against one update server. `entries` is replaced only once a list parses, so runPatcher
// still holds the last list read when a later pass fails before parsing. isLast lets only the
// final server raise the report on download issues.
PassResult runPass(Patcher& patcher, HttpSession& session, const std::string& server,
                   const PatchInfo& patchInfo, bool isLast, std::vector<ChecksumEntry>& entries) {
    const PatcherEnvironment& environment = patcher.environment;
    const std::filesystem::path& gameFolder = environment.gameFolder;
    const std::string serverRoot = rootOf(server);

    fetchLinksText(patcher, session, serverRoot, patchInfo);

    // A differing digest hands over to the new launcher before any game file is touched. A failed
    // launcher update ends the whole run, since every server is judged by the same patch info
    // digest.
    if (environment.runningExecutable &&
        fileDigestOfPath(*environment.runningExecutable) != patchInfo.launcherDigest) {
        patcher.launcherHeadline.set("Updating your launcher to v" +
                                     std::string(LauncherSettings::version));
        std::optional<std::string> expectedSha256;
        // The SHA-256 is demanded only with a release key; without one only the digest is
        // compared.
        if (environment.trust.enabled()) {
            expectedSha256 = patchInfo.launcherSha256;
        }
        if (updateLauncher(patcher, session, serverRoot, patchInfo.launcherDigest,
                           expectedSha256)) {
            return PassResult::HandedOver;
        }
        finish(patcher, UpdateStatus::Failed, launcherNotUpdatedMessage);
        return PassResult::RunOver;
    }

    // An empty text, whether not fetched or refused, gives the next server its turn.
    std::string listText = fetchChecksumList(patcher, session, serverRoot, patchInfo);
    if (listText.empty()) {
        finish(patcher, UpdateStatus::ChecksumListFailed, checksumListNotLoadedMessage);
        return PassResult::TryNextServer;
    }
    // Reset for this pass, so the count of a previous pass does not carry over.
    patcher.phaseBytes.store(0);
    std::vector<ChecksumEntry> parsed = parseChecksumList(listText);
    // The text of a large list is as big as its entries: not kept beside them.
    std::string().swap(listText);
    // A text that yields no entry is reported as corrupted, apart from one that could not be
    // fetched.
    if (parsed.empty()) {
        finish(patcher, UpdateStatus::ChecksumListFailed, checksumListCorruptedMessage);
        return PassResult::TryNextServer;
    }

    entries = std::move(parsed);
    const FolderScan scan = scanGameFolder(patcher, gameFolder, entries);
    // FilesKept makes runPatcher return at once: no further server is tried, and the folder is
    // neither adopted nor pruned.
    if (!mayRemoveUnlisted(patcher, scan)) {
        finish(patcher, UpdateStatus::FilesNotChecked, unlistedFilesKeptMessage);
        return PassResult::FilesKept;
    }
    removeUnlisted(patcher, scan);
    const CheckCounts counts = checkFiles(patcher, gameFolder, entries, scan);

    // A declined report ends the pass before any download; an accepted one goes on to the update.
    if (counts.notChecked > 0 && !reportAndAsk(patcher, entries, notCheckedHeading)) {
        finish(patcher, UpdateStatus::FilesNotChecked, filesNotCheckedMessage);
        return PassResult::TryNextServer;
    }

    if (counts.toUpdate > 0) {
        // Stops before the first byte: another server would need the same room.
        if (const auto shortage = spaceShortage(patcher, gameFolder, entries)) {
            reportSpaceShortage(patcher, *shortage);
            finish(patcher, UpdateStatus::LocalIssues, localIssuesMessage);
            return PassResult::RunOver;
        }
        const DownloadProblems problems =
            downloadFiles(patcher, session, gameFolder, serverRoot, entries, counts.toUpdate);
        // Local problems take precedence over download problems: their report is raised whatever
        // the server's place in the list.
        if (problems.local) {
            reportAndAsk(patcher, entries, notUpdatedHeading);
            finish(patcher, UpdateStatus::LocalIssues, localIssuesMessage);
            return PassResult::TryNextServer;
        }
        if (!problems.download) {
            finish(patcher, UpdateStatus::Finished, filesUpdatedMessage);
            return PassResult::RunOver;
        }
        // Another server may still deliver these files; only the last one asks.
        if (isLast) {
            reportAndAsk(patcher, entries, notUpdatedHeading);
        }
        finish(patcher, UpdateStatus::DownloadIssues, downloadIssuesMessage);
        return PassResult::TryNextServer;
    }

    // With nothing to update, the run is Finished only when every file was checked; otherwise the
    // next server gets a pass.
    if (counts.notChecked == 0) {
        finish(patcher, UpdateStatus::Finished, filesUpToDateMessage);
        return PassResult::RunOver;
    }
    finish(patcher, UpdateStatus::FilesNotChecked, nothingToUpdateButNotCheckedMessage);
    return PassResult::TryNextServer;
}

// Runs on the worker after the folder hold and returns with the status and message set by the last
// finish.
void runPatcher(Patcher& patcher) {
    const PatcherEnvironment& environment = patcher.environment;
    // The byte counts are per run, so they restart at zero.
    patcher.fileBytesFetched.store(0);
    patcher.fileBytesWhole.store(0);
    // Before any network access: a full check starts from an empty data folder.
    if (patcher.fullCheck.load() && environment.dataFolder) {
        emptyDataFolder(*environment.dataFolder);
    }

    // One session serves every server of the run. The speed limit is read once here, so a change
    // made during a run applies from the next run.
    HttpSession session(environment.downloadConnections);
    session.setSpeedLimit(patcher.downloadSpeedLimit.load());
    session.setObserver(environment.observer.transferFinished);
    std::optional<PatchInfo> patchInfo;
    // The first server whose patch info parses is used, and the later ones are not asked.
    for (const std::string& server : environment.patchInfoServers) {
        patchInfo = readPatchInfo(patcher, session, rootOf(server));
        if (patchInfo) {
            break;
        }
    }
    if (!patchInfo) {
        finish(patcher, UpdateStatus::Failed, noInternetMessage);
        return;
    }

    // A list of separators only (";;") names no server, like an empty one.
    const std::vector<std::string> servers = splitNonEmpty(patchInfo->updateServers, ';');
    // An empty server list turns the updater off but counts as Finished, so the game may still be
    // played.
    if (servers.empty()) {
        finish(patcher, UpdateStatus::Finished, updaterDisabledMessage);
        return;
    }

    // Every server is tried at most once: the run ends after the last one
    // whatever its pass left, and as soon as the window restarts the run.
    std::vector<ChecksumEntry> entries;
    for (std::size_t index = 0; index < servers.size(); ++index) {
        // Checked before each pass, so a restart ends the run between passes, not within one.
        if (patcher.restartPending.load(std::memory_order_acquire)) {
            break;
        }
        // With three servers, index 2 is the last, since 2 + 1 == 3.
        const bool isLast = index + 1 == servers.size();
        const PassResult result =
            runPass(patcher, session, servers[index], *patchInfo, isLast, entries);
        // A hand-over ends the process (or the run, in tests), and kept files leave the folder
        // unadopted, so neither reaches the clean-up below.
        if (result == PassResult::HandedOver || result == PassResult::FilesKept) {
            return;
        }
        if (result == PassResult::RunOver) {
            break;
        }
    }

    // The folder is the community's once a run has completed in it.
    if (const auto record = adoptedFoldersRecordOf(environment);
        record && patcher.status.load() == UpdateStatus::Finished) {
        recordAdoptedFolder(*record, environment.gameFolder);
    }
    // Partials of versions that the last list read no longer names are of no
    // use to any later run.
    if (!entries.empty()) {
        // `entries` stays empty when no list ever parsed; then nothing says which partials are
        // stale, and none is removed.
        removeUnlistedPartials(environment.gameFolder, entries);
    }
    // The game folder itself stays even when it holds no file at all.
    removeTree(environment.gameFolder, RemoveFiles::No, KeepTop::Yes);
}
