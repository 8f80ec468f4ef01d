#include "patcher/local_check.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "patcher/file_digest.hpp"
#include "patcher/listed_path.hpp"
#include "patcher/partial_files.hpp"
#include "patcher/patcher.hpp"
#include "patcher/shown_file.hpp"
#include "patcher/verified_files.hpp"
#include "platform/file_names.hpp"
#include "platform/open_file.hpp"
#include "util/file_system.hpp"
#include "util/text.hpp"

namespace {

// Relative paths ('/'-separated) of every listed file, as the file system
// compares names: exact bytes where case matters, folded where it does not
// (a folder "addons" on disk holds the listed "Addons\\x.pbo"). A hash set
// gives the same answers as comparing against every entry, and a duplicated
// path is simply listed. Unsafe paths are kept too: what one names is never
// deleted, and one that leaves the folder matches nothing the scan meets.
std::unordered_set<std::string> listedPaths(const std::vector<ChecksumEntry>& entries) {
    std::unordered_set<std::string> paths;
    paths.reserve(entries.size());
    for (const ChecksumEntry& entry : entries) {
        paths.insert(fileNameKey(localRelativePath(entry.path)));
    }
    return paths;
}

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

bool isRunningExecutable(const Patcher& patcher, const std::filesystem::path& file) {
    const auto& running = patcher.environment.runningExecutable;
    if (!running) {
        return false;
    }
    std::error_code error;
    return std::filesystem::equivalent(file, *running, error);
}

// Lists the folder once: a folder below the game folder that holds nothing
// when met is removed; anything else is looked at entry by entry, and
// folders are walked in the same way.
void scanFolder(const Patcher& patcher, const std::filesystem::path& folder,
                const std::string& relativeFolder, const std::unordered_set<std::string>& listed) {
    auto listing = DirectoryListing::open(folder);
    if (!listing) {
        return;
    }
    std::optional<DirectoryEntry> entry = listing->next();
    if (!entry && !relativeFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove(folder, ignored);
        return;
    }
    for (; entry; entry = listing->next()) {
        // The downloads in progress are continued or tidied by the download.
        if (relativeFolder.empty() && entry->name == partialFolderName) {
            continue;
        }
        const std::filesystem::path full = folder / entry->name;
        const std::string relative =
            relativeFolder.empty() ? entry->name : relativeFolder + "/" + entry->name;
        if (entry->kind == EntryKind::Folder) {
            scanFolder(patcher, full, relative, listed);
            continue;
        }
        // Files, and links as links: never followed, so never descended into.
        if (listed.contains(fileNameKey(relative)) || isRunningExecutable(patcher, full)) {
            continue;
        }
        std::error_code error;
        std::filesystem::remove(full, error);
        if (const auto& fileDeleted = patcher.environment.observer.fileDeleted) {
            fileDeleted(relative, error);
        }
    }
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

CheckOutcome markNeedsUpdate(ShownFile& shown, ShownFile::Ticket ticket, ChecksumEntry& entry) {
    entry.needsUpdate = true;
    shown.setDone(ticket, 100);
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

// One entry, in the fixed order of the tests: path, existence, opening, size,
// digest. Touches only its own entry, so entries are checked side by side.
CheckOutcome checkEntry(Patcher& patcher, ShownFile& shown, LinkedFolders& linkedFolders,
                        const std::filesystem::path& gameFolder, ChecksumEntry& entry,
                        bool fullCheck) {
    // A placeholder total, so that an entry settled at once shows a full bar.
    const ShownFile::Ticket ticket = shown.show(entry.path, 100, 0);

    if (isUnsafeListedPath(entry.path)) {
        return markNotChecked(entry, unsafePathReason);
    }
    const std::string relative = localRelativePath(entry.path);
    const std::size_t lastSeparator = relative.rfind('/');
    const std::string folder =
        lastSeparator == std::string::npos ? std::string() : relative.substr(0, lastSeparator);
    if (linkedFolders.crossesLink(gameFolder, folder)) {
        return markNotChecked(entry, unsafePathReason);
    }
    const std::filesystem::path full = gameFolder / relative;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(full, error);
    if (std::filesystem::is_symlink(status)) {
        // The download puts a real file in the link's place.
        return markNeedsUpdate(shown, ticket, entry);
    }
    if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
        return markNeedsUpdate(shown, ticket, entry);
    }
    // A socket, pipe or device is no game file, and opening one may block:
    // it goes unopened, and the download puts the file where it was.
    if (!std::filesystem::is_regular_file(status)) {
        std::filesystem::remove(full, error);
        return markNeedsUpdate(shown, ticket, entry);
    }
    std::FILE* file = openFile(full, "rb");
    if (file == nullptr) {
        return markNotChecked(entry, "failed to open for checking");
    }
    // The digest reads in large chunks of its own: stdio's buffer would only
    // cost one more look at the file for its size.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::optional<std::uint64_t> size = openFileSize(file);
    if (!size || *size != entry.size) {
        std::fclose(file);
        return markNeedsUpdate(shown, ticket, entry);
    }
    const std::uint64_t length = *size;
    shown.setTotal(ticket, length);
    // Taken before reading, so that a change made while hashing shows as
    // another time in the next run.
    const std::optional<FileStamp> stamp =
        length >= digestLimit ? stampOf(full) : std::optional<FileStamp>();
    std::optional<std::string> recorded;
    if (stamp && !fullCheck) {
        recorded = patcher.verifiedFiles.digestIfUnchanged(entry.path, *stamp);
    }
    if (recorded) {
        // Untouched since it was verified: its content is known unread.
        std::fclose(file);
        if (*recorded != entry.digest) {
            return markNeedsUpdate(shown, ticket, entry);
        }
        return markGood(patcher, entry);
    }
    std::uint64_t done = 0;
    const std::string digest = fileDigest(file, [&](std::size_t count) {
        done += count;
        patcher.phaseBytes.fetch_add(count);
        shown.setDone(ticket, done);
    });
    std::fclose(file);
    if (digest != entry.digest) {
        patcher.verifiedFiles.forget(entry.path);
        return markNeedsUpdate(shown, ticket, entry);
    }
    if (stamp) {
        patcher.verifiedFiles.remember(entry.path, *stamp, digest);
    }
    return markGood(patcher, entry);
}

std::size_t checkThreadCount(std::size_t configured, std::size_t entryCount) {
    std::size_t count = configured;
    if (count == 0) {
        count = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()),
                                      maxCheckThreads);
    }
    return std::max<std::size_t>(1, std::min(count, entryCount));
}

}  // namespace

void removeUnlistedFiles(Patcher& patcher, const std::filesystem::path& gameFolder,
                         const std::vector<ChecksumEntry>& entries) {
    scanFolder(patcher, gameFolder, {}, listedPaths(entries));
}

CheckCounts checkFiles(Patcher& patcher, const std::filesystem::path& gameFolder,
                       std::vector<ChecksumEntry>& entries) {
    patcher.filesDone.store(0);
    patcher.filesTotal.store(entries.size());
    patcher.phaseBytes.store(0);
    patcher.status.store(UpdateStatus::CheckingFiles);
    patcher.statusMessage.set({});
    const bool fullCheck = patcher.fullCheck.load();

    // Entries are handed out in list order; each thread checks one at a time.
    ShownFile shown(patcher);
    LinkedFolders linkedFolders;
    std::vector<CheckOutcome> outcomes(entries.size(), CheckOutcome::Good);
    const std::vector<bool> clashes = caseClashes(entries);
    std::atomic<std::size_t> next{0};
    const auto checkUntilNoneLeft = [&] {
        for (;;) {
            const std::size_t index = next.fetch_add(1);
            if (index >= entries.size()) {
                return;
            }
            outcomes[index] = clashes[index] ? markNotChecked(entries[index], caseClashReason)
                                             : checkEntry(patcher, shown, linkedFolders, gameFolder,
                                                          entries[index], fullCheck);
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t threads = checkThreadCount(patcher.environment.checkThreads, entries.size());
    for (std::size_t count = 1; count < threads; ++count) {
        try {
            helpers.emplace_back(checkUntilNoneLeft);
        } catch (const std::system_error&) {
            break;  // fewer threads check the same entries
        }
    }
    checkUntilNoneLeft();
    for (std::thread& helper : helpers) {
        helper.join();
    }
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
