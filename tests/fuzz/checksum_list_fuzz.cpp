// Any bytes as a checksum list: the entries of a list that parses are
// entries the engine can trust, a path judged safe stays inside the game
// folder, and every entry reads back from the line publish would write.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "fuzz_require.hpp"
#include "patcher/tree/checksum_list.hpp"
#include "patcher/tree/files_in_progress.hpp"
#include "patcher/tree/listed_path.hpp"

namespace {

bool isLowerHexDigest(std::string_view digest) {
    return digest.size() == 32 &&
           digest.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Lexically below the folder: no "..", no root of its own, not the folder itself.
void requireInside(const std::filesystem::path& folder, const std::filesystem::path& path) {
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(folder);
    REQUIRE(!relative.empty() && relative != ".");
    REQUIRE(*relative.begin() != "..");
    REQUIRE(*relative.begin() != std::string(partialFolderName));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path gameFolder = "/game";
    for (const ChecksumEntry& entry : parseChecksumList(text)) {
        REQUIRE(isLowerHexDigest(entry.digest));
        REQUIRE(entry.sha256.empty() ||
                (entry.sha256.size() == 64 &&
                 entry.sha256.find_first_not_of("0123456789abcdef") == std::string::npos));
        REQUIRE(entry.size <= static_cast<std::uint64_t>(INT64_MAX));
        REQUIRE(entry.path.find_first_of("\t\n") == std::string::npos);
        if (!isUnsafeListedPath(entry.path)) {
            requireInside(gameFolder, localPathOf(gameFolder, entry.path));
        }
        ChecksumEntry firstLine;
        firstLine.path = "first";
        firstLine.digest = entry.digest;
        firstLine.sha256 = entry.sha256;
        // Not as the first line, where a byte-order mark would be skipped.
        const std::vector<ChecksumEntry> again =
            parseChecksumList(checksumListLine(firstLine) + checksumListLine(entry));
        REQUIRE(again.size() == 2 && again[1].path == entry.path && again[1].size == entry.size &&
                again[1].digest == entry.digest && again[1].sha256 == entry.sha256);
    }
    return 0;
}
