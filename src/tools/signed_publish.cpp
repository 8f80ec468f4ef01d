#include "tools/signed_publish.hpp"

#include <charconv>

#include "patcher/digest/file_digest.hpp"
#include "patcher/release/signed_release.hpp"
#include "patcher/tree/patch_info.hpp"
#include "patcher/tree/update_tree.hpp"
#include "util/file_system.hpp"

namespace {

// The release of the tree's patch info file; 0 when there is none.
std::uint64_t previousRelease(const std::filesystem::path& remoteRoot) {
    std::string text;
    if (!readWholeFile(remoteRoot / std::string(UpdateTree::patchInfoFile).substr(1), text)) {
        return 0;
    }
    const std::optional<PatchInfo> info = parsePatchInfo(text);
    std::uint64_t release = 0;
    if (info) {
        const std::string& value = info->release;
        std::from_chars(value.data(), value.data() + value.size(), release);
    }
    return release;
}

}  // namespace

std::optional<ReleaseSigning> prepareReleaseSigning(const SigningOptions& options,
                                                    const std::filesystem::path& remoteRoot,
                                                    std::string& error) {
    std::optional<ReleaseSigner> signer = ReleaseSigner::load(options.keyFile, error);
    if (!signer) {
        return std::nullopt;
    }
    const std::uint64_t previous = previousRelease(remoteRoot);
    const std::uint64_t release = options.release.value_or(previous + 1);
    if (release < previous) {
        error = "release " + std::to_string(release) + " is lower than the tree's release " +
                std::to_string(previous) +
                "; launchers that took that one would refuse it. Give --release " +
                std::to_string(previous + 1) + " or higher, or leave it out.";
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
