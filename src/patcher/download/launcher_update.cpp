#include "patcher/download/launcher_update.hpp"

#include <string_view>
#include <system_error>

#include "net/http_session.hpp"
#include "patcher/digest/file_digest.hpp"
#include "patcher/download/verification_failure.hpp"
#include "patcher/patcher.hpp"
#include "patcher/tree/update_tree.hpp"
#include "platform/durable_file.hpp"
#include "platform/process.hpp"
#include "settings/launcher_settings.hpp"

namespace {

// Whether the downloaded launcher, of these digests, is the published one;
// a refused SHA-256 goes to the observer.
bool isPublishedLauncher(Patcher& patcher, const FileDigests& digests, const std::string& url,
                         const std::string& expectedDigest,
                         const std::optional<std::string>& expectedSha256) {
    // An unreadable download has the empty digest, which must never pass for
    // an empty "launcher_md5".
    if (digests.md5.empty() || digests.md5 != expectedDigest) {
        return false;
    }
    if (expectedSha256 && (expectedSha256->empty() || digests.sha256 != *expectedSha256)) {
        refuse(patcher, url + ": its SHA-256 " + digests.sha256 + " is not " + *expectedSha256 +
                            ", the launcher_sha256 of the signed patch info; not started");
        return false;
    }
    return true;
}

}  // namespace

bool updateLauncher(Patcher& patcher, HttpSession& session, const std::string& serverRoot,
                    const std::string& expectedDigest,
                    const std::optional<std::string>& expectedSha256) {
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
    // The launcher's download is a phase of its own for the speed shown.
    patcher.phaseBytes.store(0);
    const auto download = [&](CachedCopy cachedCopy) {
        FileTransfer transfer;
        transfer.url = url;
        transfer.path = target;
        transfer.currentBytes = &patcher.fileBytesDone;
        transfer.totalBytes = &patcher.phaseBytes;
        transfer.options = environment.transfer;
        transfer.options.cachedCopy = cachedCopy;
        return session.downloadToFile(std::move(transfer));
    };
    // Whether a completed download is the published launcher, and when it is
    // not, what the observer is told.
    const auto verify = [&](std::string_view then) {
        const FileDigests digests =
            fileDigestsOfPath(target, expectedSha256 ? DigestSet::Md5AndSha256 : DigestSet::Md5);
        if (isPublishedLauncher(patcher, digests, url, expectedDigest, expectedSha256)) {
            return true;
        }
        notify(patcher, verificationFailure(url, digests, expectedDigest, expectedSha256) +
                            std::string(then));
        return false;
    };
    DownloadResult result = download(CachedCopy::Allowed);
    bool published =
        result == DownloadResult::Completed && verify("; asked for again past any cache");
    if (result == DownloadResult::Completed && !published) {
        // A cache on the way may hold the launcher of an earlier release.
        result = download(CachedCopy::Refused);
        published = result == DownloadResult::Completed && verify("");
    }
    // On the disk before it runs: the copy it puts over Launcher.exe is read
    // from it.
    if (published && makeOwnerExecutable(target) && flushFile(target, error) &&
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
