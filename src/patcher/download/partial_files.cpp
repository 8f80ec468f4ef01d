/*
 * Makes the partial folder a real folder before partials are written, and empties it of whatever
 * no listed entry names. Both functions test the folder through symlink_status, so a link at its
 * name is never taken for the folder, and errors land in error codes instead of being thrown.
 */
#include "patcher/download/partial_files.hpp"

#include <string>
#include <system_error>
#include <unordered_set>

#include "patcher/tree/files_in_progress.hpp"
#include "util/file_system.hpp"

bool preparePartialFolder(const std::filesystem::path& gameFolder) {
    const std::filesystem::path folder = partialFolderOf(gameFolder);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(folder, error);
    if (std::filesystem::is_directory(status)) {
        return true;
    }
    if (std::filesystem::exists(status)) {
        std::filesystem::remove(folder, error);
    }
    // A failed creation still counts when a real folder stands at the name afterwards.
    return std::filesystem::create_directory(folder, error) ||
           std::filesystem::is_directory(std::filesystem::symlink_status(folder, error));
}

void removeUnlistedPartials(const std::filesystem::path& gameFolder,
                            const std::vector<ChecksumEntry>& entries) {
    const std::filesystem::path folder = partialFolderOf(gameFolder);
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) {
        return;
    }
    auto listing = DirectoryListing::open(folder);
    if (!listing) {
        return;
    }
    std::unordered_set<std::string> listed;
    for (const ChecksumEntry& entry : entries) {
        // A name comes from digest and size alone, so entries of the same content keep one
        // partial; every listed entry counts, whether marked needsUpdate or not.
        listed.insert(partialFileName(entry.digest, entry.size));
    }
    while (auto entry = listing->next()) {
        if (listed.contains(entry->name)) {
            continue;
        }
        // Nothing but partials belongs here; whatever else stands here goes too.
        std::error_code ignored;
        std::filesystem::remove_all(folder / entry->name, ignored);
    }
    std::error_code ignored;
    std::filesystem::remove(folder, ignored);  // only when empty
}
