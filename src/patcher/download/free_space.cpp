#include "patcher/download/free_space.hpp"

#include <cstdint>
#include <system_error>

#include "patcher/patcher.hpp"
#include "patcher/tree/files_in_progress.hpp"

namespace {

// What a partial of at most `size` bytes holds already; 0 for anything that
// is not a plain file, which the phase removes before writing.
std::uint64_t partialBytes(const std::filesystem::path& partial, std::uint64_t size) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(partial, error);
    if (!std::filesystem::is_regular_file(status)) {
        return 0;
    }
    const std::uintmax_t length = std::filesystem::file_size(partial, error);
    return error || length > size ? 0 : length;
}

}  // namespace

std::uint64_t bytesToWrite(const std::filesystem::path& gameFolder,
                           const std::vector<ChecksumEntry>& entries) {
    // A fresh folder has no partial folder: no look for a million partials.
    std::error_code error;
    const bool partialsKept = std::filesystem::is_directory(partialFolderOf(gameFolder), error);
    std::uint64_t total = 0;
    for (const ChecksumEntry& entry : entries) {
        if (!entry.needsUpdate) {
            continue;
        }
        const std::uint64_t kept =
            partialsKept ? partialBytes(partialPathOf(gameFolder, entry), entry.size) : 0;
        const std::uint64_t rest = entry.size - kept;
        // Sizes of a hostile list may add up past 64 bits: that is no room.
        total = rest > UINT64_MAX - total ? UINT64_MAX : total + rest;
    }
    return total;
}

std::optional<SpaceShortage> spaceShortage(const Patcher& patcher,
                                           const std::filesystem::path& gameFolder,
                                           const std::vector<ChecksumEntry>& entries) {
    const std::uint64_t needed = bytesToWrite(gameFolder, entries);
    if (needed == 0 || !patcher.environment.freeSpace) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> free = patcher.environment.freeSpace(gameFolder);
    if (!free || *free >= needed) {
        return std::nullopt;
    }
    return SpaceShortage{needed, *free};
}
