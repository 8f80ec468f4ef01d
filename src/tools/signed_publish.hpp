#pragma once
// What `kestrel publish --signing-key` adds to a tree: the release number
// (one higher than both the tree's last and the highest signed with the
// key, or given and higher than both), the SHA-256 of the launcher,
// the checksum list and the links file, an optional expiry, all as keys of
// the patch info file, and the signature of the text before it as the
// file's last line. Old launchers read none of it. latest.txt.sig still
// holds the signature of the whole file, for launchers that read the
// signature only there.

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
    std::optional<std::uint64_t> release;  // none: one above the tree's and the key's last
    std::optional<std::chrono::system_clock::time_point> expires;
};

struct ReleaseSigning {
    ReleaseSigner signer;
    std::uint64_t release = 0;
    std::optional<std::chrono::system_clock::time_point> expires;
};

// KEYFILE.releases beside KEYFILE: the highest release signed with each
// key, in the two copies of the launcher's record of accepted releases
// (patcher/release/signed_release.hpp). A tree published into a new folder
// still goes on from it.
std::filesystem::path signedReleasesRecordOf(const std::filesystem::path& keyFile);

// What to warn of before a publish with `keyFile`: one copy of its record
// cannot be read (the other is used); "" otherwise.
std::string signedReleasesRecordWarning(const std::filesystem::path& keyFile);

// Loads the key, decides the release number from the tree's current patch
// info (below `remoteRoot`) and the key's record, and raises the record to
// it, all before anything of the tree is touched. None with `error` for a
// key that cannot be used, a record that cannot be read or written, or a
// release number not above both the tree's and the record's: launchers that
// took a higher one would refuse it, and take an equal one for the other.
std::optional<ReleaseSigning> prepareReleaseSigning(const SigningOptions& options,
                                                    const std::filesystem::path& remoteRoot,
                                                    std::string& error);

// Fills the release keys of `info`. `linksFile` is the links file the tree
// serves after this publish, if any.
void addReleaseKeys(const ReleaseSigning& signing, PatchInfo& info,
                    const std::string& launcherSha256, std::string_view checksumList,
                    const std::optional<std::string>& linksFile);

// Adds the signature line to `info`, whose release keys are filled, and
// returns the text of latest.txt.sig: the signature of the whole file,
// signature line included, as launchers that read only that file check it.
// "" when OpenSSL could not sign.
std::string signPatchInfo(const ReleaseSigning& signing, PatchInfo& info);
