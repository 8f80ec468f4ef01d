#include "patcher/launcher_update.hpp"

#include <system_error>

#include "net/http_session.hpp"
#include "patcher/file_digest.hpp"
#include "patcher/patcher.hpp"
#include "patcher/update_tree.hpp"
#include "platform/process.hpp"
#include "settings/launcher_settings.hpp"

bool updateLauncher(Patcher& patcher, HttpSession& session, const std::string& serverRoot,
                    const std::string& expectedDigest) {
    patcher.status.store(UpdateStatus::UpdatingLauncher);
    patcher.statusMessage.set({});

    const PatcherEnvironment& environment = patcher.environment;
    const std::filesystem::path folder = environment.runningExecutable->parent_path();
    const std::filesystem::path target = folder / LauncherSettings::latestLauncherFileName;
    const std::string url = serverRoot + std::string(UpdateTree::remoteFilesFolder) +
                            std::string(UpdateTree::publishedLauncherFile);

    std::error_code error;
    // A link left at the target is replaced, never written through.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
        std::filesystem::remove(target, error);
    }
    FileTransfer transfer;
    transfer.url = url;
    transfer.path = target;
    transfer.currentBytes = &patcher.fileBytesDone;
    // The launcher's download is a phase of its own for the speed shown.
    patcher.phaseBytes.store(0);
    transfer.totalBytes = &patcher.phaseBytes;
    transfer.options = environment.transfer;
    const DownloadResult result = session.downloadToFile(std::move(transfer));
    // An unreadable download has the empty digest, which must never pass for
    // an empty "launcher_md5".
    const std::string digest =
        result == DownloadResult::Completed ? fileDigestOfPath(target) : std::string();
    if (!digest.empty() && digest == expectedDigest && makeOwnerExecutable(target) &&
        runProgram(target, {std::string(LauncherSettings::updateArgument)}, folder)) {
        environment.endProcess();
        return true;
    }
    // An unverified or unstartable launcher must not stay where the next
    // start could pick it up. A target that could not even be opened was not
    // ours to delete.
    if (result != DownloadResult::TargetOpenFailed) {
        std::filesystem::remove(target, error);
    }
    return false;
}
