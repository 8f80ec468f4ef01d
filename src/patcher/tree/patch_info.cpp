#include "patcher/tree/patch_info.hpp"

#include <sstream>
#include <stdexcept>
#include <utility>

#include "config/config_document.hpp"
#include "util/text.hpp"

namespace {

// Whether the section or one below it names any key every launcher reads.
bool holdsPatchInfoKey(const ConfigSection& section) {
    for (const std::string_view key : {"launcher_md5", "launcher_size", "update_servers"}) {
        if (section.values.find(key) != section.values.end()) {
            return true;
        }
    }
    for (const auto& [name, child] : section.children) {
        if (holdsPatchInfoKey(*child)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<PatchInfo> parsePatchInfo(std::string_view text) {
    std::istringstream stream{std::string(text)};
    ConfigDocument document(stream);
    try {
        document.parse();
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    // A captive portal's page or an empty answer parses too; taken as a file
    // with an empty server list, it would switch the updater off.
    if (!holdsPatchInfoKey(document.root)) {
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
    info.signature = document.root.value("signature");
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
    if (!info.signature.empty()) {
        text += signatureLine(info.signature);
    }
    return text;
}

std::string signatureLine(std::string_view signature) {
    return "signature = " + std::string(signature) + "\n";
}
