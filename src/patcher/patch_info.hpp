#pragma once
// The patch info file of a built-in server: the published launcher's digest
// and size and the update server list, and in a signed release the keys that
// bind the release (its number, the SHA-256 of the launcher, the checksum
// list and the links file, an expiry). Reads these keys of the top-level
// section and nothing else; a missing key is an empty value, not an error.
// The release keys are read as text: only a launcher with a release key
// looks at them (patcher/signed_release.hpp), so that they never change
// what an unsigned launcher does. `kestrel publish` writes the file with
// patchInfoText.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class HttpSession;
struct Patcher;

struct PatchInfo {
    std::string launcherDigest;      // "launcher_md5", in lower case
    std::string updateServers;       // "update_servers", ';'-separated
    std::uint64_t launcherSize = 0;  // "launcher_size"; 0 when not a size in 64 signed bits
    // The release keys, as written; "" when absent.
    std::string release{};          // "release"
    std::string launcherSha256{};   // "launcher_sha256"
    std::string checksumsSha256{};  // "checksums_sha256"
    std::string linksSha256{};      // "links_sha256"
    std::string expires{};          // "expires"
};

// The values of a patch info text; none when it does not parse.
std::optional<PatchInfo> parsePatchInfo(std::string_view text);

// The text of a patch info file, one "key = value" line each: the three keys
// every launcher reads, then each release key that is not empty. The values
// must read back unchanged: no line feed, no '#', no blank at either end
// (publish refuses server addresses that hold one).
std::string patchInfoText(const PatchInfo& info);

// Sets CheckingForUpdates and its message, fetches serverRoot + "/latest.txt" and parses
// it. On success fileBytesTotal holds "launcher_size" (0 when not a number,
// negative or beyond 64 signed bits)
// and currentFile "Launcher.exe". None when the file could not be fetched or
// parsed; the Patcher's size and file are then left as they were.
// With a release key, a file whose signature, release number or expiry is
// refused counts as one that could not be fetched.
std::optional<PatchInfo> readPatchInfo(Patcher& patcher, HttpSession& session,
                                       const std::string& serverRoot);
