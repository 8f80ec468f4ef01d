#pragma once
// What `kestrel publish --signing-key` adds to a tree: the release number
// (one higher than the tree's last, or given), the SHA-256 of the launcher,
// the checksum list and the links file, an optional expiry, all as keys of
// the patch info file, and the signature of that file's exact bytes in
// latest.txt.sig. Old launchers read none of it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tools/release_signing.hpp"

struct PatchInfo;

struct SigningOptions {
    std::filesystem::path keyFile;
    std::optional<std::uint64_t> release;  // none: the tree's last release + 1
    std::optional<std::chrono::system_clock::time_point> expires;
};

struct ReleaseSigning {
    ReleaseSigner signer;
    std::uint64_t release = 0;
    std::optional<std::chrono::system_clock::time_point> expires;
};

// Loads the key and decides the release number from the tree's current
// patch info (below `remoteRoot`), before anything is copied. None with
// `error` for a key that cannot be used or a release number lower than the
// tree's, which launchers that took the tree's would refuse.
std::optional<ReleaseSigning> prepareReleaseSigning(const SigningOptions& options,
                                                    const std::filesystem::path& remoteRoot,
                                                    std::string& error);

// Fills the release keys of `info`. `linksFile` is the links file the tree
// serves after this publish, if any.
void addReleaseKeys(const ReleaseSigning& signing, PatchInfo& info,
                    const std::string& launcherSha256, std::string_view checksumList,
                    const std::optional<std::string>& linksFile);
