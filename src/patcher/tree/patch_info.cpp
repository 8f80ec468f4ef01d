#include "patcher/tree/patch_info.hpp"

#include <sstream>
#include <stdexcept>
#include <utility>

#include "config/config_document.hpp"
#include "util/text.hpp"

std::optional<PatchInfo> parsePatchInfo(std::string_view text) {
    std::istringstream stream{std::string(text)};
    ConfigDocument document(stream);
    try {
        document.parse();
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    PatchInfo info;
    // Kept in lower case, as digests are computed: a list written in capitals
    // must not make every run fetch the launcher and refuse it.
    info.launcherDigest = asciiLowerCase(document.root.value("launcher_md5"));
    info.updateServers = document.root.value("update_servers");
    info.launcherSize = toSizeOrZero(document.root.value("launcher_size"));
    info.release = document.root.value("release");
    info.launcherSha256 = document.root.value("launcher_sha256");
    info.checksumsSha256 = document.root.value("checksums_sha256");
    info.linksSha256 = document.root.value("links_sha256");
    info.expires = document.root.value("expires");
    return info;
}

std::string patchInfoText(const PatchInfo& info) {
    std::string text = "launcher_md5 = " + info.launcherDigest + "\n" +
                       "launcher_size = " + std::to_string(info.launcherSize) + "\n" +
                       "update_servers = " + info.updateServers + "\n";
    const std::pair<const char*, const std::string*> releaseKeys[] = {
        {"release", &info.release},
        {"launcher_sha256", &info.launcherSha256},
        {"checksums_sha256", &info.checksumsSha256},
        {"links_sha256", &info.linksSha256},
        {"expires", &info.expires},
    };
    for (const auto& [key, value] : releaseKeys) {
        if (!value->empty()) {
            text += std::string(key) + " = " + *value + "\n";
        }
    }
    return text;
}
