/*
 * Downloads each entry marked needsUpdate in list order, one file at a time, writing straight to
 * the game file and checking its MD5 after each completed transfer, up to maxDownloadAttempts
 * tries. The Patcher's counters are reset when the phase starts and fileBytesDone before each
 * attempt. The entry's failed flag and errorText keep the cause of its latest failed attempt. The
 * first file whose attempts all fail returns at once, so later entries keep the marks of the
 * check.
 */
#include "patcher/file_download.hpp"

#include <system_error>
#include <thread>

#include "net/http_transfer.hpp"
#include "patcher/file_digest.hpp"
#include "patcher/listed_path.hpp"
#include "patcher/patcher.hpp"
#include "util/text.hpp"

namespace {

// A link standing at a listed name is replaced, never written through.
void removeLinkAt(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
        std::filesystem::remove(path, error);
    }
}

void markFailed(ChecksumEntry& entry, const char* reason) {
    entry.failed = true;
    entry.errorText = reason;
}

}  // namespace

DownloadProblems downloadFiles(Patcher& patcher, const std::filesystem::path& gameFolder,
                               const std::string& serverRoot, std::vector<ChecksumEntry>& entries,
                               std::int32_t count) {
    patcher.filesDone.store(0);
    // A negative count shows as zero files.
    patcher.filesTotal.store(count > 0 ? static_cast<std::uint64_t>(count) : 0);
    patcher.phaseBytes.store(0);
    patcher.status.store(UpdateStatus::DownloadingFiles);
    const PatcherEnvironment& environment = patcher.environment;

    DownloadProblems problems;
    for (ChecksumEntry& entry : entries) {
        // Marks of the check are cleared on every entry the phase passes.
        entry.failed = false;
        if (!entry.needsUpdate) {
            continue;
        }
        patcher.fileBytesTotal.store(entry.size);
        patcher.currentFile.set(validUtf8(entry.path));
        const std::string url = remoteUrlOf(serverRoot, entry.path);
        const std::filesystem::path target = localPathOf(gameFolder, entry.path);

        bool done = false;
        for (int attempt = 0; attempt < maxDownloadAttempts && !done; ++attempt) {
            patcher.fileBytesDone.store(0);
            // Checked before every attempt, so a link put at the target since the last attempt is
            // not written through either.
            removeLinkAt(target);
            const DownloadResult result = downloadToFile(url, target, &patcher.fileBytesDone,
                                                         &patcher.phaseBytes, environment.transfer);
            if (result != DownloadResult::Completed) {
                problems.download = true;
                if (result == DownloadResult::TargetOpenFailed) {
                    problems.local = true;
                }
                markFailed(entry, "downloading unsuccessful");
                // Only a transfer that did not complete waits for retryPause; a wrong digest is
                // asked for again at once.
                std::this_thread::sleep_for(environment.retryPause);
                continue;
            }
            const std::string digest = fileDigestOfPath(target);
            if (digest.empty()) {
                problems.download = true;
                problems.local = true;
                markFailed(entry, "failed to open for verification");
            } else if (entry.digest.size() != 32 || digest != entry.digest) {
                // Retried at once: the content, not the connection, was wrong.
                problems.download = true;
                markFailed(entry, "verification failed");
            } else {
                // Clears the flags of this file's failed attempts. Every earlier file also ended
                // here, so a complete phase returns both false.
                problems = {};
                entry.failed = false;
                entry.errorText.clear();
                patcher.filesDone.fetch_add(1);
                done = true;
            }
        }
        if (!done) {
            // Holds only the flags of this file's attempts, since the last success reset them.
            return problems;
        }
    }
    return problems;
}
