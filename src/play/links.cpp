/*
 * Fills CommunityLinks from the links text: forEachLinksLine reports each value with its section
 * and its position in that section, and storeValue routes that pair to one link or server field.
 * Pairs it does not know are ignored.
 */
#include "play/links.hpp"

#include "patcher/tree/links_file.hpp"

namespace {

ServerEntry* serverOf(LinksSection section, CommunityLinks& links) {
    switch (section) {
        case LinksSection::ModdedServer:
            return &links.moddedServer;
        case LinksSection::SurvivalServer:
            return &links.survivalServer;
        case LinksSection::RpServer:
            return &links.rpServer;
        default:
            return nullptr;
    }
}

void storeValue(const LinksLine& line, CommunityLinks& links) {
    const std::string_view value = line.text;
    // Site and Discord use only their first value; a later value reaches serverOf, which returns
    // null for those sections, so it is dropped.
    if (line.section == LinksSection::Site && line.valueNumber == 1) {
        links.siteLink = {std::string(value), true};
    } else if (line.section == LinksSection::Discord && line.valueNumber == 1) {
        links.discordLink = {std::string(value), true};
    } else if (ServerEntry* server = serverOf(line.section, links)) {
        // Positions 1, 2 and 3 are the address, the port and the mods; any other position is
        // ignored.
        switch (line.valueNumber) {
            case 1:
                server->address = value;
                break;
            case 2:
                server->port = value;
                break;
            case 3:
                server->mods = value;
                break;
            default:
                break;
        }
    }
}

}  // namespace

void parseLinksText(std::string_view text, const DefaultLinks& defaults, CommunityLinks& links) {
    // An empty text leaves all three servers as they were.
    if (text.empty()) {
        links.siteLink = {defaults.site, true};
        links.discordLink = {defaults.discord, true};
        return;
    }
    forEachLinksLine(text, [&](const LinksLine& line) { storeValue(line, links); });
}
