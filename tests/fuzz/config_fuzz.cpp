// Any bytes as a patch info file: the reader either refuses the text with
// its own error or gives a tree whose links agree, and the patch info read
// from it holds values of one line and a size in 63 bits.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "config/config_document.hpp"
#include "patcher/patch_info.hpp"
#include "fuzz_require.hpp"

namespace {

void requireConsistent(const ConfigSection& section) {
    REQUIRE(section.keyOrder.size() == section.values.size());
    REQUIRE(section.childOrder.size() == section.children.size());
    for (const auto& [name, child] : section.children) {
        REQUIRE(child != nullptr && child->parent == &section);
        requireConsistent(*child);
    }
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

    // The patch info is read from the same tree: each value from one line.
    const std::optional<PatchInfo> info = parsePatchInfo(text);
    REQUIRE(info.has_value());
    REQUIRE(info->launcherDigest.find('\n') == std::string::npos);
    REQUIRE(info->updateServers.find('\n') == std::string::npos);
    REQUIRE(info->launcherSize <= static_cast<std::uint64_t>(INT64_MAX));
    return 0;
}
