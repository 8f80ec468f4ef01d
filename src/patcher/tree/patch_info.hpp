#pragma once
// The patch info file of a built-in server: the published launcher's digest
// and size and the update server list, and in a signed release the keys that
// bind the release (its number, the SHA-256 of the launcher, the checksum
// list and the links file, an expiry). Reads these keys of the top-level
// section and nothing else; a missing key is an empty value, not an error,
// but a text that names none of the three keys a launcher reads
// (launcher_md5, launcher_size, update_servers), in any section, is not a
// patch info file at all: an HTML page or an empty answer.
// The release keys are read as text: only a launcher with a release key
// looks at them (patcher/release/signed_release.hpp), so that they never change
// what an unsigned launcher does. A signed file ends with its signature,
// "signature = BASE64", over every byte before that line: the file and its
// signature travel together, and no cache can pair one release's file with
// another's signature. `kestrel publish` writes the file with patchInfoText.
// Reading and writing only: the run fetches the file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
    std::string signature{};        // "signature", base64

    // Every field: a round trip through the text compares them all.
    bool operator==(const PatchInfo&) const = default;
};

// The values of a patch info text; none when it does not parse or names none
// of the three keys.
std::optional<PatchInfo> parsePatchInfo(std::string_view text);

// The text of a patch info file, one "key = value" line each: the three keys
// every launcher reads, then each release key that is not empty, and the
// signature last (signatureLine), when there is one. The values
// must read back unchanged: no line feed, no '#', no blank at either end
// (publish refuses server addresses that hold one).
std::string patchInfoText(const PatchInfo& info);

// The last line of a signed patch info file: "signature = BASE64" and a line
// feed.
std::string signatureLine(std::string_view signature);
