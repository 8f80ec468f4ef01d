#include "patcher/check/local_check.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "patcher/check/run_on_threads.hpp"
#include "patcher/check/verified_files.hpp"
#include "patcher/current_file_progress.hpp"
#include "patcher/digest/file_digest.hpp"
#include "patcher/patcher.hpp"
#include "patcher/tree/listed_path.hpp"
#include "platform/file_names.hpp"
#include "platform/open_file.hpp"

namespace {

// Where the file system folds case, two listed paths that differ only in case
// are one file whose content each entry would replace in turn on every run.
// Marks the positions of every such entry; the same path listed twice byte
// for byte is no clash (both entries name one file with one content).
std::vector<bool> caseClashes(const std::vector<ChecksumEntry>& entries) {
    std::vector<bool> clashes(entries.size(), false);
    if (!fileNamesIgnoreCase()) {
        return clashes;
    }
    std::vector<std::string> keys(entries.size());
    std::unordered_map<std::string, std::string_view> firstSpelling;
    std::unordered_set<std::string> clashingKeys;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (isUnsafeListedPath(entries[index].path)) {
            continue;
        }
        keys[index] = fileNameKey(localRelativePath(entries[index].path));
        const auto [first, added] = firstSpelling.try_emplace(keys[index], entries[index].path);
        if (!added && first->second != entries[index].path) {
            clashingKeys.insert(keys[index]);
        }
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        clashes[index] = !keys[index].empty() && clashingKeys.contains(keys[index]);
    }
    return clashes;
}

// Whether a folder below the game folder is reached through a symbolic link,
// asked once per folder however many files it holds: a pack of thousands of
// files in a few folders would otherwise look at each folder once per file.
class LinkedFolders {
public:
    bool crossesLink(const std::filesystem::path& gameFolder, const std::string& relativeFolder) {
        {
            const std::lock_guard lock(mutex_);
            if (const auto known = answers_.find(relativeFolder); known != answers_.end()) {
                return known->second;
            }
        }
        const bool crosses = pathCrossesLink(gameFolder, relativeFolder);
        const std::lock_guard lock(mutex_);
        answers_.emplace(relativeFolder, crosses);
        return crosses;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, bool> answers_;
};

// What the check found out about one entry.
enum class CheckOutcome { Good, NeedsUpdate, NotChecked };

CheckOutcome markNeedsUpdate(CurrentFileProgress& progress, CurrentFileProgress::Ticket ticket,
                             ChecksumEntry& entry) {
    entry.needsUpdate = true;
    progress.setDone(ticket, 100);
    return CheckOutcome::NeedsUpdate;
}

CheckOutcome markGood(Patcher& patcher, ChecksumEntry& entry) {
    entry.needsUpdate = false;
    patcher.filesDone.fetch_add(1);
    return CheckOutcome::Good;
}

CheckOutcome markNotChecked(ChecksumEntry& entry, const char* reason) {
    entry.needsUpdate = false;
    entry.failed = true;
    entry.errorText = reason;
    return CheckOutcome::NotChecked;
}

// The folder of the entries one thread checks, held open while the next
// entries lie in it too (a list names the files of a folder together).
class CurrentFolder {
public:
    // `listedFolder` as the list spells it (the path before the file's name).
    std::optional<ReadingFile> openRegularFile(const std::filesystem::path& gameFolder,
                                               std::string_view listedFolder,
                                               std::string_view name) {
        if (!open_ || listedFolder != listedFolder_) {
            listedFolder_ = listedFolder;
            open_ = OpenFolder::open(localPathOf(gameFolder, listedFolder_));
        }
        return open_ ? open_->openRegularFile(name) : std::nullopt;
    }

private:
    std::string listedFolder_;
    std::optional<OpenFolder> open_;
};

// The slow way to a listed file, for one the scan did not find as a regular
// file where it belongs: what stands at its path decides. Opens it, or
// settles the entry and gives none.
std::optional<ReadingFile> openExamined(CurrentFileProgress& progress,
                                        CurrentFileProgress::Ticket ticket,
                                        LinkedFolders& linkedFolders,
                                        const std::filesystem::path& gameFolder,
                                        ChecksumEntry& entry, CheckOutcome& outcome) {
    const std::string relative = localRelativePath(entry.path);
    const std::size_t lastSeparator = relative.rfind('/');
    const std::string folder =
        lastSeparator == std::string::npos ? std::string() : relative.substr(0, lastSeparator);
    if (linkedFolders.crossesLink(gameFolder, folder)) {
        outcome = markNotChecked(entry, unsafePathReason);
        return std::nullopt;
    }
    const std::filesystem::path full = gameFolder / relative;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(full, error);
    // A link: the download puts a real file in its place.
    if (error || std::filesystem::is_symlink(status) || !std::filesystem::exists(status) ||
        std::filesystem::is_directory(status)) {
        outcome = markNeedsUpdate(progress, ticket, entry);
        return std::nullopt;
    }
    // A socket, pipe or device is no game file, and opening one may block:
    // it goes unopened, and the download puts the file where it was.
    if (!std::filesystem::is_regular_file(status)) {
        std::filesystem::remove(full, error);
        outcome = markNeedsUpdate(progress, ticket, entry);
        return std::nullopt;
    }
    std::optional<ReadingFile> file = openForReading(full);
    if (!file) {
        outcome = markNotChecked(entry, "failed to open for checking");
    }
    return file;
}

// One entry, in the fixed order of the tests: path, existence, opening, size,
// digest. Touches only its own entry, so entries are checked side by side.
CheckOutcome checkEntry(Patcher& patcher, CurrentFileProgress& progress,
                        LinkedFolders& linkedFolders, CurrentFolder& currentFolder,
                        const std::filesystem::path& gameFolder, ChecksumEntry& entry,
                        bool foundAsFile, bool fullCheck) {
    // A placeholder total, so that an entry settled at once shows a full bar.
    const CurrentFileProgress::Ticket ticket = progress.showUnlessBusy(entry.path, 100, 0);

    if (isUnsafeListedPath(entry.path)) {
        return markNotChecked(entry, unsafePathReason);
    }
    std::optional<ReadingFile> file;
    if (foundAsFile) {
        const std::string_view listed = entry.path;
        const std::size_t lastSeparator = listed.find_last_of("\\/");
        const bool inFolder = lastSeparator != std::string_view::npos;
        file = currentFolder.openRegularFile(gameFolder,
                                             inFolder ? listed.substr(0, lastSeparator) : "",
                                             inFolder ? listed.substr(lastSeparator + 1) : listed);
    }
    if (!file) {
        CheckOutcome outcome = CheckOutcome::NotChecked;
        file = openExamined(progress, ticket, linkedFolders, gameFolder, entry, outcome);
        if (!file) {
            return outcome;
        }
    }
    if (file->size() != entry.size) {
        return markNeedsUpdate(progress, ticket, entry);
    }
    const std::uint64_t length = entry.size;
    progress.setTotal(ticket, length);
    // Taken before reading, so that a change made while hashing shows as
    // another time in the next run.
    const std::optional<FileStamp> stamp = length >= digestLimit
                                               ? stampOf(localPathOf(gameFolder, entry.path))
                                               : std::optional<FileStamp>();
    std::optional<std::string> recorded;
    if (stamp && !fullCheck) {
        recorded = patcher.verifiedFiles.digestIfUnchanged(entry.path, *stamp);
    }
    if (recorded) {
        // Untouched since it was verified: its content is known unread.
        if (*recorded != entry.digest) {
            return markNeedsUpdate(progress, ticket, entry);
        }
        return markGood(patcher, entry);
    }
    std::uint64_t done = 0;
    const std::string digest = fileDigest(*file, [&](std::size_t count) {
        done += count;
        patcher.phaseBytes.fetch_add(count);
        progress.setDone(ticket, done);
    });
    file.reset();
    if (digest != entry.digest) {
        patcher.verifiedFiles.forget(entry.path);
        return markNeedsUpdate(progress, ticket, entry);
    }
    if (stamp) {
        patcher.verifiedFiles.remember(entry.path, *stamp, digest);
    }
    return markGood(patcher, entry);
}

}  // namespace

CheckCounts checkFiles(Patcher& patcher, const std::filesystem::path& gameFolder,
                       std::vector<ChecksumEntry>& entries, const FolderScan& scan) {
    patcher.filesDone.store(0);
    patcher.filesTotal.store(entries.size());
    patcher.phaseBytes.store(0);
    patcher.status.store(UpdateStatus::CheckingFiles);
    patcher.statusMessage.set({});
    const bool fullCheck = patcher.fullCheck.load();

    // Entries are handed out in list order; each thread checks one at a time.
    CurrentFileProgress progress(patcher);
    LinkedFolders linkedFolders;
    std::vector<CheckOutcome> outcomes(entries.size(), CheckOutcome::Good);
    const std::vector<bool> clashes = caseClashes(entries);
    std::atomic<std::size_t> next{0};
    const auto checkUntilNoneLeft = [&] {
        CurrentFolder currentFolder;
        for (;;) {
            const std::size_t index = next.fetch_add(1);
            if (index >= entries.size()) {
                return;
            }
            const bool foundAsFile =
                index < scan.regularFile.size() && scan.regularFile[index] != 0;
            outcomes[index] = clashes[index]
                                  ? markNotChecked(entries[index], caseClashReason)
                                  : checkEntry(patcher, progress, linkedFolders, currentFolder,
                                               gameFolder, entries[index], foundAsFile, fullCheck);
        }
    };
    runOnThreads(checkThreadCount(patcher.environment.checkThreads, entries.size()),
                 checkUntilNoneLeft);
    // What was hashed is not read again by the next run, even when this one
    // is cut short during the downloads.
    patcher.verifiedFiles.keepOnly(entries);
    patcher.verifiedFiles.save();

    CheckCounts counts;
    for (const CheckOutcome outcome : outcomes) {
        counts.toUpdate += outcome == CheckOutcome::NeedsUpdate ? 1 : 0;
        counts.notChecked += outcome == CheckOutcome::NotChecked ? 1 : 0;
    }
    return counts;
}
