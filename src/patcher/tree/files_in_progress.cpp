/*
 * Builds the names and paths of the files a download keeps in the reserved partial folder, and
 * recognises listed paths that lead into that folder or onto the lock file. inProgressStem gives
 * the shared "<digest>-<size>" stem, so a partial and its three side files always carry the same
 * name in the same folder. The two path checks compare only a listed path's first component, in
 * any letter case.
 */
#include "patcher/tree/files_in_progress.hpp"

#include "util/text.hpp"

namespace {

// Two lower-case digits per byte, high half first: the byte 0x2F gives "2f", so the text is twice
// the input's length.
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

// "<digest>-<size>": the name of every file kept for one listed version.
std::string inProgressStem(std::string_view digest, std::uint64_t size) {
    // Hexadecimal text holds only 0-9 and a-f, so no separator or dot from the listed digest can
    // reach the file name.
    const std::string name =
        ListedDigest(digest).canVerify() ? std::string(digest) : 'x' + hexOf(digest);
    return name + "-" + std::to_string(size);
}

// The first component of a listed path ('\\' or '/' separated) against a
// name, in any letter case.
bool firstComponentIs(std::string_view listedPath, std::string_view name) {
    // With no separator, find_first_of gives npos and the whole path is compared: ".KESTREL-LOCK"
    // matches the lock's name, as does ".Kestrel-Lock\\a".
    return equalsIgnoringAsciiCase(listedPath.substr(0, listedPath.find_first_of("\\/")), name);
}

}  // namespace

std::filesystem::path partialFolderOf(const std::filesystem::path& gameFolder) {
    return gameFolder / std::string(partialFolderName);
}

std::string partialFileName(std::string_view digest, std::uint64_t size) {
    return inProgressStem(digest, size) + ".part";
}

std::filesystem::path partialPathOf(const std::filesystem::path& gameFolder,
                                    const ChecksumEntry& entry) {
    return partialFolderOf(gameFolder) / partialFileName(entry.digest, entry.size);
}

DeltaSideFiles deltaSideFilesOf(const std::filesystem::path& gameFolder,
                                const ChecksumEntry& entry) {
    const std::filesystem::path folder = partialFolderOf(gameFolder);
    const std::string stem = inProgressStem(entry.digest, entry.size);
    return {folder / (stem + ".map"), folder / (stem + ".ranges"), folder / (stem + ".delta")};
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
