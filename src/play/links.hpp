#pragma once
// The links-and-servers text that the update servers publish: which web site
// and Discord invite the two link pictures open, and which game server each
// play button joins. parseLinksText only reads the text and fills values; it
// does not repaint, open anything or decide which play buttons are enabled.
// The lines are read as patcher/tree/links_file.hpp walks them.

#include <string>
#include <string_view>

// One game server: each text is taken verbatim from one line of the file.
struct ServerEntry {
    std::string address;  // host name or IP address; empty keeps the play button disabled
    std::string port;
    std::string mods;  // the value given to the game after "-mod="

    bool operator==(const ServerEntry&) const = default;
};

struct LinkTarget {
    std::string target;
    bool enabled = false;  // a link is created disabled and enabled once it has a target

    bool operator==(const LinkTarget&) const = default;
};

// Everything the text sets. Values the text does not name keep what they had.
struct CommunityLinks {
    LinkTarget siteLink;
    LinkTarget discordLink;
    ServerEntry moddedServer;
    ServerEntry survivalServer;
    ServerEntry rpServer;

    bool operator==(const CommunityLinks&) const = default;
};

// The addresses used while no links text has been downloaded.
struct DefaultLinks {
    std::string site;
    std::string discord;
};

// Applies `text` onto `links`. An empty text gives both links their default
// address. Otherwise the text is read line by line: every line must end with
// CR LF, because the last character of each line is dropped as its CR.
void parseLinksText(std::string_view text, const DefaultLinks& defaults, CommunityLinks& links);
