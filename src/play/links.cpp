#include "play/links.hpp"

#include <array>
#include <cstddef>

namespace {

enum class Section { None, Site, Discord, Modded, Survival, Rp };

struct Marker {
    std::string_view text;
    Section section;
};

constexpr std::array markers{
    Marker{"#SITE", Section::Site},           Marker{"#DISCORD", Section::Discord},
    Marker{"#SERVERMODDED", Section::Modded}, Marker{"#SERVERSURVIVAL", Section::Survival},
    Marker{"#SERVERRP", Section::Rp},
};

// Drops the last character, which a CR LF line ending makes its CR. A line
// without one loses a real character; a multi-byte character goes whole so
// the text stays valid UTF-8.
std::string_view withoutLastCharacter(std::string_view line) {
    std::size_t end = line.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) {
        --end;
    }
    return line.substr(0, end);
}

ServerEntry* serverOf(Section section, CommunityLinks& links) {
    switch (section) {
        case Section::Modded:
            return &links.moddedServer;
        case Section::Survival:
            return &links.survivalServer;
        case Section::Rp:
            return &links.rpServer;
        default:
            return nullptr;
    }
}

void storeValue(Section section, int number, std::string_view value, CommunityLinks& links) {
    if (section == Section::Site && number == 1) {
        links.siteLink = {std::string(value), true};
    } else if (section == Section::Discord && number == 1) {
        links.discordLink = {std::string(value), true};
    } else if (ServerEntry* server = serverOf(section, links)) {
        switch (number) {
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
    if (text.empty()) {
        links.siteLink = {defaults.site, true};
        links.discordLink = {defaults.discord, true};
        return;
    }
    Section section = Section::None;
    int number = 0;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
        if (line.empty() || line == "\r") {
            continue;
        }
        line = withoutLastCharacter(line);
        bool isMarker = false;
        for (const Marker& marker : markers) {
            if (line == marker.text) {
                section = marker.section;
                number = 0;
                isMarker = true;
                break;
            }
        }
        if (!isMarker) {
            ++number;
            storeValue(section, number, line, links);
        }
    }
}
