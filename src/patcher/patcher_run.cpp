#include "patcher/patcher_run.hpp"

#include <optional>
#include <vector>

#include "net/http_transfer.hpp"
#include "patcher/checksum_list.hpp"
#include "patcher/file_digest.hpp"
#include "patcher/file_download.hpp"
#include "patcher/launcher_update.hpp"
#include "patcher/local_check.hpp"
#include "patcher/patch_info.hpp"
#include "patcher/patcher.hpp"
#include "patcher/update_report.hpp"
#include "patcher/update_tree.hpp"
#include "settings/launcher_settings.hpp"
#include "util/file_system.hpp"
#include "util/text.hpp"

namespace {

void finish(Patcher& patcher, UpdateStatus status, std::string_view message) {
    patcher.status.store(status);
    patcher.statusMessage.set(std::string(message));
}

std::string rootOf(const std::string& baseAddress) {
    return baseAddress + std::string(UpdateTree::gameRoot);
}

// Kept for the program's life once fetched; a failed fetch leaves it empty so
// that the next pass tries again.
void fetchLinksText(Patcher& patcher, const std::string& serverRoot) {
    if (!patcher.linksText.get().empty()) {
        return;
    }
    std::string body;
    if (downloadToString(serverRoot + std::string(UpdateTree::linksFile), body,
                         patcher.environment.transfer)) {
        patcher.linksText.set(validUtf8(body));
    }
}

void emptyDataFolder(const std::filesystem::path& dataFolder) {
    removeTree(dataFolder, RemoveFiles::Yes, KeepTop::Yes);
    createDirectories(dataFolder.string() + "/");
}

}  // namespace

PassResult runPass(Patcher& patcher, const std::string& server,
                   const std::string& expectedLauncherDigest, bool isLast) {
    const PatcherEnvironment& environment = patcher.environment;
    const std::filesystem::path& gameFolder = environment.gameFolder;
    const std::string serverRoot = rootOf(server);

    fetchLinksText(patcher, serverRoot);

    if (environment.runningExecutable &&
        fileDigestOfPath(*environment.runningExecutable) != expectedLauncherDigest) {
        patcher.launcherHeadline.set("Updating your launcher to v" +
                                     std::string(LauncherSettings::version));
        if (updateLauncher(patcher, serverRoot, expectedLauncherDigest)) {
            return PassResult::HandedOver;
        }
        finish(patcher, UpdateStatus::Failed, launcherNotUpdatedMessage);
        return PassResult::RunOver;
    }

    const std::string listText = fetchChecksumList(patcher, serverRoot);
    if (listText.empty()) {
        finish(patcher, UpdateStatus::ChecksumListFailed, checksumListNotLoadedMessage);
        return PassResult::TryNextServer;
    }
    std::vector<ChecksumEntry> entries = parseChecksumList(patcher, listText);
    if (entries.empty()) {
        finish(patcher, UpdateStatus::ChecksumListFailed, checksumListCorruptedMessage);
        return PassResult::TryNextServer;
    }

    removeUnlistedFiles(patcher, gameFolder, entries);
    const CheckCounts counts = checkFiles(patcher, gameFolder, entries);

    if (counts.notChecked > 0 && !reportAndAsk(patcher, entries, notCheckedHeading)) {
        finish(patcher, UpdateStatus::FilesNotChecked, filesNotCheckedMessage);
        return PassResult::TryNextServer;
    }

    if (counts.toUpdate > 0) {
        const DownloadProblems problems =
            downloadFiles(patcher, gameFolder, serverRoot, entries, counts.toUpdate);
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

    if (counts.notChecked == 0) {
        finish(patcher, UpdateStatus::Finished, filesUpToDateMessage);
        return PassResult::RunOver;
    }
    finish(patcher, UpdateStatus::FilesNotChecked, nothingToUpdateButNotCheckedMessage);
    return PassResult::TryNextServer;
}

void runPatcher(Patcher& patcher) {
    const PatcherEnvironment& environment = patcher.environment;
    // Before any network access: a full check starts from an empty data folder.
    if (patcher.fullCheck.load() && environment.dataFolder) {
        emptyDataFolder(*environment.dataFolder);
    }

    std::optional<PatchInfo> patchInfo;
    for (const std::string& server : environment.patchInfoServers) {
        patchInfo = readPatchInfo(patcher, rootOf(server));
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
    if (servers.empty()) {
        finish(patcher, UpdateStatus::Finished, updaterDisabledMessage);
        return;
    }

    // Every server is tried at most once: the run ends after the last one
    // whatever its pass left, and as soon as the window restarts the run.
    for (std::size_t index = 0; index < servers.size(); ++index) {
        if (patcher.restartPending.load(std::memory_order_acquire)) {
            break;
        }
        const bool isLast = index + 1 == servers.size();
        const PassResult result =
            runPass(patcher, servers[index], patchInfo->launcherDigest, isLast);
        if (result == PassResult::HandedOver) {
            return;
        }
        if (result == PassResult::RunOver) {
            break;
        }
    }

    // The game folder itself stays even when it holds no file at all.
    removeTree(environment.gameFolder, RemoveFiles::No, KeepTop::Yes);
}
