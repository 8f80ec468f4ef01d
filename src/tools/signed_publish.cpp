/*
 * Picks and records the release number of a signing publish, then fills and signs the release keys
 * of the patch info. prepareReleaseSigning loads the key and reads the tree's last release and the
 * key's highest from KEYFILE.releases. It picks a number above both and writes it to that record
 * before it returns. Only after that do addReleaseKeys and then signPatchInfo touch a PatchInfo.
 * The record sits beside the key, so every tree signed with one key shares one count.
 */
#include "tools/signed_publish.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "patcher/digest/file_digest.hpp"
#include "patcher/release/signed_release.hpp"
#include "patcher/tree/patch_info.hpp"
#include "patcher/tree/update_tree.hpp"
#include "util/file_system.hpp"

namespace {

// The release of the tree's patch info file; 0 when there is none.
std::uint64_t previousRelease(const std::filesystem::path& remoteRoot) {
    std::string text;
    // The first character of the file name is dropped before the join: a name that starts with a
    // slash would replace remoteRoot.
    if (!readWholeFile(remoteRoot / std::string(UpdateTree::patchInfoFile).substr(1), text)) {
        return 0;
    }
    const std::optional<PatchInfo> info = parsePatchInfo(text);
    std::uint64_t release = 0;
    if (info) {
        const std::string& value = info->release;
        // A missing file, an unparsable file or an overflowing number leaves 0; from_chars stops
        // at the first non-digit, so "12x" gives 12.
        std::from_chars(value.data(), value.data() + value.size(), release);
    }
    return release;
}

}  // namespace

std::filesystem::path signedReleasesRecordOf(const std::filesystem::path& keyFile) {
    std::filesystem::path file = keyFile;
    file += ".releases";
    return file;
}

std::string signedReleasesRecordWarning(const std::filesystem::path& keyFile) {
    const ReleaseRecord record = readReleaseRecord(signedReleasesRecordOf(keyFile), "");
    // No warning when both copies read well, or when neither does; prepareReleaseSigning turns
    // that second case into an error.
    if (record.problems.empty() || record.unknown) {
        return {};
    }
    return record.problems + "; the other copy is used, and the damaged one is kept aside";
}

std::optional<ReleaseSigning> prepareReleaseSigning(const SigningOptions& options,
                                                    const std::filesystem::path& remoteRoot,
                                                    std::string& error) {
    std::optional<ReleaseSigner> signer = ReleaseSigner::load(options.keyFile, error);
    if (!signer) {
        return std::nullopt;
    }
    const std::string publicKey = signer->publicKeyText();
    const std::filesystem::path recordFile = signedReleasesRecordOf(options.keyFile);
    const ReleaseRecord record = readReleaseRecord(recordFile, publicKey);
    // With no readable copy, the key's highest release is unknown, and any number picked could
    // repeat one already signed.
    if (record.unknown) {
        error = "the record of the releases signed with this key cannot be read (" +
                record.problems +
                "), so the highest one is not known and nothing is signed. Once you know it "
                "(the release line of the latest.txt of every tree this key signed), move " +
                recordFile.string() + " and its copy aside and publish with --release above it.";
        return std::nullopt;
    }
    const std::uint64_t previous = previousRelease(remoteRoot);
    // Example: a tree at 7 and a record at 9 give 9, so the default release is 10.
    const std::uint64_t highestSoFar = std::max(previous, record.highest);
    // At the signed 64-bit maximum, highestSoFar + 1 would pass what launchers read.
    if (highestSoFar >= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        error = "release " + std::to_string(highestSoFar) +
                " is the highest number launchers read; no release can follow it with this key.";
        return std::nullopt;
    }
    const std::uint64_t release = options.release.value_or(highestSoFar + 1);
    if (release <= highestSoFar) {
        // Launchers take a release equal to the one they hold: two releases
        // of one number could stand in for each other.
        const std::string highest = std::to_string(highestSoFar);
        error = "release " + std::to_string(release) + " is not above release " + highest +
                (record.highest >= previous
                     ? ", the highest signed with this key (kept in " + recordFile.string() + ")"
                     : ", the tree's last") +
                "; launchers that took release " + highest +
                " would refuse a lower one, and a second release " + highest +
                " could be served in place of the first. Give --release " +
                std::to_string(highestSoFar + 1) + " or higher, or leave it out.";
        return std::nullopt;
    }
    // Kept before the release is signed: a publish cut short leaves a gap in
    // the numbers, never a number signed twice.
    std::vector<std::string> notes;
    // On failure, the last of the notes gathered here says why.
    if (!recordAcceptedRelease(recordFile, publicKey, release, notes,
                               {"record of releases signed with this key", "folder of the key"})) {
        error = "release " + std::to_string(release) + " is not signed: " + notes.back();
        return std::nullopt;
    }
    return ReleaseSigning{std::move(*signer), release, options.expires};
}

void addReleaseKeys(const ReleaseSigning& signing, PatchInfo& info,
                    const std::string& launcherSha256, std::string_view checksumList,
                    const std::optional<std::string>& linksFile) {
    info.release = std::to_string(signing.release);
    info.launcherSha256 = launcherSha256;
    info.checksumsSha256 = sha256Hex(checksumList);
    info.linksSha256 = linksFile ? sha256Hex(*linksFile) : std::string();
    info.expires = signing.expires ? utcTimeText(*signing.expires) : std::string();
}

std::string signPatchInfo(const ReleaseSigning& signing, PatchInfo& info) {
    // Cleared first, so the signed text never carries the signature of an earlier call.
    info.signature.clear();
    info.signature = signing.signer.signatureText(patchInfoText(info));
    if (info.signature.empty()) {
        return {};
    }
    // Rendered again with the signature line set, so latest.txt.sig covers that line too.
    return signing.signer.signatureFileText(patchInfoText(info));
}
