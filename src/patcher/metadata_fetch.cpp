#include "patcher/metadata_fetch.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "net/http_session.hpp"
#include "patcher/digest/file_digest.hpp"
#include "patcher/patcher.hpp"
#include "patcher/release/release_key.hpp"
#include "patcher/release/signed_release.hpp"
#include "patcher/tree/update_tree.hpp"
#include "settings/launcher_settings.hpp"
#include "util/text.hpp"

namespace {

// The options of a file that the server replaces with each release: no
// cache on the way may answer with the copy it stored of an earlier one.
TransferOptions uncached(const Patcher& patcher) {
    TransferOptions options = patcher.environment.transfer;
    options.cachedCopy = CachedCopy::Refused;
    return options;
}

// The highest release accepted with the release key: during this Patcher's
// life, or in an earlier run according to the trust's record, read into
// `record`. None when the record is there but cannot be read: nothing lower
// than what it held may be taken, and what it held is not known. A full
// check, the player's own repair, starts it anew with the server's release.
std::optional<std::uint64_t> highestKnown(const Patcher& patcher, ReleaseRecord& record) {
    const ReleaseTrust& trust = patcher.environment.trust;
    if (trust.stateFile) {
        record = readReleaseRecord(*trust.stateFile, trust.publicKey);
    }
    if (record.unknown && patcher.acceptedRelease == 0 && !patcher.fullCheck.load()) {
        return std::nullopt;
    }
    return std::max(patcher.acceptedRelease, record.highest);
}

// Says, at every run, that the accepted release `info` of `url` expires soon:
// once it has, this launcher refuses it until the community signs a new one.
void warnOfExpiry(const Patcher& patcher, const std::string& url, const PatchInfo& info) {
    if (info.expires.empty()) {
        return;
    }
    const auto left = *utcTimeOf(info.expires) - std::chrono::system_clock::now();
    if (left > patcher.environment.trust.expiryWarning) {
        return;
    }
    const auto days = std::chrono::round<std::chrono::days>(left).count();
    const std::string within = days < 1    ? "within a day"
                               : days == 1 ? "in about 1 day"
                                           : "in about " + std::to_string(days) + " days";
    notify(patcher, "Release " + info.release + " of " + url + " expires at " + info.expires +
                        " (" + within +
                        "); after that it is refused until the community publishes a new "
                        "release");
}

// The signature check of a patch info file read from serverRoot: reads its
// signature, checks it over `body` (the file's exact bytes) and, once
// accepted, records the release. False, with the reason given to the
// observer, when anything is refused.
bool acceptSignedPatchInfo(Patcher& patcher, HttpSession& session, const std::string& serverRoot,
                           std::string_view body, PatchInfo& info) {
    const ReleaseTrust& trust = patcher.environment.trust;
    const std::string url = serverRoot + std::string(UpdateTree::patchInfoFile);
    const std::optional<std::string> key = releaseKeyFromText(trust.publicKey);
    if (!key) {
        // A damaged key must not pass everything, nor silently nothing.
        refuse(patcher, url + ": the release key of this build is not 32 bytes of base64");
        return false;
    }
    // A file that carries its signature is checked by it alone; only a tree
    // signed before the signature moved into the file has latest.txt.sig.
    std::string signatureText;
    if (!hasInlineSignature(info) &&
        !session.downloadToString(serverRoot + std::string(UpdateTree::patchInfoSignatureFile),
                                  signatureText, uncached(patcher))) {
        refuse(patcher, url + ": its signature (latest.txt.sig) could not be fetched");
        return false;
    }
    ReleaseRecord record;
    const std::optional<std::uint64_t> highest = highestKnown(patcher, record);
    if (!highest) {
        refuse(patcher, url + ": the highest release accepted here is not known (" +
                            record.problems +
                            "); no release is taken until a full check (Check files in the "
                            "launcher, kestrel sync --full-check) accepts the current one anew");
        return false;
    }
    std::string problem;
    const std::optional<std::uint64_t> release =
        hasInlineSignature(info)
            ? acceptableInlineRelease(*key, body, info, *highest, problem)
            : acceptableRelease(*key, signatureText, body, info, *highest, problem);
    if (!release) {
        refuse(patcher, url + ": " + problem);
        return false;
    }
    if (record.unknown && patcher.acceptedRelease == 0) {
        notify(patcher, "A full check accepts release " + info.release + " of " + url +
                            " anew: the highest release accepted before is not known (" +
                            record.problems + ")");
    }
    warnOfExpiry(patcher, url, info);
    patcher.acceptedRelease = std::max(patcher.acceptedRelease, *release);
    if (trust.stateFile && (*release > *highest || !record.whole)) {
        std::vector<std::string> notes;
        recordAcceptedRelease(*trust.stateFile, trust.publicKey, *release, notes);
        for (const std::string& note : notes) {
            notify(patcher, note);
        }
    }
    return true;
}

// True when `bytes`, fetched from `url`, have the SHA-256 the signed patch
// info names (`expectedSha256`, "" when it names none); otherwise the
// observer is told why.
bool vouchedFor(Patcher& patcher, const std::string& url, std::string_view bytes,
                const std::string& expectedSha256) {
    if (expectedSha256.empty()) {
        refuse(patcher, url + ": the signed patch info names no SHA-256 for it");
        return false;
    }
    const std::string actual = sha256Hex(bytes);
    if (actual != expectedSha256) {
        refuse(patcher, url + ": its SHA-256 " + actual + " is not " + expectedSha256 +
                            ", the one the signed patch info names");
        return false;
    }
    return true;
}

// What an answer that is not a patch info file looks like, for the log: a
// captive portal answers with a page of its own, or with nothing.
std::string_view describeUnusableAnswer(std::string_view body) {
    const std::size_t start = body.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) {
        return "an empty answer";
    }
    if (body[start] == '<' || asciiLowerCase(body).find("<html") != std::string::npos) {
        return "an HTML page";
    }
    return "no launcher_md5, launcher_size or update_servers that could be read";
}

}  // namespace

std::optional<PatchInfo> readPatchInfo(Patcher& patcher, HttpSession& session,
                                       const std::string& serverRoot) {
    patcher.status.store(UpdateStatus::CheckingForUpdates);
    patcher.statusMessage.set(std::string(checkingForUpdatesMessage));

    const std::string url = serverRoot + std::string(UpdateTree::patchInfoFile);
    std::string body;
    if (!session.downloadToString(url, body, uncached(patcher))) {
        return std::nullopt;
    }
    // A file that is not a patch info file, or that the release key does not
    // vouch for, counts as a server that did not answer.
    std::optional<PatchInfo> info = parsePatchInfo(body);
    if (!info) {
        notify(patcher, url + ": the answer is not a patch info file (" +
                            std::string(describeUnusableAnswer(body)) + ")");
    }
    if (info && patcher.environment.trust.enabled() &&
        !acceptSignedPatchInfo(patcher, session, serverRoot, body, *info)) {
        info.reset();
    }
    if (info) {
        patcher.fileBytesTotal.store(info->launcherSize);
        patcher.currentFile.set(std::string(LauncherSettings::launcherFileName));
    }
    return info;
}

void fetchLinksText(Patcher& patcher, HttpSession& session, const std::string& serverRoot,
                    const PatchInfo& patchInfo) {
    if (!patcher.linksText.get().empty()) {
        return;
    }
    const std::string url = serverRoot + std::string(UpdateTree::linksFile);
    std::string body;
    if (!session.downloadToString(url, body, uncached(patcher))) {
        return;
    }
    if (patcher.environment.trust.enabled() &&
        !vouchedFor(patcher, url, body, patchInfo.linksSha256)) {
        return;
    }
    patcher.linksText.set(validUtf8(body));
}

std::string fetchChecksumList(Patcher& patcher, HttpSession& session, const std::string& serverRoot,
                              const PatchInfo& patchInfo) {
    patcher.status.store(UpdateStatus::DownloadingChecksums);
    patcher.statusMessage.set(std::string(downloadingChecksumsMessage));
    const std::string url = std::string(serverRoot).append(UpdateTree::checksumsFile);
    std::string body;
    if (!session.downloadToString(url, body, uncached(patcher))) {
        return {};
    }
    if (!body.empty() && patcher.environment.trust.enabled() &&
        !vouchedFor(patcher, url, body, patchInfo.checksumsSha256)) {
        return {};
    }
    return body;
}
