// Any bytes as a patch info file: the reader either refuses the text with
// its own error or gives a tree whose links agree, and the patch info read
// from it, refused only when no key a launcher reads is named, holds values
// of one line and a size in 63 bits; release keys that
// pass the signed launcher's check read back unchanged.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "config/config_document.hpp"
#include "fuzz_require.hpp"
#include "patcher/release/signed_release.hpp"
#include "patcher/tree/patch_info.hpp"

namespace {

void requireConsistent(const ConfigSection& section) {
    REQUIRE(section.keyOrder.size() == section.values.size());
    REQUIRE(section.childOrder.size() == section.children.size());
    for (const auto& [name, child] : section.children) {
        REQUIRE(child != nullptr && child->parent == &section);
        requireConsistent(*child);
    }
}

// Whether the section or one below it names a key every launcher reads.
bool namesALauncherKey(const ConfigSection& section) {
    for (const char* key : {"launcher_md5", "launcher_size", "update_servers"}) {
        if (section.values.count(key) != 0) {
            return true;
        }
    }
    for (const auto& [name, child] : section.children) {
        if (namesALauncherKey(*child)) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream stream(text);
    ConfigDocument document(stream);
    try {
        document.parse();
    } catch (const std::runtime_error&) {
        return 0;
    }
    requireConsistent(document.root);
    REQUIRE(document.root.parent == nullptr);

    // The patch info is read from the same tree, refused only when no
    // section names a key a launcher reads (an HTML page, an empty answer);
    // each value from one line.
    const std::optional<PatchInfo> info = parsePatchInfo(text);
    REQUIRE(info.has_value() == namesALauncherKey(document.root));
    if (!info) {
        return 0;
    }
    REQUIRE(info->launcherDigest.find('\n') == std::string::npos);
    REQUIRE(info->updateServers.find('\n') == std::string::npos);
    REQUIRE(info->launcherSize <= static_cast<std::uint64_t>(INT64_MAX));

    // The release keys a launcher with a key checks: accepted ones are in
    // lower case and read back from the text publish would write.
    PatchInfo checked = *info;
    if (releaseKeysProblem(checked).empty()) {
        REQUIRE(checked.launcherSha256.size() == 64 && checked.checksumsSha256.size() == 64);
        REQUIRE(checked.launcherSha256.find_first_not_of("0123456789abcdef") == std::string::npos);
        const std::optional<PatchInfo> again = parsePatchInfo(patchInfoText(checked));
        REQUIRE(again && again->release == checked.release &&
                again->checksumsSha256 == checked.checksumsSha256 &&
                again->expires == checked.expires);
    }
    return 0;
}
