#include "patcher/tree/files_in_progress.hpp"

#include <system_error>
#include <unordered_set>

#include "util/file_system.hpp"
#include "util/text.hpp"

namespace {

bool isVerifiableDigest(std::string_view digest) {
    return lowerHexDigits(digest, 32) == digest;
}

std::string hexOf(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text.push_back(digits[value >> 4]);
        text.push_back(digits[value & 0x0F]);
    }
    return text;
}

char asciiLower(char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character + 32) : character;
}

// The first component of a listed path ('\' or '/' separated) against a
// lower-case name, in any letter case.
bool firstComponentIs(std::string_view listedPath, std::string_view name) {
    const std::size_t end = listedPath.find_first_of("\\/");
    const std::string_view first = listedPath.substr(0, end);
    if (first.size() != name.size()) {
        return false;
    }
    for (std::size_t index = 0; index < first.size(); ++index) {
        if (asciiLower(first[index]) != name[index]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::filesystem::path partialFolderOf(const std::filesystem::path& gameFolder) {
    return gameFolder / std::string(partialFolderName);
}

std::string partialFileName(std::string_view digest, std::uint64_t size) {
    const std::string name = isVerifiableDigest(digest) ? std::string(digest) : "x" + hexOf(digest);
    return name + "-" + std::to_string(size) + ".part";
}

std::filesystem::path partialPathOf(const std::filesystem::path& gameFolder,
                                    const ChecksumEntry& entry) {
    return partialFolderOf(gameFolder) / partialFileName(entry.digest, entry.size);
}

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
    return std::filesystem::create_directory(folder, error) ||
           std::filesystem::is_directory(std::filesystem::symlink_status(folder, error));
}

bool leadsIntoPartialFolder(std::string_view listedPath) {
    return firstComponentIs(listedPath, partialFolderName);
}

std::filesystem::path folderLockPathOf(const std::filesystem::path& gameFolder) {
    return gameFolder / std::string(folderLockFileName);
}

bool leadsIntoFolderLock(std::string_view listedPath) {
    return firstComponentIs(listedPath, folderLockFileName);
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
