/*
 * Copies the Patcher's shared fields one at a time into a plain PatcherSnapshot, so a reader on
 * another thread works on values that no longer change under it. It also builds the short file
 * names and captions that are shown from such a copy. The loads are separate, so two counters in
 * one snapshot may come from different moments of the worker.
 */
#include "patcher/patcher_snapshot.hpp"

#include <cstddef>

#include "platform/process.hpp"
#include "settings/launcher_settings.hpp"
#include "util/utf8.hpp"

namespace {

constexpr std::size_t shortNameCharacters = 25;

}  // namespace

PatcherSnapshot takeSnapshot(const Patcher& patcher) {
    PatcherSnapshot snapshot;
    snapshot.status = patcher.status.load(std::memory_order_acquire);
    snapshot.statusMessage = patcher.statusMessage.get();
    snapshot.launcherHeadline = patcher.launcherHeadline.get();
    snapshot.currentFile = patcher.currentFile.get();
    snapshot.fileBytesDone = patcher.fileBytesDone.load();
    snapshot.fileBytesTotal = patcher.fileBytesTotal.load();
    snapshot.filesDone = patcher.filesDone.load();
    snapshot.filesTotal = patcher.filesTotal.load();
    snapshot.phaseBytes = patcher.phaseBytes.load();
    snapshot.phaseBytesToGo = patcher.phaseBytesToGo.load();
    // This is an acquire load made before reportText is read. Reading the text first could pair a
    // raised flag with an older report.
    snapshot.waitingForDecision = patcher.waitingForDecision.load(std::memory_order_acquire);
    snapshot.reportText = patcher.reportText.get();
    snapshot.reportQuestion = patcher.reportQuestion.load(std::memory_order_acquire);
    snapshot.fullCheck = patcher.fullCheck.load();
    return snapshot;
}

// Example: "readme.txt" has 10 characters, so the start is 0 and the name comes back unchanged. A
// 30-character ASCII name starts at 5 and gives "..." plus its last 25 characters, 28 in all.
std::string shortFileName(std::string_view path) {
    const std::string name = fileNameOfPath(path);
    const std::size_t start = utf8SuffixStart(name, shortNameCharacters);
    if (start == 0) {
        return name;
    }
    return "..." + name.substr(start);
}

std::string progressCaption(UpdateStatus status, std::string_view currentFile) {
    switch (status) {
        case UpdateStatus::UpdatingLauncher:
            return "Downloading: " + std::string(LauncherSettings::launcherFileName);
        case UpdateStatus::CheckingFiles:
            return "Checking: " + shortFileName(currentFile);
        case UpdateStatus::DownloadingFiles:
            return "Downloading: " + shortFileName(currentFile);
        default:
            return {};
    }
}
