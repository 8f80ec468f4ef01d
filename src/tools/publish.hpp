#pragma once
// Makes an update tree from a game folder and a launcher executable, laid
// out exactly as the launcher fetches it below a server's base address:
//   dayz/latest.txt      published launcher digest and size, update servers
//   dayz/checksums.txt   one "path<TAB>size<TAB>md5" line per game file
//   dayz/news.txt        the links-and-servers file, CR LF line ends
//   dayz/DZKestrelmor/   the game files and the launcher as Launcher.exe
//   dayz/blockmaps/      block maps of the large game files (tools/block_maps.hpp)
// Files of an earlier publish that are no longer part of the game are removed
// from DZKestrelmor, and named in the result; nothing else of the tree is
// touched. Each file is written beside its final name and then renamed, so a
// server that keeps serving during a publish never sends a half-written file.
// Refuses (with a sentence in `error`) what the launcher could not fetch or
// store: names with control bytes or backslashes, names Windows cannot hold
// (device names, < > : " | ? *, a final dot or blank), links and special
// files, a links file the launcher would misread
// (patcher/tree/links_file.hpp), an empty game folder, a Launcher.exe in the
// game folder that is not the published launcher (both would be served under
// one name), and a game folder holding the launcher's folder of unfinished
// downloads. Files of any size are listed; launchers older than 64-bit sizes
// read a size past 2 GiB as 0. With a signing key the tree is also signed
// (tools/signed_publish.hpp): each checksum line gains the file's SHA-256,
// the patch info file the release keys and its signature line, and
// dayz/latest.txt.sig the signature of the whole file for older launchers.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/tree/block_map.hpp"
#include "tools/signed_publish.hpp"

struct PublishRequest {
    std::filesystem::path gameFolder;
    std::filesystem::path launcherFile;
    std::filesystem::path outputTree;
    std::vector<std::string> updateServers;  // base addresses; at least one
    std::optional<std::filesystem::path> linksFile;
    std::optional<SigningOptions> signing;
    // Game files from this size on get a block map (dayz/blockmaps/).
    std::uint64_t blockMapThreshold = defaultBlockMapThreshold;
};

struct PublishProgress {
    std::string currentFile;     // listed path, backslash separators
    std::size_t fileNumber = 0;  // 1-based
    std::size_t fileCount = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
};

struct PublishResult {
    bool ok = false;
    std::string error;
    std::size_t fileCount = 0;  // game files listed
    std::uint64_t byteCount = 0;
    std::uint64_t release = 0;  // of a signed tree
    // Files of an earlier publish removed from the tree, and those that
    // could not be (with why), by their paths below the output tree ('/'
    // separators); filled even when a later step failed.
    std::vector<std::string> removedFiles;
    std::vector<std::string> filesNotRemoved;
};

PublishResult publishTree(const PublishRequest& request,
                          const std::function<void(const PublishProgress&)>& onProgress = {});

// Why the links file `file` holding `text` is refused, naming its first bad
// line, or none when the launcher reads it as meant. Its lines are taken
// with the CR LF ends the tree serves them with.
std::optional<std::string> linksFileRefusal(const std::filesystem::path& file,
                                            std::string_view text);

// An update server base address as it goes into latest.txt, without
// trailing '/'; none (with `error`) for one the launcher could not use.
std::optional<std::string> normalizedServerAddress(std::string_view address, std::string& error);

// Every line of `text` ended by CR LF, whatever ending it had; a final line
// feed starts no further line.
std::string withCrLfLineEnds(std::string_view text);
