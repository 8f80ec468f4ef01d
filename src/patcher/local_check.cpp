#include "patcher/local_check.hpp"

#include <cstdio>
#include <string>
#include <system_error>
#include <unordered_set>

#include "patcher/file_digest.hpp"
#include "patcher/listed_path.hpp"
#include "patcher/patcher.hpp"
#include "platform/open_file.hpp"
#include "util/file_system.hpp"
#include "util/text.hpp"

namespace {

// Relative paths ('/'-separated) of every listed file. A hash set gives the
// same answers as comparing against every entry: exact bytes, case included,
// and a duplicated path is simply listed.
std::unordered_set<std::string> listedPaths(const std::vector<ChecksumEntry>& entries) {
    std::unordered_set<std::string> paths;
    paths.reserve(entries.size());
    for (const ChecksumEntry& entry : entries) {
        if (!isUnsafeListedPath(entry.path)) {
            paths.insert(localRelativePath(entry.path));
        }
    }
    return paths;
}

bool isRunningExecutable(const Patcher& patcher, const std::filesystem::path& file) {
    const auto& running = patcher.environment.runningExecutable;
    if (!running) {
        return false;
    }
    std::error_code error;
    return std::filesystem::equivalent(file, *running, error);
}

void scanFolder(const Patcher& patcher, const std::filesystem::path& folder,
                const std::string& relativeFolder, const std::unordered_set<std::string>& listed) {
    auto listing = DirectoryListing::open(folder);
    if (!listing) {
        return;
    }
    while (auto entry = listing->next()) {
        const std::filesystem::path full = folder / entry->name;
        const std::string relative =
            relativeFolder.empty() ? entry->name : relativeFolder + "/" + entry->name;
        if (entry->kind == EntryKind::Folder) {
            // Removal succeeds only for an empty folder, which is then gone.
            std::error_code error;
            if (!std::filesystem::remove(full, error) || error) {
                scanFolder(patcher, full, relative, listed);
            }
            continue;
        }
        // Files, and links as links: never followed, so never descended into.
        if (listed.contains(relative) || isRunningExecutable(patcher, full)) {
            continue;
        }
        std::error_code error;
        std::filesystem::remove(full, error);
    }
}

void markNeedsUpdate(Patcher& patcher, ChecksumEntry& entry, CheckCounts& counts) {
    entry.needsUpdate = true;
    ++counts.toUpdate;
    patcher.fileBytesDone.store(100);
}

void markNotChecked(ChecksumEntry& entry, CheckCounts& counts, const char* reason) {
    entry.needsUpdate = false;
    entry.failed = true;
    entry.errorText = reason;
    ++counts.notChecked;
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

    CheckCounts counts;
    for (ChecksumEntry& entry : entries) {
        patcher.fileBytesDone.store(0);
        // A placeholder total, so that an entry settled at once shows a full bar.
        patcher.fileBytesTotal.store(100);
        patcher.currentFile.set(validUtf8(entry.path));

        if (isUnsafeListedPath(entry.path)) {
            markNotChecked(entry, counts, unsafePathReason);
            continue;
        }
        const std::string relative = localRelativePath(entry.path);
        if (pathCrossesLink(gameFolder, std::filesystem::path(relative).parent_path().string())) {
            markNotChecked(entry, counts, unsafePathReason);
            continue;
        }
        const std::filesystem::path full = gameFolder / relative;
        std::error_code error;
        const auto status = std::filesystem::symlink_status(full, error);
        if (std::filesystem::is_symlink(status)) {
            // The download puts a real file in the link's place.
            markNeedsUpdate(patcher, entry, counts);
            continue;
        }
        if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
            markNeedsUpdate(patcher, entry, counts);
            continue;
        }
        // A socket, pipe or device is no game file and opening one may block.
        if (!std::filesystem::is_regular_file(status)) {
            markNotChecked(entry, counts, "failed to open for checking");
            continue;
        }
        std::FILE* file = openFile(full, "rb");
        if (file == nullptr) {
            markNotChecked(entry, counts, "failed to open for checking");
            continue;
        }
        const std::uint64_t length = std::filesystem::file_size(full, error);
        if (error || length != entry.size) {
            std::fclose(file);
            markNeedsUpdate(patcher, entry, counts);
            continue;
        }
        patcher.fileBytesTotal.store(length);
        if (fullCheck || length < digestLimit) {
            const std::string digest = fileDigest(file, patcher.fileBytesDone, patcher.phaseBytes);
            if (digest != entry.digest) {
                std::fclose(file);
                markNeedsUpdate(patcher, entry, counts);
                continue;
            }
        }
        std::fclose(file);
        entry.needsUpdate = false;
        patcher.filesDone.fetch_add(1);
    }
    return counts;
}
