#include "patcher/check/folder_scan.hpp"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "patcher/check/listed_paths.hpp"
#include "patcher/check/run_on_threads.hpp"
#include "patcher/patcher.hpp"
#include "patcher/tree/files_in_progress.hpp"
#include "util/file_system.hpp"

namespace {

struct PendingFolder {
    std::filesystem::path path;
    std::string relative;  // below the game folder, '/'-separated; "" for the game folder
};

// The folders still to be listed, shared by the threads of the scan: each
// takes one, lists it and hands in the folders it holds. The supply is over
// when none is waiting and no thread is listing one, which could hand in
// more.
class PendingFolders {
public:
    explicit PendingFolders(PendingFolder first) { waiting_.push_back(std::move(first)); }

    std::optional<PendingFolder> take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !waiting_.empty() || listing_ == 0; });
        if (waiting_.empty()) {
            return std::nullopt;
        }
        // The last handed in first: a thread stays deep in one part of the tree.
        PendingFolder folder = std::move(waiting_.back());
        waiting_.pop_back();
        ++listing_;
        return folder;
    }

    void handIn(PendingFolder folder) {
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(folder));
        }
        changed_.notify_one();
    }

    void listed() {
        {
            const std::lock_guard lock(mutex_);
            --listing_;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PendingFolder> waiting_;
    std::size_t listing_ = 0;
};

// What the threads of the scan share.
struct Scan {
    const Patcher& patcher;
    const ListedPaths& listed;
    FolderScan& found;
    PendingFolders& pending;
    std::mutex unlistedMutex;
};

bool isRunningExecutable(const Patcher& patcher, const std::filesystem::path& file) {
    const auto& running = patcher.environment.runningExecutable;
    if (!running) {
        return false;
    }
    std::error_code error;
    return std::filesystem::equivalent(file, *running, error);
}

// Lists the folder once: a folder below the game folder that holds nothing
// when met is noted to be removed; anything else is looked at entry by
// entry, and the folders it holds are handed in to be listed in the same way.
void scanFolder(Scan& scan, const PendingFolder& folder) {
    auto listing = DirectoryListing::open(folder.path);
    if (!listing) {
        return;
    }
    std::optional<DirectoryEntry> entry = listing->next();
    if (!entry && !folder.relative.empty()) {
        const std::lock_guard lock(scan.unlistedMutex);
        scan.found.emptyFolders.push_back(folder.path);
        return;
    }
    const ListedNames* names = scan.listed.namesIn(folder.relative);
    // The path below the game folder of what the listing gives, made only
    // where it is needed: a listed file needs no more than its name.
    const auto relativeOf = [&](const std::string& name) {
        return folder.relative.empty() ? name : folder.relative + "/" + name;
    };
    for (; entry; entry = listing->next()) {
        // The downloads in progress are continued or tidied by the download;
        // the lock file is held by this run.
        if (folder.relative.empty() &&
            (entry->name == partialFolderName || leadsIntoFolderLock(entry->name))) {
            continue;
        }
        if (entry->kind == EntryKind::Folder) {
            scan.pending.handIn({folder.path / entry->name, relativeOf(entry->name)});
            continue;
        }
        // Files, and links as links: never followed, so never descended into.
        if (const std::optional<std::size_t> position =
                names != nullptr ? scan.listed.find(*names, entry->name) : std::nullopt) {
            if (entry->kind == EntryKind::File) {
                scan.found.regularFile[*position] = 1;
            }
            continue;
        }
        const std::filesystem::path full = folder.path / entry->name;
        if (isRunningExecutable(scan.patcher, full)) {
            continue;
        }
        std::uint64_t bytes = 0;
        if (entry->kind == EntryKind::File) {
            std::error_code error;
            bytes = std::filesystem::file_size(full, error);
            if (error) {
                bytes = 0;
            }
        }
        UnlistedFile unlisted{full, relativeOf(entry->name)};
        const std::lock_guard lock(scan.unlistedMutex);
        scan.found.unlisted.push_back(std::move(unlisted));
        scan.found.unlistedBytes += bytes;
    }
}

}  // namespace

FolderScan scanGameFolder(const Patcher& patcher, const std::filesystem::path& gameFolder,
                          const std::vector<ChecksumEntry>& entries) {
    FolderScan found;
    found.regularFile.assign(entries.size(), 0);
    const ListedPaths listed(entries);
    PendingFolders pending({gameFolder, {}});
    Scan scan{patcher, listed, found, pending, {}};
    const std::size_t threads =
        checkThreadCount(patcher.environment.checkThreads, std::numeric_limits<std::size_t>::max());
    runOnThreads(threads, [&] {
        while (const std::optional<PendingFolder> folder = pending.take()) {
            scanFolder(scan, *folder);
            pending.listed();
        }
    });
    std::sort(found.unlisted.begin(), found.unlisted.end(),
              [](const UnlistedFile& a, const UnlistedFile& b) { return a.relative < b.relative; });
    return found;
}

void removeUnlisted(Patcher& patcher, const FolderScan& scan) {
    const auto& fileDeleted = patcher.environment.observer.fileDeleted;
    for (const UnlistedFile& file : scan.unlisted) {
        std::error_code error;
        std::filesystem::remove(file.path, error);
        if (fileDeleted) {
            fileDeleted(file.relative, error);
        }
    }
    for (const std::filesystem::path& folder : scan.emptyFolders) {
        std::error_code ignored;
        std::filesystem::remove(folder, ignored);
    }
}

FolderScan removeUnlistedFiles(Patcher& patcher, const std::filesystem::path& gameFolder,
                               const std::vector<ChecksumEntry>& entries) {
    FolderScan scan = scanGameFolder(patcher, gameFolder, entries);
    removeUnlisted(patcher, scan);
    return scan;
}
