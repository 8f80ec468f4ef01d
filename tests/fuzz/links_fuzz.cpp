// Any bytes as the links-and-servers text: each value comes from one line,
// so none holds a line break, and a second reading of the same text changes
// nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "play/links.hpp"
#include "fuzz_require.hpp"

namespace {

void requireOneLine(const std::string& value) {
    REQUIRE(value.find('\n') == std::string::npos);
}

void requireOneLine(const ServerEntry& server) {
    requireOneLine(server.address);
    requireOneLine(server.port);
    requireOneLine(server.mods);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const DefaultLinks defaults{"https://site.example/", "https://discord.example/"};
    CommunityLinks links;
    parseLinksText(text, defaults, links);
    requireOneLine(links.siteLink.target);
    requireOneLine(links.discordLink.target);
    requireOneLine(links.moddedServer);
    requireOneLine(links.survivalServer);
    requireOneLine(links.rpServer);

    CommunityLinks again = links;
    parseLinksText(text, defaults, again);
    REQUIRE(again == links);
    return 0;
}
